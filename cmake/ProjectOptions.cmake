# Compiler settings that every target of the project links, as one interface target.
add_library(nelvar_project_options INTERFACE)
target_compile_features(nelvar_project_options INTERFACE cxx_std_17)
# One include root: every include names its folder ("model/lattice.h").
target_include_directories(nelvar_project_options INTERFACE ${PROJECT_SOURCE_DIR}/src)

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

# 32-bit glibc targets default to a 32-bit time_t, whose clock read fails
# after January 2038; with 64-bit time the seed stays the clock second
# reduced to 32 bits. glibc allows _TIME_BITS only with _FILE_OFFSET_BITS.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  target_compile_definitions(nelvar_project_options INTERFACE _FILE_OFFSET_BITS=64 _TIME_BITS=64)
endif()

# A Windows program in one .exe: the C++ runtime and winpthread linked in.
if(MINGW)
  target_link_options(nelvar_project_options INTERFACE -static)
endif()
