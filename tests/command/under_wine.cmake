# The seams of orphy.exe's system calls, under wine64: the recording file's
# calls run the same cases as on Linux (tests/app).
orphy_add_gtest(orphy_app_win32_tests
  SOURCES
    ${CMAKE_SOURCE_DIR}/tests/app/output_file_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/app/system_port_name_win32_test.cpp
  LIBS orphy_app_parts)
set_tests_properties(orphy_app_win32_tests PROPERTIES FIXTURES_REQUIRED orphy_wine_prefix)

# The cases of tests/command against this build's orphy.exe under wine64:
# the native build's test program runs them (its orphy-box is the one given
# as ORPHY_BOX), reaching each box through the prefix's COM12.
#
# Left out under Wine, as Windows has no such thing or Wine cannot show it:
# SIGTERM (Windows ends a console program with Ctrl-C,
# Ctrl-Break or closing its window); the progress line on a pseudo-terminal
# (a console on Windows); ulimit -f; TMPDIR (Windows keeps temporary files
# where TMP and TEMP say, which Wine sets from its prefix); a path through a
# file (Windows says "not found" where Linux says "Not a directory");
# --port auto, which scans the prefix's ports rather than the test's links;
# a full disk behind standard output redirected by a Linux shell (Wine's
# handle for such a descriptor refuses SetEndOfFile, so the cut row stays
# and is named; cmd.exe redirects to a file handle, and -o is tested).
# The pulled cable runs here too: the box pulls it when the test has seen
# the first row, however long orphy.exe took to start, and Wine's COM12
# fails as the pseudo-terminal goes and opens again once it is back. So do
# the recordings at the measured shortest interval: like the native ones,
# they keep every tick only while the machine gives the box and orphy the
# processor on time (at a load of 8 on 2 cores both skip one now and then).
if(NOT ORPHY_BOX OR NOT ORPHY_WINE)
  message(STATUS "orphy.exe's end-to-end cases need ORPHY_BOX (the native build's orphy-box) and wine64")
  return()
endif()
get_filename_component(_orphy_native_bin ${ORPHY_BOX} DIRECTORY)
set(_orphy_wine_filter
  "-*Sigterm:RecordRows.ShowAProgressLineOnATerminal:*Ulimit*:RecordDisk.AFileThatCanGrowNoFurther*:RecordOutput.ACopyForThePlotThatFails*:*UnwritableOutput:*UnwritablePlot:*PortAuto*:*TmpfsStdout*:*TmpfsAppended*")
add_test(NAME orphy_command_tests_wine COMMAND ${_orphy_native_bin}/orphy_command_tests)
set_tests_properties(orphy_command_tests_wine PROPERTIES
  ENVIRONMENT "ORPHY_WINE=${ORPHY_WINE};ORPHY_WINE_PROGRAM=$<TARGET_FILE:orphy>;ORPHY_WINE_PORTS=${CMAKE_BINARY_DIR}/ports;WINEPREFIX=${ORPHY_WINEPREFIX};WINEDEBUG=-all;GTEST_OUTPUT=xml:${ORPHY_TEST_RESULTS}/orphy_command_tests_wine.xml;GTEST_FILTER=${_orphy_wine_filter}"
  FIXTURES_REQUIRED orphy_wine_prefix
  RESOURCE_LOCK orphy_wine_port12
  RUN_SERIAL ON
  TIMEOUT 900)
