# Each folder of the program is a library on a floor of its own, and sees
# only the floors below it.
#
# Sources name headers by their path from the top ("camera/vector3.h"). So
# that such a name resolves only for code linked to the folder's library,
# the top is never on the include path: each library publishes a folder of
# its own in the build tree that holds just a link named like its source
# folder (as Bazel's virtual includes do). An include of a floor a library
# is not linked to is not found, and the build stops where it was written.
#
# The floor is a number: a folder may include from lower floors only, never
# from one above or from another folder of its own floor. The layering test
# (cmake/check_layers.cmake) holds every source to these numbers.

set_property(GLOBAL PROPERTY ORVALLE_LAYERS "")

# orvalle_layer(<target> <folder> FLOOR <n> [INTERFACE] SOURCES <file>...)
# adds the library <target> for <folder> (relative to the top), built from
# <file>s (relative to the folder); INTERFACE for a folder of headers only.
function(orvalle_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 layer "INTERFACE" "FLOOR" "SOURCES")
  if(NOT DEFINED layer_FLOOR)
    message(FATAL_ERROR "orvalle_layer(${target}): FLOOR missing")
  endif()
  if(layer_INTERFACE)
    add_library(${target} INTERFACE)
    orvalle_headers(${target} ${folder} INTERFACE)
  else()
    list(TRANSFORM layer_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/${folder}/)
    add_library(${target} STATIC ${layer_SOURCES})
    orvalle_headers(${target} ${folder} PUBLIC)
  endif()
  set_property(GLOBAL APPEND PROPERTY ORVALLE_LAYERS "${folder}=${layer_FLOOR}")
endfunction()

# orvalle_headers(<target> <folder> PUBLIC|PRIVATE|INTERFACE): lets <target>
# (and, unless PRIVATE, what links it) include the headers of <folder> by
# their path from the top, and no other folder's.
function(orvalle_headers target folder scope)
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()

# The test that no source includes a header of a floor above its own.
function(orvalle_layering_test)
  get_property(layers GLOBAL PROPERTY ORVALLE_LAYERS)
  add_test(NAME LayeringTest.NoSourceIncludesAHeaderOfAHigherFloor
           COMMAND ${CMAKE_COMMAND} "-DLAYERS=${layers}" -DTOP=${PROJECT_SOURCE_DIR}
                   -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake)
endfunction()

# orvalle_floor(<folder> FLOOR <n>): a folder of programs, which no library
# is built from, held to the floors like the libraries.
function(orvalle_floor folder)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "FLOOR" "")
  set_property(GLOBAL APPEND PROPERTY ORVALLE_LAYERS "${folder}=${layer_FLOOR}")
endfunction()
