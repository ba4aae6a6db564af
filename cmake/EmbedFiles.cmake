# nelvar_embed_files(TARGET HEADER NAME=FILE...): HEADER, a header generated
# into the build tree (include it as "HEADER", a folder and a name), holds
# each FILE's text as `inline constexpr char NAME[]`. It is remade when a
# file changes, so that scripts, styles and sample data keep living in files
# of their own (formatted and linted as what they are) and still ship inside
# the program.
set(NELVAR_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_files_script.cmake)
function(nelvar_embed_files target header)
  set(output ${PROJECT_BINARY_DIR}/embedded/${header})
  set(arguments "")
  set(files "")
  foreach(item IN LISTS ARGN)
    if(NOT item MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=(.+)$")
      message(FATAL_ERROR "nelvar_embed_files: ${item} is not NAME=FILE")
    endif()
    list(APPEND arguments ${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
    list(APPEND files ${CMAKE_MATCH_2})
  endforeach()
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -P ${NELVAR_EMBED_SCRIPT} ${arguments}
    DEPENDS ${files} ${NELVAR_EMBED_SCRIPT}
    COMMENT "Embedding ${header}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  target_include_directories(${target} PRIVATE ${PROJECT_BINARY_DIR}/embedded)
endfunction()
