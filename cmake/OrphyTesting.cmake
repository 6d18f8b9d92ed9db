# Test helpers shared by every test folder.
#
# orphy_add_gtest(NAME SOURCES ... LIBS ...) builds one googletest program and
# registers it with ctest. Each program writes its results as XML into
# <build>/test-results so that scripts/test can count cases across suites.
# On the win32 build the program runs under Wine with a private prefix.

# googletest itself is found in OrphyThirdParty.cmake.
if(WIN32)
  set(ORPHY_GTEST_LIBS gtest gmock gtest_main)
  set(ORPHY_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix of the win32 tests")
else()
  set(ORPHY_GTEST_LIBS GTest::gtest GTest::gmock GTest::gtest_main)
endif()

set(ORPHY_TEST_RESULTS ${CMAKE_BINARY_DIR}/test-results)
file(MAKE_DIRECTORY ${ORPHY_TEST_RESULTS})
if(WIN32)
  # Under Wine a path without a drive is relative to the working folder;
  # Z: is the Unix root.
  set(ORPHY_GTEST_XML "xml:Z:${ORPHY_TEST_RESULTS}")
else()
  set(ORPHY_GTEST_XML "xml:${ORPHY_TEST_RESULTS}")
endif()

function(orphy_test_environment test_name)
  set(env "GTEST_OUTPUT=${ORPHY_GTEST_XML}/${test_name}.xml")
  if(WIN32)
    list(APPEND env "WINEPREFIX=${ORPHY_WINEPREFIX}" "WINEDEBUG=-all")
  endif()
  set_tests_properties(${test_name} PROPERTIES ENVIRONMENT "${env}")
endfunction()

function(orphy_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${ORPHY_GTEST_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  orphy_test_environment(${name})
endfunction()

# orphy_add_browser_test(NAME SCRIPT TIMEOUT [properties...]): a suite of
# web/test run by node against the built programs in Debian's chromium, its
# results as TAP on standard output and JUnit beside the others. Not under
# the sanitizers: the browser, not the program, is what it looks at.
function(orphy_add_browser_test name script timeout)
  if(ORPHY_SANITIZE)
    return()
  endif()
  find_program(NODE node REQUIRED)
  add_test(NAME ${name}
           COMMAND ${NODE} --test
                   --test-reporter=tap --test-reporter-destination=stdout
                   --test-reporter=junit --test-reporter-destination=${ORPHY_TEST_RESULTS}/${name}.xml
                   ${CMAKE_SOURCE_DIR}/web/test/${script}
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/web)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "ORPHY_BIN_DIR=${CMAKE_RUNTIME_OUTPUT_DIRECTORY};ORPHY_TEST_RESULTS=${ORPHY_TEST_RESULTS}"
    TIMEOUT ${timeout} ${ARGN})
endfunction()
