# cmake -DAR=<ar> -DNM=<nm> -DOBJCOPY=<objcopy> -DARCHIVE=<archive> -DSLOT_NAMES=<file>
#       -DSCRATCH=<folder> -P archive_index_test.cmake
# The check of the archive's symbol index (cmake/zeluser_archive_index.cmake, run after every
# link of the archive) passes on the archive as built, and on a copy whose members
# RINIUSR5..RINIUSR9 are all there but missing from the index, as once after a parallel
# build, it fails naming exactly those slots.
cmake_minimum_required(VERSION 3.25)
set(_check ${CMAKE_CURRENT_LIST_DIR}/../cmake/zeluser_archive_index.cmake)
function(check archive result_var output_var)
  execute_process(COMMAND ${CMAKE_COMMAND} -DNM=${NM} -DARCHIVE=${archive} -DSLOT_NAMES=${SLOT_NAMES} -P ${_check}
    RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
  set(${result_var} ${_result} PARENT_SCOPE)
  set(${output_var} "${_output}" PARENT_SCOPE)
endfunction()

check(${ARCHIVE} _result _output)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "the check refuses the archive as built:\n${_output}")
endif()

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
set(_copy ${SCRATCH}/libzeluser_slots.a)
file(COPY_FILE ${ARCHIVE} ${_copy})
execute_process(COMMAND ${AR} t ${_copy} OUTPUT_VARIABLE _members COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "RINIUSR[5-9]\\.[^\n]+" _members "${_members}")
list(LENGTH _members _count)
if(NOT _count EQUAL 5)
  message(FATAL_ERROR "expected the members of RINIUSR5..RINIUSR9 in ${ARCHIVE}, found: ${_members}")
endif()
# Their slot symbols made local: the members stay, the index loses the names.
execute_process(COMMAND ${AR} x ${_copy} ${_members} WORKING_DIRECTORY ${SCRATCH} COMMAND_ERROR_IS_FATAL ANY)
foreach(_member IN LISTS _members)
  string(REGEX REPLACE "\\..*" "" _slot ${_member})
  execute_process(COMMAND ${OBJCOPY} --localize-symbol=${_slot} ${_member} WORKING_DIRECTORY ${SCRATCH}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
execute_process(COMMAND ${AR} r ${_copy} ${_members} WORKING_DIRECTORY ${SCRATCH} COMMAND_ERROR_IS_FATAL ANY)

check(${_copy} _result _output)
string(REGEX REPLACE "[ \n]+" " " _output "${_output}")
if(_result EQUAL 0 OR NOT _output MATCHES "lacks 5 slots, whose defaults no library would find: RINIUSR5 RINIUSR6 RINIUSR7 RINIUSR8 RINIUSR9 $")
  message(FATAL_ERROR "the check should refuse an index without RINIUSR5..RINIUSR9, and said: ${_output}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
message("the archive's index lists every slot, and an index that lacks some is refused")
