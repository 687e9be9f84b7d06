#!/usr/bin/env bash
# Converts the meshes' XML sources into Ogre's binary mesh format with Ogre's
# own converter (package ogre-1.12-tools): the sample models of data/models,
# the engine's meshes of data/meshes (the error mesh) and the tests' meshes of
# tests/data/meshes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
for folder in data/models data/meshes tests/data/meshes; do
  cd "$root/$folder"
  for source in *.mesh.xml; do
    OgreXMLConverter -q "$source" "${source%.xml}"
    rm -f OgreXMLConverter.log
  done
done
