# `make package`: a Debian package of what `cmake --install` installs, whose
# run-time dependencies dpkg-shlibdeps works out from the binaries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvalle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Orvalle maintainers <maintainers@users.noreply.c-seed-d4184d8f.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "walk over a landscape made from a heightmap")
set(CPACK_PACKAGE_DESCRIPTION
    "Orvalle is a first-person walk over a landscape: move the mouse to look\n"
    "around and hold W, A, S or D to walk. Mud, rock and stone blend by height,\n"
    "trees stand on the hills and a sky surrounds you.\n"
    "\n"
    "Its world generator, orvalle-worldgen, makes worlds of rolling hills from\n"
    "a seed, or from your own heightmap or real elevation data (SRTM tiles,\n"
    "GeoTIFFs and every raster GDAL reads), the right way round and true to\n"
    "scale.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What no binary links but SDL opens as the program runs: OpenGL's GLX
# library, through which it makes the window's context on X. A fresh
# machine has none until a package asks for it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libgl1)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ORVALLE_HOMEPAGE})
include(CPack)
