#!/usr/bin/env bash
# Makes docs/real-world.png: a world from a real elevation model, walked by
# the real program from the start worldgen gives it (the middle, facing
# north). The model is the 3-arc-second survey of the Jacksboro fault in
# Tennessee that Debian's python-matplotlib-data ships as sample data, as a
# GeoTIFF in degrees (scripts/jacksboro_geotiff.sh), which worldgen lays on
# the ground true to scale. The hillshade beside the world
# (build/jacksboro/hillshade.png) is GDAL's view of the same model from
# above, north up, to check by eye what lies left and right of the start.
#   needs: apt-get install python-matplotlib-data gdal-bin
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
work="$build/jacksboro"
rm -rf "$work" && mkdir -p "$work"
scripts/jacksboro_geotiff.sh "$work/jacksboro.tif"
"$build/tools/orvalle-worldgen" "$work/world" --heightmap "$work/jacksboro.tif"
"$build/tests/screenshot" "$work/world" docs/real-world.png
gdaldem hillshade -q -s 111120 "$work/jacksboro.tif" "$work/hillshade.tif"
gdal_translate -q -of PNG "$work/hillshade.tif" "$work/hillshade.png"
echo "wrote docs/real-world.png"
