#!/usr/bin/env bash
# Converts the sample models' XML sources in data/models into Ogre's binary
# mesh format with Ogre's own converter (package ogre-1.12-tools).
set -euo pipefail
cd "$(dirname "$0")/../data/models"
for source in *.mesh.xml; do
  OgreXMLConverter -q "$source" "${source%.xml}"
  rm -f OgreXMLConverter.log
done
