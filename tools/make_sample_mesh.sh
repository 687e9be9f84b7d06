#!/usr/bin/env bash
# Converts the meshes' and skeletons' XML sources into Ogre's binary formats
# with Ogre's own converter (package ogre-1.12-tools): the sample models of
# data/data/models and their debris parts (data/data/models/debris), the debug views' cube and the beams' and the tracers' boxes of data/data/meshes/misc, the sample building's chunks of data/data/meshes/buildings, the plain water volume of data/data/meshes/volumes, the decals of data/data/meshes/decals, the engine's meshes of data/data_engine/meshes (the error mesh) and the
# tests' meshes and skeletons of tests/data/meshes and tests/data/skeletons.
set -euo pipefail
shopt -s nullglob
root="$(cd "$(dirname "$0")/.." && pwd)"
for folder in data/data/models data/data/models/debris data/data/meshes/misc data/data/meshes/buildings data/data/meshes/volumes data/data/meshes/decals data/data_engine/meshes tests/data/meshes tests/data/skeletons; do
  cd "$root/$folder"
  # Skeletons keep every track and key frame as written (-o): the engine
  # drops tracks that never move on its own.
  for source in *.skeleton.xml; do
    OgreXMLConverter -q -o "$source" "${source%.xml}"
    rm -f OgreXMLConverter.log
  done
  for source in *.mesh.xml; do
    OgreXMLConverter -q "$source" "${source%.xml}"
    rm -f OgreXMLConverter.log
  done
done
