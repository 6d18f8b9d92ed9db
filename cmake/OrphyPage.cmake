# orphy_embed_page(OUT_CPP FUNCTION WHAT ENTRIES...): a page's files, each
# "name|path", compiled into OUT_CPP (a source in the current binary folder)
# by EmbedFiles.cmake as the table FUNCTION returns, so the program serves
# the page with nothing beside it.
function(orphy_embed_page out_cpp function what)
  set(entries ${ARGN})
  set(files)
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 1 path)
    list(APPEND files ${path})
  endforeach()
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${function}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${output}" "-DENTRIES=${entries}" -DFUNCTION=${function}
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedFiles.cmake
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/EmbedFiles.cmake
    COMMENT "Embedding ${what}"
    VERBATIM)
  set(${out_cpp} ${output} PARENT_SCOPE)
endfunction()
