# The Fortran interface module `zeluser` (zeluser.f90 in the build tree), made at configure
# time from the lists that slots.hpp, services.hpp and records.hpp are made from, through
# the C preprocessor: an abstract interface per slot family (zeluser_<family>), interfaces
# of the host services whose arguments the library knows, the records as BIND(C) types,
# the unit numbers. Also writes the argument types of each family, one line
# "FAMILY type;type;..." per family, for the build's check of Fortran slot routines.
#
# _zeluser_fortran_module(<include-dir> <slot-names-file> <module-var> <signatures-var>)

# Dummy arguments that are single values; every other integer or real argument is an array.
set(_zeluser_fortran_scalars si_unit so_unit unit in_unit scratch_unit nel maxuparam nuparam nuvar
    a2 a3 a5 a6 a9 a10 id imat time timestep npropmi mat nlay code length what material_id)

# "int* name" -> declaration lines of one dummy argument.
function(_zeluser_fortran_dummy type name out)
  string(REGEX REPLACE "[ *]" "" _base "${type}")
  if(_base STREQUAL "void")
    set(_decl "    !GCC$ ATTRIBUTES NO_ARG_CHECK :: ${name}\n    type(*) :: ${name}(*)\n")
  elseif(_base STREQUAL "int" OR _base STREQUAL "double")
    if(_base STREQUAL "int")
      set(_ftype "integer(c_int)")
    else()
      set(_ftype "real(c_double)")
    endif()
    if(name IN_LIST _zeluser_fortran_scalars)
      set(_decl "    ${_ftype} :: ${name}\n")
    else()
      set(_decl "    ${_ftype} :: ${name}(*)\n")
    endif()
  elseif(_base STREQUAL "char")
    set(_decl "    character(kind=c_char) :: ${name}(*)\n")
  else()
    # A record of records.hpp: LawUserVarSolid -> zeluser_law_user_var_solid.
    string(REGEX REPLACE "([a-z])([A-Z])" "\\1_\\2" _snake "${_base}")
    string(TOLOWER "zeluser_${_snake}" _snake)
    set(_decl "    type(${_snake}) :: ${name}\n")
  endif()
  set(${out} "${_decl}" PARENT_SCOPE)
endfunction()

# A dummy list "a, b, c" broken into continuation lines.
function(_zeluser_fortran_arglist names out)
  set(_text "")
  set(_count 0)
  foreach(_name IN LISTS names)
    if(_count GREATER 0)
      string(APPEND _text ", ")
      math(EXPR _wrap "${_count} % 10")
      if(_wrap EQUAL 0)
        string(APPEND _text "&\n      ")
      endif()
    endif()
    string(APPEND _text "${_name}")
    math(EXPR _count "${_count} + 1")
  endforeach()
  set(${out} "${_text}" PARENT_SCOPE)
endfunction()

# "int *a, double* b" -> lists of types and names.
function(_zeluser_split_params params types_var names_var)
  set(_types)
  set(_names)
  string(REPLACE "," ";" _items "${params}")
  foreach(_item IN LISTS _items)
    string(STRIP "${_item}" _item)
    if(_item STREQUAL "" OR _item STREQUAL "void" OR _item STREQUAL "...")
      continue()
    endif()
    string(REGEX MATCH "[A-Za-z_][A-Za-z0-9_]*$" _name "${_item}")
    string(REGEX REPLACE "[A-Za-z_][A-Za-z0-9_]*$" "" _type "${_item}")
    string(REPLACE " " "" _type "${_type}")
    list(APPEND _types "${_type}")
    list(APPEND _names "${_name}")
  endforeach()
  set(${types_var} "${_types}" PARENT_SCOPE)
  set(${names_var} "${_names}" PARENT_SCOPE)
endfunction()

function(_zeluser_fortran_records include_dir out)
  file(READ ${include_dir}/zeluser/records.hpp _header)
  string(REPLACE ";" "@" _header "${_header}")  # a CMake list would split at every ;
  string(REGEX MATCH "zeluser_record_capacity = ([0-9]+)" _ "${_header}")
  set(_capacity ${CMAKE_MATCH_1})
  string(REGEX MATCHALL "struct [A-Za-z]+ {[^}]*}" _structs "${_header}")
  set(_text "")
  foreach(_struct IN LISTS _structs)
    string(REGEX MATCH "struct ([A-Za-z]+)" _ "${_struct}")
    set(_cname ${CMAKE_MATCH_1})
    string(REGEX REPLACE "([a-z])([A-Z])" "\\1_\\2" _snake "${_cname}")
    string(TOLOWER "zeluser_${_snake}" _snake)
    string(APPEND _text "  ! ${_cname} of records.hpp\n  type, bind(C) :: ${_snake}\n")
    string(REGEX MATCHALL "(std::int32_t|double|char) [a-z_]+(\\[[A-Za-z0-9_]+\\])*@" _fields "${_struct}")
    foreach(_field IN LISTS _fields)
      string(REGEX MATCH "^([a-z:0-9_]+) ([a-z_]+)" _ "${_field}")
      set(_type ${CMAKE_MATCH_1})
      set(_name ${CMAKE_MATCH_2})
      string(REGEX MATCHALL "\\[[A-Za-z0-9_]+\\]" _dims "${_field}")
      set(_extents)
      foreach(_dim IN LISTS _dims)
        string(REGEX REPLACE "[][]" "" _dim "${_dim}")
        if(_dim STREQUAL "zeluser_record_capacity")
          set(_dim ${_capacity})
        endif()
        list(PREPEND _extents ${_dim})  # C's last index varies fastest, Fortran's first
      endforeach()
      if(_type STREQUAL "double")
        set(_ftype "real(c_double)")
      elseif(_type STREQUAL "char")
        set(_ftype "character(kind=c_char)")
      else()
        set(_ftype "integer(c_int32_t)")
      endif()
      if(_extents)
        list(JOIN _extents ", " _shape)
        string(APPEND _text "    ${_ftype} :: ${_name}(${_shape})\n")
      else()
        string(APPEND _text "    ${_ftype} :: ${_name}\n")
      endif()
    endforeach()
    string(APPEND _text "  end type ${_snake}\n\n")
  endforeach()
  set(${out} "${_text}" PARENT_SCOPE)
endfunction()

function(_zeluser_fortran_module include_dir slot_names module_var signatures_var)
  set(_dir ${CMAKE_BINARY_DIR}/zeluser_fortran)
  set(_module ${_dir}/zeluser.f90)
  set(_signatures ${_dir}/slot_signatures.txt)
  set(${module_var} ${_module} PARENT_SCOPE)
  set(${signatures_var} ${_signatures} PARENT_SCOPE)
  get_property(_done GLOBAL PROPERTY ZELUSER_FORTRAN_MODULE_MADE)
  if(_done)
    return()
  endif()
  set_property(GLOBAL PROPERTY ZELUSER_FORTRAN_MODULE_MADE ON)
  foreach(_list zeluser/arg_lists.hpp zeluser/service_list.def zeluser/records.hpp zeluser/slots.hpp)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${include_dir}/${_list})
  endforeach()

  file(STRINGS ${slot_names} _table)  # "kind family name" per slot
  set(_families)
  foreach(_line IN LISTS _table)
    string(REPLACE " " ";" _fields "${_line}")
    list(GET _fields 1 _family)
    list(APPEND _families ${_family})
  endforeach()
  list(REMOVE_DUPLICATES _families)

  set(_probe "#include \"zeluser/slots.hpp\"\n")
  foreach(_family IN LISTS _families)
    string(APPEND _probe "ZFAMILY ${_family} ( ZELUSER_FAMILY_${_family} ) ;\n")
  endforeach()
  string(APPEND _probe
    "#define ZELUSER_SERVICE2(slot, name, name2, result, params) ZSERVICE slot name result params ;\n"
    "#define ZELUSER_SERVICE1(slot, name, result, params) ZSERVICE slot name result params ;\n"
    "#define ZELUSER_SERVICE_READ(slot, name, result, params) ZSERVICE slot name result params ;\n"
    "#include \"zeluser/service_list.def\"\n")
  file(WRITE ${_dir}/lists.cpp "${_probe}")
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -E -P -x c++ -std=c++20 -I${include_dir} ${_dir}/lists.cpp
    OUTPUT_VARIABLE _expanded RESULT_VARIABLE _result ERROR_VARIABLE _error)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "zeluser: cannot expand the slot and service lists: ${_error}")
  endif()
  string(REPLACE "\n" " " _expanded "${_expanded}")

  set(_interfaces "")
  set(_signature_lines "")
  foreach(_family IN LISTS _families)
    string(REGEX MATCH "ZFAMILY ${_family} \\(([^)]*)\\) ;" _ "${_expanded}")
    _zeluser_split_params("${CMAKE_MATCH_1}" _types _names)
    list(JOIN _types "|" _joined)
    string(APPEND _signature_lines "${_family} ${_joined}\n")
    string(TOLOWER "zeluser_${_family}" _iname)
    _zeluser_fortran_arglist("${_names}" _arglist)
    string(APPEND _interfaces "    subroutine ${_iname}(${_arglist})\n      import\n      implicit none\n")
    foreach(_type _name IN ZIP_LISTS _types _names)
      _zeluser_fortran_dummy("${_type}" ${_name} _decl)
      string(REPLACE "\n    " "\n      " _decl "${_decl}")
      string(APPEND _interfaces "  ${_decl}")
    endforeach()
    string(APPEND _interfaces "    end subroutine ${_iname}\n\n")
  endforeach()

  set(_services "")
  string(REGEX MATCHALL "ZSERVICE [0-9]+ [a-z_0-9]+ [a-z]+ \\([^)]*\\)" _entries "${_expanded}")
  foreach(_entry IN LISTS _entries)
    string(REGEX MATCH "ZSERVICE ([0-9]+) ([a-z_0-9]+) ([a-z]+) \\(([^)]*)\\)" _ "${_entry}")
    set(_slot ${CMAKE_MATCH_1})
    set(_name ${CMAKE_MATCH_2})
    set(_result ${CMAKE_MATCH_3})
    set(_params "${CMAKE_MATCH_4}")
    if(_params MATCHES "\\.\\.\\." OR _params MATCHES "void\\*")
      continue()  # arguments agreed between host and user routine only: no interface
    endif()
    _zeluser_split_params("${_params}" _types _names)
    _zeluser_fortran_arglist("${_names}" _arglist)
    if(_result STREQUAL "int")
      string(APPEND _services "    function ${_name}(${_arglist}) bind(C, name='${_name}')  ! slot ${_slot}\n"
        "      import\n      implicit none\n      integer(c_int) :: ${_name}\n")
      set(_end "end function")
    else()
      string(APPEND _services "    subroutine ${_name}(${_arglist}) bind(C, name='${_name}')  ! slot ${_slot}\n"
        "      import\n      implicit none\n")
      set(_end "end subroutine")
    endif()
    foreach(_type _pname IN ZIP_LISTS _types _names)
      if(_type STREQUAL "int")  # by value: the line's trailing length of host_write_line
        string(APPEND _services "      integer(c_int), value :: ${_pname}\n")
      else()
        _zeluser_fortran_dummy("${_type}" ${_pname} _decl)
        string(REPLACE "\n    " "\n      " _decl "${_decl}")
        string(APPEND _services "  ${_decl}")
      endif()
    endforeach()
    string(APPEND _services "    ${_end} ${_name}\n\n")
  endforeach()

  _zeluser_fortran_records(${include_dir} _records)

  # Rewritten only when it changes.
  file(CONFIGURE OUTPUT ${_module} CONTENT
"! Generated by cmake/zeluser_fortran_module.cmake from include/zeluser/slot_list.def,
! arg_lists.hpp, service_list.def and records.hpp; do not edit.
!
! USE zeluser in a user routine written in Fortran for the unit numbers, the records as
! BIND(C) types, the host services with checked arguments and an abstract interface per
! slot family (zeluser_<family>, the family names of slot_list.def). Arguments whose
! meaning host and routine agree on alone are TYPE(*) here and take anything.
module zeluser
  use, intrinsic :: iso_c_binding
  implicit none

  ! Units the library connects for a routine
  integer, parameter :: zeluser_si_unit = 30                ! SI file, starter readers
  integer, parameter :: zeluser_so_unit = 31                ! SO file, starter listing
  integer, parameter :: zeluser_window_input_unit = 30      ! ENG_USERWI input file
  integer, parameter :: zeluser_window_scratch_unit = 31    ! ENG_USERWI scratch unit
  integer, parameter :: zeluser_engine_scratch_base = 310000 ! + thread index: engine scratch unit
  integer, parameter :: zeluser_stdout_unit = 6
  integer, parameter :: zeluser_relay_line_capacity = 500   ! a scratch line is relayed cut to this

${_records}  abstract interface
${_interfaces}  end interface

  interface
${_services}  end interface
end module zeluser
" @ONLY)
  file(CONFIGURE OUTPUT ${_signatures} CONTENT "${_signature_lines}" @ONLY)
endfunction()
