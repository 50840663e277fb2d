# Windows cross build: header-only packages of the build machine serve it too. Only the
# package's own header folder is exposed, never the build machine's /usr/include, whose
# Linux headers must not reach the cross compiler.
find_path(ZELUSER_CLI11_INCLUDE_DIR CLI/CLI.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(ZELUSER_CLI11_INCLUDE_DIR AND NOT CLI11_DIR)
  set(_dir ${CMAKE_BINARY_DIR}/cross-packages/CLI11)
  file(MAKE_DIRECTORY ${_dir}/include)
  file(CREATE_LINK ${ZELUSER_CLI11_INCLUDE_DIR}/CLI ${_dir}/include/CLI SYMBOLIC)
  file(WRITE ${_dir}/CLI11Config.cmake
    "if(NOT TARGET CLI11::CLI11)\n"
    "  add_library(CLI11::CLI11 INTERFACE IMPORTED)\n"
    "  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_dir}/include)\n"
    "endif()\n")
  set(CLI11_DIR ${_dir} CACHE PATH "CLI11 headers for the cross build" FORCE)
endif()
