# zeluser_add_library(<target> OUTPUT_DIRECTORY <dir> [USER_SOURCES <file>...])
# Links the library file libzeluser_win64.dll into <dir> from the library's own code, the
# given user routines and, after them, the defaults archive, so that a user routine
# replaces the default slot of its name. Exactly the names in entry/entry_points.txt are
# exported. Fortran user sources need Fortran enabled first (zeluser_enable_languages_for).
include(${CMAKE_CURRENT_LIST_DIR}/zeluser_fortran.cmake)

set(ZELUSER_ENTRY_POINTS_FILE ${CMAKE_CURRENT_LIST_DIR}/../entry/entry_points.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZELUSER_ENTRY_POINTS_FILE})
file(STRINGS ${ZELUSER_ENTRY_POINTS_FILE} ZELUSER_ENTRY_POINTS REGEX "^[A-Za-z_0-9]+$")

set(_zeluser_version_script ${CMAKE_BINARY_DIR}/zeluser_exports.map)
list(JOIN ZELUSER_ENTRY_POINTS ";\n    " _zeluser_globals)
file(CONFIGURE OUTPUT ${_zeluser_version_script}
  CONTENT "{\n  global:\n    ${_zeluser_globals};\n  local: *;\n};\n")

function(zeluser_add_library target)
  cmake_parse_arguments(ARG "" "OUTPUT_DIRECTORY" "USER_SOURCES" ${ARGN})
  zeluser_split_user_sources(_fortran_sources _other_sources ${ARG_USER_SOURCES})
  add_library(${target} SHARED $<TARGET_OBJECTS:zeluser_core> ${_other_sources})
  if(_fortran_sources)
    zeluser_add_fortran_routines(${target} ${_fortran_sources})
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${target} PRIVATE zeluser_slots)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME zeluser_win64
    PREFIX lib
    SUFFIX .dll
    LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY}
    RUNTIME_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  if(WIN32)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  else()
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${_zeluser_version_script} -Wl,--no-undefined)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${_zeluser_version_script})
  endif()
endfunction()
