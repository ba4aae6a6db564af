# One nelvar program per configuration, from the same sources; only the
# density and the trace switch differ. Sources by full path, for callers in
# other folders (the clock stand-in's programs).
function(nelvar_add_program target dir density trace)
  set(app ${PROJECT_SOURCE_DIR}/src/app)
  add_executable(${target} ${app}/main.cpp ${app}/globals.cpp)
  target_link_libraries(${target} PRIVATE nelvar_app)
  target_compile_definitions(${target} PRIVATE NELVAR_DENSITY=${density} NELVAR_TRACE_ENABLED=${trace})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME nelvar
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${dir})
endfunction()
