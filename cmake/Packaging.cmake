# Install rules and packages. The two nelvar programs share one name in the
# build tree (dense/nelvar, sparse/nelvar); installed side by side they are
# bin/nelvar-dense and bin/nelvar-sparse.
include(GNUInstallDirs)

foreach(name IN ITEMS dense sparse)
  set(installed ${CMAKE_INSTALL_BINDIR}/nelvar-${name}${CMAKE_EXECUTABLE_SUFFIX})
  install(PROGRAMS $<TARGET_FILE:nelvar_${name}>
    DESTINATION ${CMAKE_INSTALL_BINDIR}
    RENAME nelvar-${name}${CMAKE_EXECUTABLE_SUFFIX})
  # Renamed programs are files to CMake, which strips only targets on
  # `cmake --install --strip` and in packages.
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${installed}\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")
endforeach()
# The tools keep their own names.
install(TARGETS nelvar_view nelvar_scan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The pictures the README shows, where its links (docs/...) find them.
install(DIRECTORY docs DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "the Nelvar authors")
set(CPACK_PACKAGE_CONTACT "the Nelvar authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  # A zip to unpack anywhere: bin/ with the programs, share/doc/nelvar/.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-${CMAKE_SYSTEM_PROCESSOR})
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
