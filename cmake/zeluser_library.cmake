# zeluser_add_library(<target> OUTPUT_DIRECTORY <dir> [USER_SOURCES <file>...] [DEBUG]
#                     [COMPILE_OPTIONS <option>...])
# Links the library file libzeluser_win64.dll into <dir> from the library's own code, the
# given user routines and, after them, the defaults archive, so that a user routine
# replaces the default slot of its name. Exactly the names in the entry point list are
# exported. Beside the library it writes zeluser-slots.txt, the slots that the user
# routines fill, which `zelhost info` shows. Fortran user sources need Fortran enabled
# first (zeluser_enable_languages_for). DEBUG compiles the user routines for a debugger
# and, in Fortran, with the runtime's checks (ZELUSER_USER_DEBUG_OPTIONS,
# ZELUSER_USER_FORTRAN_DEBUG_OPTIONS); COMPILE_OPTIONS are added to every user source.
#
# zeluser_add_user_library(<target> SOURCES <file>... [OUTPUT_DIRECTORY <dir>] [DEBUG]
# [COMPILE_OPTIONS <option>...]) is the same for a user's own project, through
# find_package(zeluser); the cache option ZELUSER_USER_DEBUG gives DEBUG to every such
# call. It is a macro, for it enables Fortran when a source is Fortran (CMake enables
# languages at file scope only): call it at file scope. A project of C++ routines alone
# never needs a Fortran compiler.
#
# This one file serves this tree and the installed SDK alike: the pieces come as the
# targets zeluser::core (host link, I/O layer, entry point bodies: objects), zeluser::slots
# (the archive of defaults and samples) and zeluser::headers, and the lists as the files
# ZELUSER_ENTRY_POINTS_FILE and ZELUSER_SLOT_NAMES_FILE, which the tree (through
# zeluser_entry_points.cmake) or the package configuration sets before including it.
if(NOT DEFINED ZELUSER_ENTRY_POINTS_FILE)
  message(FATAL_ERROR "zeluser_library.cmake: ZELUSER_ENTRY_POINTS_FILE is not set")
endif()
if(NOT DEFINED ZELUSER_SLOT_NAMES_FILE)  # written by slots/CMakeLists.txt from the slot list
  set(ZELUSER_SLOT_NAMES_FILE ${CMAKE_BINARY_DIR}/zeluser_slot_names.txt)
endif()
set(ZELUSER_SLOT_TABLE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/zeluser_slot_table.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/zeluser_fortran.cmake)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZELUSER_ENTRY_POINTS_FILE})
file(STRINGS ${ZELUSER_ENTRY_POINTS_FILE} ZELUSER_ENTRY_POINTS REGEX "^[A-Za-z_0-9]+$")

# User routines compile as the library's own code does: results are compared bit for bit.
set(ZELUSER_USER_BASE_OPTIONS -ffp-contract=off)
# A debug build of user routines: no optimisation, so a debugger sees every variable, and
# checks that stop at the first fault with its source line (otherwise a write past an array
# lands in whatever lies beside it): in Fortran the runtime's bounds and other checks, in C
# and C++ the undefined-behaviour sanitizer's (an index past a local array, an integer
# overflow, a null pointer) as a trap at the faulting instruction. The trap needs no
# sanitizer runtime, which a library loaded by a host that was built without one could not
# bring in first, and which MinGW has not. zeluser-build --debug takes the same lists.
set(ZELUSER_USER_DEBUG_OPTIONS -O0 -g -fsanitize=undefined -fsanitize-undefined-trap-on-error)
set(ZELUSER_USER_FORTRAN_DEBUG_OPTIONS -O0 -g -fcheck=all -fbacktrace)
option(ZELUSER_USER_DEBUG "Build user routines for debugging: -O0 -g, -fcheck=all in Fortran, the undefined-behaviour traps in C and C++" OFF)
# How the library links, per platform. The ELF version script comes from the entry point
# list; the PE DLL exports what the entry point bodies mark for export, and carries its
# runtimes inside, so that it needs no DLL beyond Windows' own.
set(ZELUSER_VERSION_SCRIPT ${CMAKE_BINARY_DIR}/zeluser_exports.map)
list(JOIN ZELUSER_ENTRY_POINTS ";\n    " _zeluser_globals)
file(CONFIGURE OUTPUT ${ZELUSER_VERSION_SCRIPT}
  CONTENT "{\n  global:\n    ${_zeluser_globals};\n  local: *;\n};\n")
if(WIN32)
  set(ZELUSER_LINK_OPTIONS -static -static-libgcc -static-libstdc++)
else()
  set(ZELUSER_LINK_OPTIONS -Wl,--version-script=${ZELUSER_VERSION_SCRIPT} -Wl,--no-undefined)
endif()

function(zeluser_add_library target)
  cmake_parse_arguments(ARG "DEBUG" "OUTPUT_DIRECTORY" "USER_SOURCES;COMPILE_OPTIONS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zeluser_add_library(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  # The user's sources go straight into the library target, before the archive of defaults;
  # Fortran ones through their bridges to the slots and the library's units.
  zeluser_split_user_sources(_fortran_sources _other_sources ${ARG_USER_SOURCES})
  add_library(${target} SHARED $<TARGET_OBJECTS:zeluser::core> ${_other_sources})
  if(_fortran_sources)
    set(_fortran_options ${ARG_COMPILE_OPTIONS})
    if(ARG_DEBUG)
      list(PREPEND _fortran_options ${ZELUSER_USER_FORTRAN_DEBUG_OPTIONS})
    endif()
    zeluser_add_fortran_routines(${target} ${_fortran_sources} COMPILE_OPTIONS ${_fortran_options})
  endif()
  target_link_libraries(${target} PRIVATE zeluser::headers zeluser::slots)
  if(_other_sources)
    set_source_files_properties(${_other_sources} TARGET_DIRECTORY ${target}
      PROPERTIES COMPILE_OPTIONS "${ZELUSER_USER_BASE_OPTIONS}")
  endif()
  # The library's own code comes compiled (zeluser::core), so target options reach only the
  # user's C and C++ sources and the generated bridges of Fortran routines.
  if(ARG_DEBUG)
    target_compile_options(${target} PRIVATE ${ZELUSER_USER_DEBUG_OPTIONS})
  endif()
  if(ARG_COMPILE_OPTIONS)
    target_compile_options(${target} PRIVATE ${ARG_COMPILE_OPTIONS})
  endif()
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME zeluser_win64
    PREFIX lib
    SUFFIX .dll
    POSITION_INDEPENDENT_CODE ON
    LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY}
    RUNTIME_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  target_link_options(${target} PRIVATE ${ZELUSER_LINK_OPTIONS})
  if(NOT WIN32)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ZELUSER_VERSION_SCRIPT})
  endif()
  # The slots the user routines fill: the slot names their objects define.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DSLOT_NAMES=${ZELUSER_SLOT_NAMES_FILE}
            "-DOBJECTS=$<TARGET_OBJECTS:${target}>" -DOUTPUT=$<TARGET_FILE_DIR:${target}>/zeluser-slots.txt
            -DLIBRARY=$<TARGET_FILE_NAME:${target}> -P ${ZELUSER_SLOT_TABLE_SCRIPT}
    VERBATIM)
endfunction()

macro(zeluser_add_user_library target)
  zeluser_enable_languages_for(${ARGN})
  _zeluser_add_user_library(${target} ${ARGN})
endmacro()

function(_zeluser_add_user_library target)
  cmake_parse_arguments(ARG "DEBUG" "OUTPUT_DIRECTORY" "SOURCES;COMPILE_OPTIONS" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "zeluser_add_user_library(${target}): no SOURCES given")
  endif()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zeluser_add_user_library(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_OUTPUT_DIRECTORY)
    set(ARG_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(_debug)
  if(ARG_DEBUG OR ZELUSER_USER_DEBUG)
    set(_debug DEBUG)
  endif()
  zeluser_add_library(${target} OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY} USER_SOURCES ${ARG_SOURCES}
    ${_debug} COMPILE_OPTIONS ${ARG_COMPILE_OPTIONS})
endfunction()
