# cmake -DNM=<nm> -DARCHIVE=<archive> -DSLOT_NAMES=<file> -P zeluser_archive_index.cmake
# Fails unless the symbol index of the archive of defaults names every slot of the slot
# list: the linker looks a default up there alone, so a slot missing from the index is an
# undefined reference in every library built with the archive, although its object is in
# it. An archive written while its objects were being rewritten (two builds of one tree at
# once) has such an index.
cmake_policy(VERSION 3.25)
execute_process(COMMAND ${NM} --print-armap ${ARCHIVE}
  OUTPUT_VARIABLE _listing RESULT_VARIABLE _result ERROR_VARIABLE _errors)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "zeluser: cannot read the symbol index of ${ARCHIVE}: ${_errors}")
endif()
# "Archive index:" (GNU nm) or "Archive map" (llvm-nm), then one "SYMBOL in MEMBER" line
# per symbol, up to a blank line.
string(FIND "${_listing}" "Archive index:\n" _start)
if(_start EQUAL -1)
  string(FIND "${_listing}" "Archive map\n" _start)
endif()
if(_start EQUAL -1)
  message(FATAL_ERROR "zeluser: ${ARCHIVE} has no symbol index: no library would find a default in it")
endif()
string(SUBSTRING "${_listing}" ${_start} -1 _listing)
string(FIND "${_listing}" "\n\n" _end)
string(SUBSTRING "${_listing}" 0 ${_end} _listing)
string(REGEX MATCHALL "\n[^ \n]+ in " _indexed "${_listing}")
list(TRANSFORM _indexed REPLACE "^\n([^ ]+) in $" "\\1")
file(STRINGS ${SLOT_NAMES} _slots)
set(_missing "")
foreach(_slot IN LISTS _slots)
  string(REGEX REPLACE "^.* " "" _name "${_slot}")
  if(NOT _name IN_LIST _indexed)
    list(APPEND _missing ${_name})
  endif()
endforeach()
if(_missing)
  list(LENGTH _missing _count)
  list(JOIN _missing " " _missing)
  message(FATAL_ERROR "zeluser: the symbol index of ${ARCHIVE} lacks ${_count} slots, whose defaults no "
    "library would find: ${_missing}")
endif()
