# orphy_add_program(N): the program for serial port N, sondrel_orphyN.
# The shared code is compiled once into libraries; only the build identity
# (port number and texts) is compiled per program.

function(orphy_add_program port)
  set(target sondrel_orphy${port})
  if(port EQUAL 1)
    set(detail "DLL pour Orphy GTS en Com1:, par Ostrevan, le 20 oct 2004")
  else()
    set(detail "DLL pour Orphy GTS en Com${port}:, par Ostrevan, le 15 janvier 2008")
  endif()
  add_executable(${target} ${CMAKE_SOURCE_DIR}/cli/main.cpp ${CMAKE_SOURCE_DIR}/exports/build_identity.cpp)
  target_compile_definitions(${target} PRIVATE
    ORPHY_PORT_NUMBER=${port}
    ORPHY_PORT_NAME="Com${port}:"
    ORPHY_TITRE="Orphy GTS, Com${port}:"
    ORPHY_DETAIL="${detail}")
  target_link_libraries(${target} PRIVATE orphy_cli orphy_exports orphy_device orphy_serial)
  if(WIN32)
    orphy_add_win32_exports(${target} ${port})
  elseif(ORPHY_STATIC_PROGRAMS AND NOT ORPHY_SANITIZE AND NOT ORPHY_FUZZ)
    # Each run is a whole process around one short exchange: linked
    # statically, the dynamic loader's relocations no longer cost about as
    # much processor time as the exchange itself (bench/run shows both).
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()
