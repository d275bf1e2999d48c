# Settings of the Emscripten build that every target needs; included by the
# top-level CMakeLists.txt when emcmake runs it.

# Emscripten's JavaScript optimizer needs acorn; Debian ships it as node-acorn
# outside node's default search path, so every link runs with NODE_PATH set.
find_path(KORVAX_NODE_MODULES acorn/package.json
  PATHS /usr/share/nodejs /usr/lib/nodejs /usr/lib/node_modules
  NO_CMAKE_FIND_ROOT_PATH
  DOC "folder holding the acorn module for Emscripten's optimizer")
set(korvax_node_path "$ENV{NODE_PATH}")
if(KORVAX_NODE_MODULES AND korvax_node_path)
  set(korvax_node_path "${KORVAX_NODE_MODULES}:${korvax_node_path}")
elseif(KORVAX_NODE_MODULES)
  set(korvax_node_path "${KORVAX_NODE_MODULES}")
endif()
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env "NODE_PATH=${korvax_node_path}")

# The tests run natively, where the golden replay drives this build; the
# program links dynamically (there is no static C library to link).
set(KORVAX_TESTS OFF CACHE BOOL "Build the test suite")
set(KORVAX_STATIC OFF CACHE BOOL "Link korvax statically")
