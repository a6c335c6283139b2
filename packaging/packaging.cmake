# What `cmake --install` puts where, and the Debian package CPack builds from it.
include(GNUInstallDirs)

# Installing or packaging needs only the program, not the tests and benchmarks.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

# Debian wants manual pages and changelogs compressed, without a time stamp in the gzip header.
find_program(DIDAH_GZIP gzip REQUIRED)
foreach(doc IN ITEMS didah.1 changelog)
  if(doc STREQUAL "didah.1")
    set(doc_src ${CMAKE_SOURCE_DIR}/docs/didah.1)
  else()
    set(doc_src ${CMAKE_SOURCE_DIR}/packaging/${doc})
  endif()
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${doc}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND ${DIDAH_GZIP} -9nc ${doc_src} > ${CMAKE_BINARY_DIR}/packaging/${doc}.gz
    DEPENDS ${doc_src} VERBATIM)
  list(APPEND DIDAH_COMPRESSED_DOCS ${CMAKE_BINARY_DIR}/packaging/${doc}.gz)
endforeach()
add_custom_target(didah_docs ALL DEPENDS ${DIDAH_COMPRESSED_DOCS})
add_dependencies(didah didah_docs)

set(DIDAH_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/didah)
install(TARGETS didah RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/packaging/didah.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/didah.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/didah.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES README.md packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${DIDAH_DOC_DIR})
install(FILES docs/window-reception.png DESTINATION ${DIDAH_DOC_DIR}/docs)
install(FILES examples/DIDAH.CFG examples/DIDAH.BCN DESTINATION ${DIDAH_DOC_DIR}/examples)

set(DIDAH_MAINTAINER "DIDAH for Linux maintainers <didah-maintainers@example.org>"
    CACHE STRING "Maintainer named in the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME didah)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${DIDAH_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Morse code (CW) station: receive, decode, key and record Morse")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"DIDAH decodes Morse received from a radio, keys a transmitter from the
keyboard, from predefined lines and from text files, answers calls and sends
beacons on its own, and records what it heard for later analysis. It is the
DOS station program DIDAH 2.0 on a Linux PC: the same screens, keys, files
and timing, with the radio reached through the PC's serial and parallel
ports, and a scripted mode for tests and unattended stations.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
# The libraries come from what the program links; the code page 437 fonts are read at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "console-setup-linux")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
