#!/usr/bin/env bash
# Installs the Debian packages a task needs, and only those that are
# missing, as Debian splits what builds and runs a program from what tests
# it:
#   scripts/install-deps.sh run       build the program and the world generator, and run them
#   scripts/install-deps.sh package   the above, and make the Debian package
#   scripts/install-deps.sh test      everything the test suite, the benchmarks and the fuzzers use
set -euo pipefail

run=(
  cmake ninja-build pkg-config g++ ccache
  libsdl2-dev libx11-dev libxi-dev
  libfreeimage-dev
  # elevation data for the world generator (GDAL, with PROJ)
  libgdal-dev
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri libglx-mesa0 libegl-dev libegl-mesa0
)
package=(
  # dpkg-shlibdeps works out the package's dependencies; gzip its documents
  dpkg-dev gzip
)
test=(
  clang
  libxtst-dev libxfixes-dev libxdamage-dev
  libgtest-dev
  # GDAL's own utilities, which the tests make elevation models with and the
  # import benchmark runs against
  gdal-bin
  # the tests' own X server, with the fonts the error box writes in
  xvfb xfonts-base
  # keyboard layouts switched inside that server
  x11-xkb-utils
  # a Wayland desktop nested in that server, with Xwayland for X programs
  weston xwayland
  # the benchmark's plot
  python3
  # pictures written the way people's tools write them, for the heightmap tests
  imagemagick
  # JPEGs of scans FreeImage does not write, for the texture budget's tests
  libjpeg-dev
  # a decimal-comma locale for the settings tests
  locales-all
  # the checks an installed program and its package must pass
  desktop-file-utils appstream lintian man-db
)

case "${1:-test}" in
  run) packages=("${run[@]}") ;;
  package) packages=("${run[@]}" "${package[@]}") ;;
  test) packages=("${run[@]}" "${package[@]}" "${test[@]}") ;;
  *) echo "usage: $0 [run | package | test]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
