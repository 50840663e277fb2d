# The SDK a user installs (cmake --install <build> --prefix <dir>): what a user's own project
# needs to build libzeluser_win64.dll with its routines in their slots, through CMake
# (find_package(zeluser), zeluser_add_user_library) or without it (bin/zeluser-build).
#   include/zeluser/          the headers a user routine includes, and zeluser.f90, the
#                             source of the interface module a Fortran routine uses
#   lib/zeluser/              the library's objects (host link, I/O, entry points) and the
#                             archive of defaults and samples; under fortran/ the objects of
#                             the bridge of Fortran routines, linked only into libraries
#                             that hold some
#   lib/cmake/zeluser/        the CMake package, with the MinGW-w64 toolchain file
#   share/zeluser/            the export list, the slot names, the ELF version script, the
#                             argument types per slot family (for the check of Fortran
#                             routines); under fortran/frame/fortran/ the bridge's header and the
#                             Fortran side of the library's units, compiled by the user's
#                             Fortran compiler
#   bin/                      zelhost with this build's library beside it, zeluser-build
# A build for Windows (the windows preset) installs the SDK of the PE DLL, and in its bin/
# zeluser-wine, which runs zelhost.exe under Wine, and zeluser-frames, which turns the
# frames of a crash report into functions and source lines.
include(CMakePackageConfigHelpers)

set(ZELUSER_PACKAGE_DIR lib/cmake/zeluser)
set(ZELUSER_SHARE_DIR share/zeluser)

# The headers as a target, so that the in-tree build and the installed package hand them
# to user routines alike.
add_library(zeluser_headers INTERFACE)
target_include_directories(zeluser_headers INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:include>)
target_compile_features(zeluser_headers INTERFACE cxx_std_20)
foreach(_piece core slots headers fortran_bridge)
  set_target_properties(zeluser_${_piece} PROPERTIES EXPORT_NAME ${_piece})
  add_library(zeluser::${_piece} ALIAS zeluser_${_piece})
endforeach()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/zeluser DESTINATION include)
# The interface module is made from the headers' lists alone, so even an SDK built without
# a Fortran compiler ships it.
_zeluser_fortran_module(${ZELUSER_INCLUDE_DIR} ${ZELUSER_SLOT_NAMES_FILE} _module _signatures)
install(FILES ${_module} DESTINATION include/zeluser)
install(FILES ${_signatures} DESTINATION ${ZELUSER_SHARE_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/frame/fortran/fortran_bridge.hpp ${PROJECT_SOURCE_DIR}/frame/fortran/fortran_units.f90
  ${PROJECT_SOURCE_DIR}/frame/fortran/fortran_statements.def
  DESTINATION ${ZELUSER_SHARE_DIR}/fortran/frame/fortran)
install(FILES ${PROJECT_SOURCE_DIR}/frame/io/output.hpp DESTINATION ${ZELUSER_SHARE_DIR}/fortran/frame/io)
install(TARGETS zeluser_fortran_bridge EXPORT zeluserTargets OBJECTS DESTINATION lib/zeluser/fortran)
install(TARGETS zeluser_core zeluser_slots zeluser_headers EXPORT zeluserTargets
  OBJECTS DESTINATION lib/zeluser/objects
  ARCHIVE DESTINATION lib/zeluser)
install(EXPORT zeluserTargets NAMESPACE zeluser:: DESTINATION ${ZELUSER_PACKAGE_DIR})
install(FILES ${ZELUSER_ENTRY_POINTS_FILE} ${ZELUSER_SLOT_NAMES_FILE} ${ZELUSER_VERSION_SCRIPT}
  DESTINATION ${ZELUSER_SHARE_DIR})

configure_file(${CMAKE_CURRENT_LIST_DIR}/zeluserConfig.cmake.in ${CMAKE_BINARY_DIR}/zeluserConfig.cmake @ONLY)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/zeluserConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/zeluserConfig.cmake ${CMAKE_BINARY_DIR}/zeluserConfigVersion.cmake
  ${CMAKE_CURRENT_LIST_DIR}/zeluser_library.cmake ${CMAKE_CURRENT_LIST_DIR}/zeluser_slot_table.cmake
  ${CMAKE_CURRENT_LIST_DIR}/zeluser_fortran.cmake ${CMAKE_CURRENT_LIST_DIR}/zeluser_fortran_module.cmake
  ${CMAKE_CURRENT_LIST_DIR}/zeluser_fortran_scan.cmake
  ${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake
  DESTINATION ${ZELUSER_PACKAGE_DIR})

# zeluser-build links the same way the package function does: the same compile and link
# options, with the version script where the SDK keeps it.
set(ZELUSER_BUILD_LINK_OPTIONS ${ZELUSER_LINK_OPTIONS})
list(TRANSFORM ZELUSER_BUILD_LINK_OPTIONS REPLACE "${ZELUSER_VERSION_SCRIPT}" "\${share}/zeluser_exports.map")
list(JOIN ZELUSER_BUILD_LINK_OPTIONS " " ZELUSER_BUILD_LINK_OPTIONS)
list(JOIN ZELUSER_USER_BASE_OPTIONS " " ZELUSER_BUILD_COMPILE_OPTIONS)
list(JOIN ZELUSER_USER_DEBUG_OPTIONS " " ZELUSER_BUILD_DEBUG_OPTIONS)
list(JOIN ZELUSER_USER_FORTRAN_DEBUG_OPTIONS " " ZELUSER_BUILD_FORTRAN_DEBUG_OPTIONS)
# Fortran sources need this build's Fortran compiler (none when it enabled no Fortran).
if(CMAKE_Fortran_COMPILER_LOADED)
  set(ZELUSER_BUILD_FORTRAN_COMPILER ${CMAKE_Fortran_COMPILER})
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/zeluser-build.in ${CMAKE_BINARY_DIR}/zeluser-build @ONLY)

install(TARGETS zelhost zeluser RUNTIME DESTINATION bin LIBRARY DESTINATION bin ARCHIVE DESTINATION lib/zeluser)
install(FILES $<TARGET_FILE_DIR:zeluser>/zeluser-slots.txt DESTINATION bin)
install(PROGRAMS ${CMAKE_BINARY_DIR}/zeluser-build DESTINATION bin)

if(WIN32 AND CMAKE_CROSSCOMPILING)
  # The build's Wine runner, with a prefix of the user's own: ZELUSER_WINEPREFIX, or one in
  # the user's cache folder, made on first use.
  find_program(ZELUSER_WINE64 wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
  find_program(ZELUSER_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
  set(ZELUSER_WINE_PREFIX_WORD "\"\${ZELUSER_WINEPREFIX:-\${XDG_CACHE_HOME:-\$HOME/.cache}/zeluser/wine}\"")
  set(ZELUSER_WINE_PREFIX_NOTE "ZELUSER_WINEPREFIX, by default ~/.cache/zeluser/wine")
  set(ZELUSER_WINE_LINGER 30)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/zeluser-wine @ONLY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/zeluser-frames.in ${CMAKE_BINARY_DIR}/zeluser-frames @ONLY)
  install(PROGRAMS ${CMAKE_BINARY_DIR}/zeluser-wine ${CMAKE_BINARY_DIR}/zeluser-frames DESTINATION bin)
endif()
