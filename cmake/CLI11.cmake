# CLI11 for the tools' options, as the imported target CLI11::CLI11.
# CLI11 is header-only: the host's headers serve every target. A cross
# build's find root hides them, and the host's include folder cannot be added
# whole, as its C library headers would shadow the target's; so then only
# CLI11's own folder is copied into the build tree.
find_package(CLI11 CONFIG QUIET)
if(NOT CLI11_FOUND)
  find_path(NELVAR_CLI11_INCLUDE_DIR CLI/CLI.hpp NO_CMAKE_FIND_ROOT_PATH)
  if(NOT NELVAR_CLI11_INCLUDE_DIR)
    message(FATAL_ERROR "nelvar-view and nelvar-scan need CLI11 (libcli11-dev)")
  endif()
  file(COPY ${NELVAR_CLI11_INCLUDE_DIR}/CLI DESTINATION ${PROJECT_BINARY_DIR}/cli11/include)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${PROJECT_BINARY_DIR}/cli11/include)
endif()
