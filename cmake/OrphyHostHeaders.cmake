# A header-only library of the host (Debian's /usr/include/FOLDER) offered to
# the cross compiler as an INTERFACE target named ALIAS: its package would put
# the whole of the host's /usr/include on the cross compiler's path, so only
# its own folder is offered, through a link in the build tree.
function(orphy_host_headers target alias folder)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target})
  file(MAKE_DIRECTORY ${dir})
  file(CREATE_LINK /usr/include/${folder} ${dir}/${folder} SYMBOLIC)
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${dir})
  add_library(${alias} ALIAS ${target})
endfunction()
