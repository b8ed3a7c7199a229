# The Linux program installed as a desktop tool (program, manual page,
# desktop entry, README and license), and its Debian package
# leafpress_VERSION_amd64.deb.

# The manual page is made from --help and --version, so it cannot drift from
# the program (its examples too); packaging/leafpress.h2m adds what --help
# does not say.
find_program(LEAFPRESS_HELP2MAN help2man REQUIRED)
set(LEAFPRESS_MAN_PAGE ${CMAKE_BINARY_DIR}/packaging/leafpress.1)
add_custom_command(OUTPUT ${LEAFPRESS_MAN_PAGE}
  COMMAND ${LEAFPRESS_HELP2MAN} --no-info --section=1
          --include=${LEAFPRESS_PACKAGING_DIR}/leafpress.h2m
          --output=${LEAFPRESS_MAN_PAGE} $<TARGET_FILE:leafpress>
  DEPENDS leafpress ${LEAFPRESS_PACKAGING_DIR}/leafpress.h2m
  COMMENT "Making the manual page from leafpress --help"
  VERBATIM)
add_custom_target(leafpress_man ALL DEPENDS ${LEAFPRESS_MAN_PAGE})

install(TARGETS leafpress RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${LEAFPRESS_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${LEAFPRESS_PACKAGING_DIR}/leafpress.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# What Debian asks of a package beyond that: a copyright file, a changelog,
# both compressed where Debian compresses. Done by the install step only when
# cpack makes the package, so a plain `cmake --install` stays plain.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Leafpress authors <leafpress@example.org>")
string(TIMESTAMP LEAFPRESS_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)  # honours SOURCE_DATE_EPOCH
configure_file(${LEAFPRESS_PACKAGING_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/DebianLayout.cmake.in ${CMAKE_BINARY_DIR}/packaging/DebianLayout.cmake @ONLY)
install(SCRIPT ${CMAKE_BINARY_DIR}/packaging/DebianLayout.cmake)
set(CPACK_CUSTOM_INSTALL_VARIABLES LEAFPRESS_DEBIAN_PACKAGE=ON)

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: what dpkg-shlibdeps finds the program linked against (the C and
# C++ run-time libraries; Boost is used as headers only).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The browser is opened with xdg-open; a file is asked for with zenity or
# kdialog in a graphical session. Without them the program still serves.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zenity | kdialog")
set(CPACK_PACKAGE_DESCRIPTION
  "Leafpress serves a folder of local files, HTML pages above all, on
127.0.0.1 and opens it in the web browser: each file is answered with its
bytes and content type, every other request with an index page of the
folder. It listens on loopback only and keeps every request inside the
served folder. Its desktop entry offers to open HTML files and folders with
Leafpress.")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
