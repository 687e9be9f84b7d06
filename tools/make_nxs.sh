#!/usr/bin/env bash
# Writes the physics mesh files (".nxs") from their text sources with our
# tool (built as build/dev/tests/nxs_tool): the sample data's hull of the
# sample cube, the debris parts' hulls, the hulls of the building chunks ("<stem>_c1.nxs" beside each
# "<stem>.mesh.xml"), the small drone's wreck, the engine's error hull, the tests' fixtures and the
# fuzz target's seeds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tool="${NXS_TOOL:-$root/build/dev/tests/nxs_tool}"
"$tool" convex "$root/data/data/models/sample_cube.mesh.xml" "$root/data/data/models/sample_cube.nxs"
# The hull the small drone's wreck tumbles as: its box mesh.
"$tool" convex "$root/data/data/meshes/misc/cube.mesh.xml" "$root/data/data/models/small_drone_wreck.nxs"
# The debris parts' hulls, "<part>_c1.nxs" beside each part's mesh.
for part in "$root"/data/data/models/debris/*_p[0-9]*.mesh.xml; do
  "$tool" convex "$part" "${part%.mesh.xml}_c1.nxs"
done
for source in "$root"/data/data/meshes/buildings/*.mesh.xml "$root"/tests/data/buildings/*.mesh.xml; do
  "$tool" convex "$source" "${source%.mesh.xml}_c1.nxs"
done
"$tool" convex "$root/data/data_engine/meshes/error.mesh.xml" "$root/data/data_engine/meshes/error_c1.nxs"
fixtures="$root/tests/data/physics"
"$tool" convex "$fixtures/unit_cube.mesh.xml" "$fixtures/unit_cube.nxs"
"$tool" triangle "$fixtures/ground_quad.mesh.xml" "$fixtures/ground_quad.nxs"
"$tool" triangle "$fixtures/unit_cube.mesh.xml" "$fixtures/unit_cube_triangles.nxs"
"$tool" heightfield "$fixtures/hills.txt" "$fixtures/hills.nxs"
mkdir -p "$root/tests/fuzz/corpus/nxs"
cp "$fixtures/unit_cube.nxs" "$fixtures/ground_quad.nxs" "$fixtures/hills.nxs" "$root/tests/fuzz/corpus/nxs/"
