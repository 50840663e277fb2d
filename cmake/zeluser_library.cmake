# zeluser_add_library(<target> OUTPUT_DIRECTORY <dir> [USER_SOURCES <file>...])
# Links the library file libzeluser_win64.dll into <dir> from the library's own code, the
# given user routines and, after them, the defaults archive, so that a user routine
# replaces the default slot of its name. Exactly the names of include/zeluser/entry_list.def
# are exported.
# The exported names come from the one list of entry points, one entry per line there;
# the build writes them out, one per line, for the checks of the export table.
set(_zeluser_entry_list ${CMAKE_CURRENT_LIST_DIR}/../include/zeluser/entry_list.def)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_zeluser_entry_list})
file(STRINGS ${_zeluser_entry_list} _zeluser_entries REGEX "^ZELUSER_(ENTRY|SETUP|DISPATCH)\\(")
set(ZELUSER_ENTRY_POINTS)
foreach(_entry IN LISTS _zeluser_entries)
  string(REGEX REPLACE "^ZELUSER_[A-Z]+\\(([A-Za-z_0-9]+),.*" "\\1" _name "${_entry}")
  list(APPEND ZELUSER_ENTRY_POINTS ${_name})
endforeach()
set(ZELUSER_ENTRY_POINTS_FILE ${CMAKE_BINARY_DIR}/entry_points.txt)
list(JOIN ZELUSER_ENTRY_POINTS "\n" _zeluser_lines)
file(CONFIGURE OUTPUT ${ZELUSER_ENTRY_POINTS_FILE} CONTENT "${_zeluser_lines}\n")

set(_zeluser_version_script ${CMAKE_BINARY_DIR}/zeluser_exports.map)
list(JOIN ZELUSER_ENTRY_POINTS ";\n    " _zeluser_globals)
file(CONFIGURE OUTPUT ${_zeluser_version_script}
  CONTENT "{\n  global:\n    ${_zeluser_globals};\n  local: *;\n};\n")

function(zeluser_add_library target)
  cmake_parse_arguments(ARG "" "OUTPUT_DIRECTORY" "USER_SOURCES" ${ARGN})
  add_library(${target} SHARED $<TARGET_OBJECTS:zeluser_core> ${ARG_USER_SOURCES})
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
