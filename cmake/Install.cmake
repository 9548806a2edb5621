# What `cmake --install` puts where, for a desktop system that follows the
# freedesktop.org layout (applications, MIME types, icons, AppStream, man).
include(GNUInstallDirs)

install(TARGETS tzoEditor tzocrypt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(TZO_RES_DIR ${PROJECT_SOURCE_DIR}/res)
set(TZO_ICON_DIR ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable)

install(FILES ${TZO_RES_DIR}/tzoEditor.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TZO_RES_DIR}/mime/tzoeditor.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${TZO_RES_DIR}/org.tzoeditor.tzoeditor.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${TZO_RES_DIR}/icons/application-x-tzo.svg
        DESTINATION ${TZO_ICON_DIR}/mimetypes)
if(EXISTS ${TZO_RES_DIR}/icons/tzoeditor.svg)
    install(FILES ${TZO_RES_DIR}/icons/tzoeditor.svg DESTINATION ${TZO_ICON_DIR}/apps)
endif()
install(FILES ${TZO_RES_DIR}/completion/tzocrypt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The manual pages carry the version of this build.
foreach(page tzoEditor.1 tzocrypt.1)
    configure_file(${TZO_RES_DIR}/man/${page} ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

include(cmake/Package.cmake)
