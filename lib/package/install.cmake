# What `cmake --install` puts in place for host programs: the library, its
# header, orphy.pc for pkg-config and the CMake package (find_package(orphy)
# gives orphy::orphy). Both description files find the rest relative to
# themselves, so an installed tree may move (cmake --install --prefix DIR).
include(CMakePackageConfigHelpers)

set(ORPHY_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/orphy)

install(TARGETS liborphy EXPORT orphyTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/orphy/orphy.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orphy)
if(WIN32)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/orphy.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

install(EXPORT orphyTargets NAMESPACE orphy:: DESTINATION ${ORPHY_CMAKE_PACKAGE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/orphyConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/orphyConfig.cmake
  INSTALL_DESTINATION ${ORPHY_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/orphyConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/orphyConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/orphyConfigVersion.cmake
  DESTINATION ${ORPHY_CMAKE_PACKAGE_DIR})

# pkg-config: the prefix is found from the .pc file's own folder.
file(RELATIVE_PATH ORPHY_PC_PREFIX_FROM_PCFILEDIR
  /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
configure_file(${CMAKE_CURRENT_LIST_DIR}/orphy.pc.in ${CMAKE_CURRENT_BINARY_DIR}/orphy.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/orphy.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
