# nelvar_add_test(NAME SOURCES... LIBRARIES... [PROGRAMS target...]): one
# GoogleTest program of the suite, its tests discovered by CTest. PROGRAMS
# are built first, as the tests run them. Under the sanitizers, faketime
# preloads its library ahead of the sanitizer runtime, which is harmless here.
function(nelvar_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES;PROGRAMS;DEFINITIONS")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE nelvar_test_support ${arg_LIBRARIES})
  target_compile_definitions(${name} PRIVATE
    NELVAR_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data" ${arg_DEFINITIONS})
  if(arg_PROGRAMS)
    add_dependencies(${name} ${arg_PROGRAMS})
  endif()
  set(environment "")
  if(NELVAR_SANITIZE)
    set(environment ENVIRONMENT "ASAN_OPTIONS=verify_asan_link_order=0")
  endif()
  gtest_discover_tests(${name} PROPERTIES ${environment})
endfunction()
