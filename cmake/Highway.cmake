# Google Highway (Debian: libhwy-dev). nelvar_hwy_headers: its headers
# alone, which compile the kernel for the static target with no library
# (nelvar, the cross builds, the playground). nelvar_hwy: those headers and,
# where Highway's library is built for this platform, the library, which
# dynamic dispatch needs; NELVAR_HWY_DISPATCH says which.
#
# A foreign compiler (a cross build, em++) takes the host's headers from
# NELVAR_HWY_ONLY_DIR, a folder of the build that holds only hwy/, so that
# it sees none of the host's other headers.
add_library(nelvar_hwy_headers INTERFACE)
add_library(nelvar_hwy INTERFACE)
target_link_libraries(nelvar_hwy INTERFACE nelvar_hwy_headers)

find_path(NELVAR_HWY_INCLUDE_DIR hwy/highway.h NO_CMAKE_FIND_ROOT_PATH
  DOC "The folder that holds Highway's headers, hwy/")
if(NOT NELVAR_HWY_INCLUDE_DIR)
  message(FATAL_ERROR "Highway's headers not found: install libhwy-dev "
    "(./install-packages build), or set NELVAR_HWY_INCLUDE_DIR to the folder holding hwy/")
endif()

set(NELVAR_HWY_ONLY_DIR ${PROJECT_BINARY_DIR}/highway-headers)
file(COPY ${NELVAR_HWY_INCLUDE_DIR}/hwy DESTINATION ${NELVAR_HWY_ONLY_DIR})
if(CMAKE_CROSSCOMPILING)
  target_include_directories(nelvar_hwy_headers SYSTEM INTERFACE ${NELVAR_HWY_ONLY_DIR})
  set(NELVAR_HWY_DISPATCH OFF)
else()
  target_include_directories(nelvar_hwy_headers SYSTEM INTERFACE ${NELVAR_HWY_INCLUDE_DIR})
  find_library(NELVAR_HWY_LIBRARY hwy)
  if(NELVAR_HWY_LIBRARY)
    target_link_libraries(nelvar_hwy INTERFACE ${NELVAR_HWY_LIBRARY})
    set(NELVAR_HWY_DISPATCH ON)
  else()
    message(STATUS "Highway's library not found: the tools run the baseline engine only")
    set(NELVAR_HWY_DISPATCH OFF)
  endif()
endif()
# NELVAR_ENGINE_BASELINE_ONLY builds nelvar and the tools with the static target alone,
# as a processor without any vector extension runs them.
if(NELVAR_ENGINE_BASELINE_ONLY)
  set(NELVAR_HWY_DISPATCH OFF)
endif()
target_compile_definitions(nelvar_hwy INTERFACE NELVAR_HWY_DISPATCH=$<BOOL:${NELVAR_HWY_DISPATCH}>)
