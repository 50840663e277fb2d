# cmake -DNM=<nm> -DSLOT_NAMES=<file> -DOBJECTS=<objects> -DOUTPUT=<file> -DLIBRARY=<name> -P
# Writes the table of the slots that user routines fill in a library: every slot name (from
# the slot names file, one "kind family name" line per slot) that the user's objects define,
# in the order of the slot list. `zelhost info` reads it; the library exports nothing more.
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${SLOT_NAMES} slot_lines REGEX "^[a-z]+ [A-Z_]+ [A-Z0-9_]+$")
set(defined)
if(OBJECTS)
  execute_process(COMMAND ${NM} -g --defined-only ${OBJECTS}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot list the symbols of the user routines (${NM}): ${errors}")
  endif()
  # nm's lines read "<address> <type letter> <name>"; only the names matter.
  string(REGEX MATCHALL "[A-Za-z] [A-Za-z_0-9]+\n" defined "${symbols}")
  list(TRANSFORM defined REPLACE "^[A-Za-z] ([A-Za-z_0-9]+)\n$" "\\1")
endif()

set(table "# Slots of ${LIBRARY} that hold user routines, one a line (written by its build).\n")
set(filled 0)
foreach(line IN LISTS slot_lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  if(name IN_LIST defined)
    string(APPEND table "${name}\n")
    math(EXPR filled "${filled} + 1")
  endif()
endforeach()
if(OBJECTS AND filled EQUAL 0)
  # The commonest mistake: a routine whose name is not the slot's exact name (case, a
  # trailing underscore of a Fortran compiler, C++ name mangling without extern "C").
  message(WARNING "${LIBRARY}: the user routines fill no slot; a routine must bear a slot's exact name "
                  "(see include/zeluser/slots.hpp), with C linkage")
endif()
file(WRITE ${OUTPUT}.new "${table}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
