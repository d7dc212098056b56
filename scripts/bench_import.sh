#!/usr/bin/env bash
# The world generator's import of a large elevation model against GDAL's own
# gdal_translate doing the same job (tools/bench_import.cpp says how it
# measures). The input is the Jacksboro fault survey (scripts/
# jacksboro_geotiff.sh) enlarged by GDAL to 7254 x 6192 points, made once;
# the map has 4096 points on its longer side, heights 236 to 1076 m.
#   needs: apt-get install python-matplotlib-data gdal-bin
#   RUNS=n sets the runs of each (7 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVALLE_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target bench_import worldgen
input="$build/import/jacksboro-7254.tif"
if [ ! -f "$input" ]; then
  mkdir -p "$build/import"
  scripts/jacksboro_geotiff.sh "$build/import/jacksboro.tif"
  gdal_translate -q -ot Int16 -outsize 7254 6192 -r cubic "$build/import/jacksboro.tif" "$input"
fi
"$build/tools/bench_import" "$input" 4096 236:1076 "${RUNS:-7}"
