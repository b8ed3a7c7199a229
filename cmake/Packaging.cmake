# Install rules and packages: a Debian package of the Linux program (with its
# manual page and desktop entry) and a zip archive of the Windows program.
# Every version shown comes from project(VERSION) in CMakeLists.txt.
include(GNUInstallDirs)

set(LEAFPRESS_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(CPACK_PACKAGE_NAME leafpress)
set(CPACK_PACKAGE_VENDOR "The Leafpress authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "look through a folder of local files in the web browser")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  include(cmake/PackagingWindows.cmake)
else()
  include(cmake/PackagingDebian.cmake)
endif()

include(CPack)
