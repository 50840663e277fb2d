# The Python module's tests (pytest), on the driver's fixture library and on a library of
# examples/von_mises's law, which the calibration example fits.
zeluser_add_library(zeluser_python_example
  OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/variants/von_mises
  USER_SOURCES ${PROJECT_SOURCE_DIR}/examples/von_mises/lecm30.cpp ${PROJECT_SOURCE_DIR}/examples/von_mises/sigeps30.cpp)
add_test(NAME python_module
  COMMAND ${ZELUSER_PYTHON} -m pytest -q -p no:cacheprovider --junitxml=${CMAKE_BINARY_DIR}/python-tests.xml
          ${PROJECT_SOURCE_DIR}/python/tests
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(python_module PROPERTIES ENVIRONMENT
  "PYTHONDONTWRITEBYTECODE=1;PYTHONPATH=${CMAKE_BINARY_DIR}/python;ZELUSER_SOURCE=${PROJECT_SOURCE_DIR};ZELUSER_FIXTURE=${CMAKE_BINARY_DIR}/variants/mat/$<TARGET_FILE_NAME:zeluser>;ZELUSER_EXAMPLE=${CMAKE_BINARY_DIR}/variants/von_mises/$<TARGET_FILE_NAME:zeluser>")
# The module as the SDK installs it: imported from the install, with the library beside it.
add_test(NAME python_module_installed
  COMMAND bash ${PROJECT_SOURCE_DIR}/python/tests/installed.sh ${CMAKE_BINARY_DIR} ${ZELUSER_PYTHON} ${PROJECT_SOURCE_DIR})
