# Compiler settings that every target of the project links, as one interface target.
add_library(nelvar_project_options INTERFACE)
target_compile_features(nelvar_project_options INTERFACE cxx_std_17)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(nelvar_project_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    $<$<BOOL:${NELVAR_WARNINGS_AS_ERRORS}>:-Werror>)
  if(NELVAR_SANITIZE)
    set(sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_compile_options(nelvar_project_options INTERFACE ${sanitizer_flags})
    target_link_options(nelvar_project_options INTERFACE ${sanitizer_flags})
  endif()
  if(NELVAR_SANITIZE_THREAD)
    set(sanitizer_flags -fsanitize=thread -fno-omit-frame-pointer)
    target_compile_options(nelvar_project_options INTERFACE ${sanitizer_flags})
    target_link_options(nelvar_project_options INTERFACE ${sanitizer_flags})
  endif()
endif()
