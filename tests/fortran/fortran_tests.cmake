# Fortran versions of the samples and of a few engine routines, in a library build of
# their own, against the C++ samples and the C++ twins of those routines (twins.cpp).
set(_fortran_fixtures lecm29.f90 sigeps29.f90 lecr04.f90 lecg29.f90 engine_routines.f90 bad_input.f90
  scratch_payloads.f90)
list(TRANSFORM _fortran_fixtures PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
zeluser_add_library(zeluser_fortran_fixtures
  OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/variants/fortran
  USER_SOURCES ${_fortran_fixtures})
# Fortran routines calling C++ routines of their library: the law 29 reader, a twin spring.
zeluser_add_library(zeluser_fortran_mixed
  OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/variants/fortran_mixed
  USER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/mixed/around_samples.f90
               ${CMAKE_CURRENT_LIST_DIR}/mixed/calls_fortran.cpp ${CMAKE_CURRENT_LIST_DIR}/twins.cpp)
zeluser_add_library(zeluser_fortran_twins
  OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/variants/fortran_twins
  USER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/twins.cpp)

set(_test_properties ${ZELUSER_TEST_PROPERTIES})
if(ZELUSER_SANITIZE MATCHES "thread")
  list(APPEND ZELUSER_TEST_PROPERTIES ENVIRONMENT_MODIFICATION
    "TSAN_OPTIONS=set:suppressions=${CMAKE_CURRENT_LIST_DIR}/tsan.supp")
elseif(ZELUSER_SANITIZE MATCHES "address")
  list(APPEND ZELUSER_TEST_PROPERTIES ENVIRONMENT_MODIFICATION
    "LSAN_OPTIONS=set:suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp")
endif()
# The test program carries the runtime's own read-back of the spring's cases as its oracle.
zeluser_add_test(fortran_routine_test ${CMAKE_CURRENT_LIST_DIR}/fortran_routine_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scratch_oracle.f90 ${CMAKE_CURRENT_LIST_DIR}/scratch_payloads.f90)
set(ZELUSER_TEST_PROPERTIES ${_test_properties})
target_link_libraries(fortran_routine_test PRIVATE gfortran)
set_target_properties(fortran_routine_test PROPERTIES LINKER_LANGUAGE CXX)
target_compile_options(fortran_routine_test PRIVATE $<$<COMPILE_LANGUAGE:Fortran>:-Wno-unused-dummy-argument>)
add_dependencies(fortran_routine_test zeluser_fortran_fixtures zeluser_fortran_twins zeluser_fortran_mixed)
target_compile_definitions(fortran_routine_test PRIVATE
  ZELUSER_FORTRAN_LIBRARY="$<TARGET_FILE:zeluser_fortran_fixtures>"
  ZELUSER_TWIN_LIBRARY="$<TARGET_FILE:zeluser_fortran_twins>"
  ZELUSER_MIXED_LIBRARY="$<TARGET_FILE:zeluser_fortran_mixed>")

# A routine whose arguments do not fit its slot makes its library fail to build, with a
# message naming the slot, the argument and the types: a user's project against the SDK
# installed from this build, in a folder of its own.
add_test(NAME fortran_wrong_arguments_fail_the_build
  COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DSOURCE=${CMAKE_CURRENT_LIST_DIR}/wrong/sigeps30_wrong.f90
          -DSCRATCH=${CMAKE_CURRENT_BINARY_DIR}/wrong_arguments -DGENERATOR=${CMAKE_GENERATOR}
          -DCXX_COMPILER=${CMAKE_CXX_COMPILER} -DFortran_COMPILER=${CMAKE_Fortran_COMPILER} -DCROSS=${CMAKE_CROSSCOMPILING}
          -P ${CMAKE_CURRENT_LIST_DIR}/wrong_arguments.cmake)
set_tests_properties(fortran_wrong_arguments_fail_the_build PROPERTIES
  PASS_REGULAR_EXPRESSION "SIGEPS30 \\([^)]*sigeps30_wrong.f90\\): argument 10 'uparam' is float\\* in Fortran, the slot passes double\\*.*SIGEPS30 \\([^)]*\\): argument 55 'title_len' \\(a CHARACTER argument's hidden length\\) is more than the 54 arguments the slot passes\n +SIGEPS30 \\([^)]*\\): argument 11 'rho0' is an assumed-shape array in Fortran, passed by descriptor; the slot passes the address of the first value: declare it rho0\\(\\*\\) or with its size\n +SIGEPS30 \\([^)]*\\): argument 12 'rho' is allocatable in Fortran, passed by descriptor")

# The module's records against records.hpp.
add_executable(fortran_record_layout_test ${CMAKE_CURRENT_LIST_DIR}/record_layout_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/record_layout.f90 ${CMAKE_BINARY_DIR}/zeluser_fortran/zeluser.f90)
target_include_directories(fortran_record_layout_test PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(fortran_record_layout_test PRIVATE GTest::gtest_main gfortran)
set_target_properties(fortran_record_layout_test PROPERTIES LINKER_LANGUAGE CXX
  Fortran_MODULE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/record_layout_modules)
gtest_discover_tests(fortran_record_layout_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
  PROPERTIES ${ZELUSER_TEST_PROPERTIES})

# A routine that fills no slot is a build warning naming it (window_line in
# engine_routines.f90): the scan of the fixtures' objects, run again.
get_property(_scan TARGET zeluser_fortran_fixtures PROPERTY ZELUSER_FORTRAN_SCAN)
add_test(NAME fortran_routine_of_no_slot_is_a_build_warning
  COMMAND ${CMAKE_COMMAND} ${_scan}
    -DBRIDGES=${CMAKE_CURRENT_BINARY_DIR}/scan_again/bridges.cpp
    -DWRAPS=${CMAKE_CURRENT_BINARY_DIR}/scan_again/wrap.rsp
    -P ${PROJECT_SOURCE_DIR}/cmake/zeluser_fortran_scan.cmake)
set_tests_properties(fortran_routine_of_no_slot_is_a_build_warning PROPERTIES
  PASS_REGULAR_EXPRESSION "Fortran routine 'window_line' \\(window_line_, in[^)]*engine_routines\\.f90\\.o(bj)?\\)[^']*fills no slot")

# User sources by language; another language is a configure-time error naming the file.
add_test(NAME user_sources_of_another_language_stop_the_configuration
  COMMAND ${CMAKE_COMMAND} -DZELUSER_CMAKE_DIR=${PROJECT_SOURCE_DIR}/cmake -P ${CMAKE_CURRENT_LIST_DIR}/split_sources.cmake)
set_tests_properties(user_sources_of_another_language_stop_the_configuration PROPERTIES
  PASS_REGULAR_EXPRESSION "fortran: a.f;b.F;c.for;d.f90;e.F90\n-- other: f.cpp;g.cc;h.c;i.S;j.hpp\nCMake Error at [^\n]*:\n  zeluser: user source 'law.pas': the build compiles C\\+\\+, C, assembler")

# With Fortran routines in it the library still exports exactly the entry points, and the
# Windows DLL still imports only Windows' own DLLs: the Fortran runtime is linked in.
if(WIN32)
  add_test(NAME fortran_library_export_table
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:zeluser_fortran_fixtures> -DEXPECTED=${ZELUSER_ENTRY_POINTS_FILE}
            -DOBJDUMP=${CMAKE_OBJDUMP} "-DIMPORTS=KERNEL32.dll\;msvcrt.dll"
            -P ${PROJECT_SOURCE_DIR}/tests/check_dll_tables.cmake)
else()
  add_test(NAME fortran_library_export_table
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:zeluser_fortran_fixtures> -DEXPECTED=${ZELUSER_ENTRY_POINTS_FILE}
            -DNM=${CMAKE_NM} -P ${PROJECT_SOURCE_DIR}/tests/check_exports.cmake)
endif()

# A build without Fortran sources, tests and benchmarks never looks for a Fortran compiler:
# configuring one with a compiler that does not exist succeeds.
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME cpp_only_build_needs_no_fortran_compiler
    COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${CMAKE_CURRENT_BINARY_DIR}/cpp_only
            -DZELUSER_BUILD_TESTS=OFF -DCMAKE_Fortran_COMPILER=/no/such/gfortran
            -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER})
  set_tests_properties(cpp_only_build_needs_no_fortran_compiler PROPERTIES
    FAIL_REGULAR_EXPRESSION "The Fortran compiler identification|Looking for a Fortran compiler|Fortran compiler.*not")
endif()
