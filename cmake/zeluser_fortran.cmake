# User routines written in Fortran (GNU Fortran).
#
# zeluser_enable_languages_for(<source>...)  (a macro: call it at file scope, before
#   zeluser_add_library) enables Fortran when any of the sources is Fortran; CMake cannot
#   enable a language inside a function. A C++-only build never looks for gfortran.
# zeluser_split_user_sources(<fortran-var> <other-var> <source>...) sorts user sources by
#   language; a source of a language the build cannot compile is a configure-time error.
# zeluser_add_fortran_routines(<target> <source>... [COMPILE_OPTIONS <option>...]) compiles
#   Fortran user sources into <target> with their own warning flags and the given options, finds the slots they fill in their symbol
#   tables, puts a bridge of the library's units before each (frame/fortran/fortran_bridge.hpp)
#   and links the Fortran runtime: shared libgfortran on ELF (Debian's libgfortran.a is
#   not position-independent), static libgfortran and libquadmath on PE, so the DLL still
#   imports only system DLLs.
#
# What it reads, from this tree or from the installed SDK (whose package configuration sets
# them before including this): ZELUSER_INCLUDE_DIR, the public headers whose lists make the
# interface module; ZELUSER_FORTRAN_SOURCE_DIR, under which frame/fortran/fortran_bridge.hpp and
# frame/fortran/fortran_units.f90 stand; ZELUSER_SLOT_NAMES_FILE; the target zeluser::fortran_bridge.
set(_zeluser_fortran_dir ${CMAKE_CURRENT_LIST_DIR})
if(NOT DEFINED ZELUSER_INCLUDE_DIR)
  set(ZELUSER_INCLUDE_DIR ${CMAKE_CURRENT_LIST_DIR}/../include)
endif()
if(NOT DEFINED ZELUSER_FORTRAN_SOURCE_DIR)
  set(ZELUSER_FORTRAN_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/zeluser_fortran_module.cmake)
set(ZELUSER_FORTRAN_EXTENSIONS .f .F .for .FOR .f90 .F90)
set(_zeluser_other_extensions .c .cc .cpp .cxx .C .c++ .S .s)
set(_zeluser_header_extensions .h .hh .hpp .hxx .inc)

set(ZELUSER_USER_COMPILE_OPTIONS "" CACHE STRING
    "Compile options of Fortran user sources (their own warnings, say -Wall -Wno-unused-dummy-argument)")

macro(zeluser_enable_languages_for)
  foreach(_zeluser_source ${ARGN})
    get_filename_component(_zeluser_ext "${_zeluser_source}" LAST_EXT)
    if(_zeluser_ext IN_LIST ZELUSER_FORTRAN_EXTENSIONS AND NOT CMAKE_Fortran_COMPILER_LOADED)
      if(CMAKE_CURRENT_FUNCTION)  # where enable_language fails with CMake's internal errors
        message(FATAL_ERROR "zeluser: the Fortran source ${_zeluser_source} needs Fortran enabled at "
          "file scope, not in the function ${CMAKE_CURRENT_FUNCTION}(): call zeluser_add_user_library "
          "outside it, or name Fortran in the project's languages")
      endif()
      enable_language(Fortran)
    endif()
  endforeach()
endmacro()

function(zeluser_split_user_sources fortran_var other_var)
  set(_fortran)
  set(_other)
  foreach(_source IN LISTS ARGN)
    get_filename_component(_ext "${_source}" LAST_EXT)
    if(_ext IN_LIST ZELUSER_FORTRAN_EXTENSIONS)
      list(APPEND _fortran ${_source})
    elseif(_ext IN_LIST _zeluser_other_extensions OR _ext IN_LIST _zeluser_header_extensions)
      list(APPEND _other ${_source})
    else()
      message(FATAL_ERROR "zeluser: user source '${_source}': the build compiles C++, C, assembler "
        "(${_zeluser_other_extensions}) and Fortran (${ZELUSER_FORTRAN_EXTENSIONS}), not '${_ext}'")
    endif()
  endforeach()
  set(${fortran_var} ${_fortran} PARENT_SCOPE)
  set(${other_var} ${_other} PARENT_SCOPE)
endfunction()

function(zeluser_add_fortran_routines target)
  cmake_parse_arguments(ARG "" "" "COMPILE_OPTIONS" ${ARGN})
  if(NOT CMAKE_Fortran_COMPILER_LOADED)
    message(FATAL_ERROR "zeluser: ${target} has Fortran user sources (${ARG_UNPARSED_ARGUMENTS}) but Fortran is not "
      "enabled: call zeluser_enable_languages_for() with them at file scope first")
  endif()
  set(_objects ${target}_fortran)
  set(_sources)
  foreach(_source IN LISTS ARG_UNPARSED_ARGUMENTS)
    get_filename_component(_source "${_source}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND _sources ${_source})
  endforeach()
  set(_generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_fortran_slots)
  _zeluser_fortran_module(${ZELUSER_INCLUDE_DIR} ${ZELUSER_SLOT_NAMES_FILE} _module _signatures)
  add_library(${_objects} OBJECT ${_sources} ${_module} ${ZELUSER_FORTRAN_SOURCE_DIR}/frame/fortran/fortran_units.f90)
  # The project's warnings are not the user's: a routine that fills a fixed argument list
  # leaves dummies unused. Locals go on the stack (-frecursive): engine slots run on many
  # threads at once, and a local array the compiler made static would be shared by all.
  get_directory_property(_options COMPILE_OPTIONS)
  list(REMOVE_ITEM _options -Wall -Wextra)
  set_property(TARGET ${_objects} PROPERTY COMPILE_OPTIONS ${_options} -frecursive ${ZELUSER_USER_BASE_OPTIONS} ${ZELUSER_USER_COMPILE_OPTIONS}
    ${ARG_COMPILE_OPTIONS})
  set_target_properties(${_objects} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    Fortran_MODULE_DIRECTORY ${_generated}/modules)

  set(_bridges ${_generated}/bridges.cpp)
  set(_wraps ${_generated}/wrap.rsp)
  list(JOIN _sources "|" _source_list)
  set(_scan
    -DNM=${CMAKE_NM}
    "-DOBJECTS=$<JOIN:$<TARGET_OBJECTS:${_objects}>,|>"
    -DSLOT_NAMES=${ZELUSER_SLOT_NAMES_FILE}
    -DFC=${CMAKE_Fortran_COMPILER}
    -DSOURCES=${_source_list}
    -DMODULE_DIR=${_generated}/modules
    -DSIGNATURES=${_signatures}
    -DSTATEMENTS=${ZELUSER_FORTRAN_SOURCE_DIR}/frame/fortran/fortran_statements.def)
  # What the scan reads, for a test to run it again.
  set_property(TARGET ${target} PROPERTY ZELUSER_FORTRAN_SCAN "${_scan}")
  add_custom_command(
    OUTPUT ${_bridges} ${_wraps}
    COMMAND ${CMAKE_COMMAND} ${_scan} -DBRIDGES=${_bridges} -DWRAPS=${_wraps}
      -P ${_zeluser_fortran_dir}/zeluser_fortran_scan.cmake
    DEPENDS $<TARGET_OBJECTS:${_objects}> ${_objects} ${ZELUSER_SLOT_NAMES_FILE} ${_signatures}
            ${ZELUSER_FORTRAN_SOURCE_DIR}/frame/fortran/fortran_statements.def
            ${_zeluser_fortran_dir}/zeluser_fortran_scan.cmake
    COMMENT "Finding the slots that the Fortran routines of ${target} fill"
    VERBATIM)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${_objects}>
    $<TARGET_OBJECTS:zeluser::fortran_bridge> ${_bridges})
  target_include_directories(${target} PRIVATE ${ZELUSER_FORTRAN_SOURCE_DIR})
  target_link_options(${target} PRIVATE "LINKER:@${_wraps}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${_wraps})
  if(WIN32)
    target_link_libraries(${target} PRIVATE gfortran quadmath)  # static: the DLL links -static
  else()
    target_link_libraries(${target} PRIVATE gfortran)
  endif()
endfunction()
