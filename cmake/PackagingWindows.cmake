# The Windows release archive: leafpress-VERSION-win64.zip holding one
# folder of that name with leafpress.exe, the README and the license, named
# .txt so that Windows opens them.
install(TARGETS leafpress RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . RENAME README.txt)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_SYSTEM_NAME win64)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})

# The Windows installer leafpress-VERSION-win64.msi beside the archive,
# built from the same files with wixl (msitools) out of
# packaging/leafpress.wxs: `cmake --build --preset windows --target msi`.
# wixl takes its sources by paths relative to where it runs.
find_program(LEAFPRESS_WIXL wixl)
if(LEAFPRESS_WIXL)
  set(LEAFPRESS_MSI leafpress-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}.msi)
  add_custom_command(OUTPUT ${LEAFPRESS_MSI}
    COMMAND ${CMAKE_COMMAND} -E rm -rf msi-files
    COMMAND ${CMAKE_COMMAND} --install . --prefix msi-files --strip
    COMMAND ${LEAFPRESS_WIXL} -a x64 -D Version=${PROJECT_VERSION} -D SourceDir=msi-files
            -o ${LEAFPRESS_MSI} ${LEAFPRESS_PACKAGING_DIR}/leafpress.wxs
    DEPENDS leafpress ${LEAFPRESS_PACKAGING_DIR}/leafpress.wxs
            ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    VERBATIM)
  add_custom_target(msi DEPENDS ${LEAFPRESS_MSI})
endif()
