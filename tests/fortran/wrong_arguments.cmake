# cmake -DBUILD=<build folder> -DSOURCE=<Fortran routine> -DSCRATCH=<folder> -DGENERATOR=<generator>
#       [-DCXX_COMPILER=... -DFortran_COMPILER=...] [-DCROSS=ON] -P wrong_arguments.cmake
# Builds a user library of SOURCE as a user does, against the SDK installed from BUILD, in a
# project of its own under SCRATCH, and shows what its build said. Nothing is built inside
# BUILD: a build there while the test suite runs could rewrite the objects and archives other
# tests and builds are reading.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${SCRATCH}/sdk OUTPUT_QUIET
  COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${SCRATCH}/project/CMakeLists.txt
  "cmake_minimum_required(VERSION 3.25)\n"
  "project(wrong_arguments LANGUAGES CXX)\n"
  "find_package(zeluser REQUIRED)\n"
  "zeluser_add_user_library(wrong SOURCES ${SOURCE})\n")
set(_package ${SCRATCH}/sdk/lib/cmake/zeluser)
set(_options -Dzeluser_DIR=${_package})
if(CROSS)
  list(APPEND _options -DCMAKE_TOOLCHAIN_FILE=${_package}/mingw-w64-x86_64.cmake)
else()
  list(APPEND _options -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_Fortran_COMPILER=${Fortran_COMPILER})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SCRATCH}/project -B ${SCRATCH}/build -G ${GENERATOR} ${_options}
  RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "configuring the project failed:\n${_output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${SCRATCH}/build
  RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
if(_result EQUAL 0)
  message(FATAL_ERROR "the library of ${SOURCE} built:\n${_output}")
endif()
message("${_output}")
file(REMOVE_RECURSE ${SCRATCH})
