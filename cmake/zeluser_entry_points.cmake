# The exported names, one a line, written into the build from the one list of entry points
# (include/zeluser/entry_list.def, one entry a line there): the export list of the library
# and what the export table test checks the real symbol table against.
set(_zeluser_entry_list ${CMAKE_CURRENT_LIST_DIR}/../include/zeluser/entry_list.def)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_zeluser_entry_list})
file(STRINGS ${_zeluser_entry_list} _zeluser_entries REGEX "^ZELUSER_(ENTRY|SETUP|DISPATCH)\\(")
set(_zeluser_names)
foreach(_entry IN LISTS _zeluser_entries)
  string(REGEX REPLACE "^ZELUSER_[A-Z]+\\(([A-Za-z_0-9]+),.*" "\\1" _name "${_entry}")
  list(APPEND _zeluser_names ${_name})
endforeach()
list(LENGTH _zeluser_names _zeluser_count)
if(NOT _zeluser_count EQUAL 33)
  message(FATAL_ERROR "${_zeluser_entry_list} names ${_zeluser_count} entry points, expected 33")
endif()
set(ZELUSER_ENTRY_POINTS_FILE ${CMAKE_BINARY_DIR}/entry_points.txt)
list(JOIN _zeluser_names "\n" _zeluser_lines)
file(CONFIGURE OUTPUT ${ZELUSER_ENTRY_POINTS_FILE} CONTENT "${_zeluser_lines}\n")
