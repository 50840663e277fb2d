# Fortran versions of the samples and of a few engine routines, in a library build of
# their own, against the C++ samples and the C++ twins of those routines (twins.cpp).
file(GLOB _fortran_fixtures CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.f90)
zeluser_add_library(zeluser_fortran_fixtures
  OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/variants/fortran
  USER_SOURCES ${_fortran_fixtures})
zeluser_add_library(zeluser_fortran_twins
  OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/variants/fortran_twins
  USER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/twins.cpp)

zeluser_add_test(fortran_routine_test ${CMAKE_CURRENT_LIST_DIR}/fortran_routine_test.cpp)
add_dependencies(fortran_routine_test zeluser_fortran_fixtures zeluser_fortran_twins)
target_compile_definitions(fortran_routine_test PRIVATE
  ZELUSER_FORTRAN_LIBRARY="$<TARGET_FILE:zeluser_fortran_fixtures>"
  ZELUSER_TWIN_LIBRARY="$<TARGET_FILE:zeluser_fortran_twins>")
