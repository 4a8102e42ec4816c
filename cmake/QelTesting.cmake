# GoogleTest from the system's sources, built with this build's compiler, so the
# same suites run natively, under the sanitizers and as win32 programs under Wine.
set(QEL_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${QEL_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# Environment of every test: Wine quiet and in a prefix of this build's own.
set(QEL_TEST_ENVIRONMENT "WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=;WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix")

# qel_add_gtest(name SOURCES ... LINK ... [LABELS ...]): one test program, its
# cases registered with CTest one by one, each with the labels given.
function(qel_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qel_settings qel_test_support GTest::gtest_main ${ARG_LINK})
  # The ThreadSanitizer build is for the tests of several threads at once.
  if(QEL_SANITIZE_THREAD AND NOT "threads" IN_LIST ARG_LABELS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "${QEL_TEST_ENVIRONMENT}" TIMEOUT 600 LABELS "${ARG_LABELS}")
endfunction()
