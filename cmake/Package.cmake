# `cmake --build build --target package` makes a Debian package of what
# `cmake --install` installs. The libraries it needs come from the binaries
# (dpkg-shlibdeps); the rest is what the editor needs at run time and no
# binary names: a Japanese font, Qt's own translations, the platform plugins
# and the SVG image plugin for the icons. The Wayland plugin is recommended
# rather than required: an X11 desktop runs without it, but a Wayland session
# without XWayland shows no window unless it is there.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tzoeditor)
set(CPACK_PACKAGE_VENDOR "tzoEditor developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Japanese text editor with encrypted documents")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "A text editor with a Japanese user interface whose texts can be stored encrypted\n"
    "with Camellia-256, AES-256 or both in turn, a batch encryptor for whole files with\n"
    "a progress dialog, and the command-line tool tzocrypt for the same .tzo files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "tzoEditor developers <tzoeditor@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-noto-cjk, qt6-translations-l10n, qt6-qpa-plugins, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-wayland, shared-mime-info, desktop-file-utils, hicolor-icon-theme")
include(CPack)
