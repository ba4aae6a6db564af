# nelvar_add_test(NAME SOURCES... LIBRARIES... [PROGRAMS item...] [DEFINITIONS...]):
# one GoogleTest program of the suite, its tests discovered by CTest. Each
# PROGRAMS item is a target, or KEY=target: the target is built first, as the
# tests run it, and its path reaches the tests as NELVAR_KEY_PROGRAM, KEY
# being the target's name without "nelvar_" (nelvar_scan: NELVAR_SCAN_PROGRAM).
# Under the sanitizers, faketime preloads its library ahead of the sanitizer
# runtime, which is harmless here.
function(nelvar_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES;PROGRAMS;DEFINITIONS")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE nelvar_test_support ${arg_LIBRARIES})
  target_compile_definitions(${name} PRIVATE
    NELVAR_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data" ${arg_DEFINITIONS})
  foreach(item IN LISTS arg_PROGRAMS)
    if(item MATCHES "^([A-Z_]+)=(.+)$")
      set(key ${CMAKE_MATCH_1})
      set(program ${CMAKE_MATCH_2})
    else()
      set(program ${item})
      string(REGEX REPLACE "^nelvar_" "" key ${item})
      string(TOUPPER ${key} key)
    endif()
    add_dependencies(${name} ${program})
    target_compile_definitions(${name} PRIVATE NELVAR_${key}_PROGRAM="$<TARGET_FILE:${program}>")
  endforeach()
  set(environment "")
  if(NELVAR_SANITIZE)
    set(environment ENVIRONMENT "ASAN_OPTIONS=verify_asan_link_order=0")
  endif()
  gtest_discover_tests(${name} PROPERTIES ${environment})
endfunction()
