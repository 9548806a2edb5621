# What `cmake --install` puts where, for a desktop system that follows the
# freedesktop.org layout (applications, MIME types, icons, AppStream, man).
include(GNUInstallDirs)

install(TARGETS tzoEditor tzocrypt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(TZO_RES_DIR ${PROJECT_SOURCE_DIR}/res)
install(FILES ${TZO_RES_DIR}/tzoEditor.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
