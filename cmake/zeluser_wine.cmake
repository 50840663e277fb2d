# Tests of the Windows cross build: GoogleTest built from source with the cross compiler
# (Debian's libgtest is built for Linux only), and every test program run under Wine in
# a private prefix that the build creates.
set(ZELUSER_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
find_program(ZELUSER_WINE64 wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_program(ZELUSER_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH REQUIRED)

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${ZELUSER_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(ZELUSER_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine/prefix)
set(ZELUSER_WINE_RUN ${CMAKE_BINARY_DIR}/wine/run)
set(ZELUSER_WINE_LINGER 30)  # seconds the session outlives its last program
set(ZELUSER_WINE_PREFIX_WORD "'${ZELUSER_WINE_PREFIX}'")
set(ZELUSER_WINE_PREFIX_NOTE "the build's")
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${ZELUSER_WINE_RUN}
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
  @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZELUSER_WINE_RUN})

# Creating a prefix takes seconds, so the build does it once.
add_custom_command(OUTPUT ${ZELUSER_WINE_PREFIX}/system.reg
  COMMAND ${ZELUSER_WINE_RUN} --init
  COMMENT "Creating the Wine prefix ${ZELUSER_WINE_PREFIX}"
  VERBATIM)
add_custom_target(zeluser_wine_prefix ALL DEPENDS ${ZELUSER_WINE_PREFIX}/system.reg)

# The first program run starts one persistent Wine session for all (see wine-run.sh.in),
# which saves starting a wineserver per test program; the run ends by stopping it. Every
# test that runs a Windows program takes ZELUSER_TEST_PROPERTIES, so the stop waits for it.
add_test(NAME wine_session_stop COMMAND ${ZELUSER_WINE_RUN} --stop)
# A program of this system given to the runner is refused, not passed as run.
add_test(NAME wine_runner_refuses_programs_of_this_system
  COMMAND sh -c "\"$1\" /bin/true; test $? -eq 126" sh ${ZELUSER_WINE_RUN})
set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine_session)
set(ZELUSER_TEST_PROPERTIES FIXTURES_REQUIRED wine_session)
