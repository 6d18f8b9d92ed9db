# Every third-party library, found here once, for the whole tree. The
# folders link the targets and never look for a library themselves:
#
#   nlohmann_json::nlohmann_json  header-only; the library's setup files,
#                                 the lab, the class, the tests
#   CLI11::CLI11                  header-only; the `orphy` command line
#   orphy_httplib                 cpp-httplib: Debian's shared build on Linux,
#                                 the single header of scripts/third-party on
#                                 Windows; the pages' server
#   PkgConfig::MOSQUITTO          libmosquitto, optional (ORPHY_MQTT):
#                                 `orphy record --publish`, `orphy class`
#   PkgConfig::LIBXML2            the tests that read the plot back
#   GTest, benchmark              the tests and the benchmarks
#
# Debian packages are named in scripts/debian-packages; a missing one stops
# the configure with the package to install.
include(${CMAKE_CURRENT_LIST_DIR}/OrphyHostHeaders.cmake)

function(orphy_missing what package)
  message(FATAL_ERROR "${what} not found: install the Debian package ${package} "
                      "(scripts/install-packages build installs the whole build's list)")
endfunction()

find_package(Threads REQUIRED)
find_package(PkgConfig QUIET)

# The command and its pages are built on Linux and on x86-64 Windows.
if(NOT WIN32 OR CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(ORPHY_BUILDS_COMMAND ON)
else()
  set(ORPHY_BUILDS_COMMAND OFF)
endif()

# nlohmann-json. Debian ships it for the host alone: a cross build is offered
# its folder only, never the host's whole /usr/include.
find_path(ORPHY_NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
if(NOT ORPHY_NLOHMANN_JSON_DIR)
  orphy_missing("nlohmann/json.hpp" nlohmann-json3-dev)
endif()
if(CMAKE_CROSSCOMPILING)
  orphy_host_headers(orphy_nlohmann_json nlohmann_json::nlohmann_json nlohmann)
else()
  find_package(nlohmann_json REQUIRED)
endif()

if(ORPHY_BUILDS_COMMAND)
  # CLI11, the same way.
  if(CMAKE_CROSSCOMPILING)
    if(NOT EXISTS /usr/include/CLI/CLI.hpp)
      orphy_missing("CLI/CLI.hpp" libcli11-dev)
    endif()
    orphy_host_headers(orphy_cli11 CLI11::CLI11 CLI)
  else()
    find_package(CLI11 QUIET)
    if(NOT CLI11_FOUND)
      orphy_missing("CLI11" libcli11-dev)
    endif()
  endif()

  # cpp-httplib. Debian's is a Linux shared library: orphy.exe compiles in
  # the single header of the same version, which scripts/third-party takes
  # from Debian's source package. Only its folder is offered.
  add_library(orphy_httplib INTERFACE)
  if(WIN32)
    set(ORPHY_HTTPLIB_DIR ${CMAKE_SOURCE_DIR}/build/third-party/cpp-httplib
        CACHE PATH "Folder of cpp-httplib's single httplib.h for the Windows build")
    if(NOT EXISTS ${ORPHY_HTTPLIB_DIR}/httplib.h)
      message(FATAL_ERROR "${ORPHY_HTTPLIB_DIR}/httplib.h is missing: run scripts/third-party")
    endif()
    target_include_directories(orphy_httplib SYSTEM INTERFACE ${ORPHY_HTTPLIB_DIR})
    target_link_libraries(orphy_httplib INTERFACE ws2_32)
  else()
    if(PKG_CONFIG_FOUND)
      pkg_check_modules(CPP_HTTPLIB QUIET IMPORTED_TARGET GLOBAL cpp-httplib)
    endif()
    if(NOT CPP_HTTPLIB_FOUND)
      orphy_missing("cpp-httplib" "libcpp-httplib-dev (and pkg-config)")
    endif()
    target_link_libraries(orphy_httplib INTERFACE PkgConfig::CPP_HTTPLIB)
  endif()
endif()

# libmosquitto: publishing and the class page. Optional on Linux, where a
# build without it makes everything else and says so; not built for Windows.
set(_orphy_mosquitto_found OFF)
if(ORPHY_BUILDS_COMMAND AND NOT WIN32 AND PKG_CONFIG_FOUND)
  pkg_check_modules(MOSQUITTO QUIET IMPORTED_TARGET GLOBAL libmosquitto)
  set(_orphy_mosquitto_found ${MOSQUITTO_FOUND})
endif()
option(ORPHY_MQTT "Build `orphy record --publish` and `orphy class` (need libmosquitto)" ${_orphy_mosquitto_found})
if(ORPHY_MQTT AND NOT _orphy_mosquitto_found)
  if(WIN32 OR NOT ORPHY_BUILDS_COMMAND)
    message(FATAL_ERROR "ORPHY_MQTT: publishing and the class page are not built for this system")
  endif()
  orphy_missing("libmosquitto" "libmosquitto-dev (and pkg-config)")
endif()
if(ORPHY_BUILDS_COMMAND AND NOT WIN32 AND NOT ORPHY_MQTT)
  if(_orphy_mosquitto_found)
    set(_orphy_why "ORPHY_MQTT is OFF")
  else()
    set(_orphy_why "no libmosquitto: install libmosquitto-dev")
  endif()
  message(STATUS "Left out of this build: `orphy record --publish`, `orphy class` and their tests (${_orphy_why})")
endif()

if(ORPHY_TESTS)
  if(WIN32)
    # Debian ships googletest as source: built with the cross compilers.
    if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
      orphy_missing("googletest's source" googletest)
    endif()
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  else()
    find_package(GTest QUIET)
    if(NOT GTest_FOUND)
      orphy_missing("GoogleTest" "libgtest-dev and libgmock-dev")
    endif()
  endif()
endif()

if((ORPHY_TESTS OR ORPHY_FUZZ) AND NOT WIN32)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(LIBXML2 QUIET IMPORTED_TARGET GLOBAL libxml-2.0)
  endif()
  if(NOT LIBXML2_FOUND)
    orphy_missing("libxml2" "libxml2-dev (and pkg-config)")
  endif()
endif()

if(ORPHY_BENCH AND NOT WIN32)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    orphy_missing("Google Benchmark" libbenchmark-dev)
  endif()
endif()
