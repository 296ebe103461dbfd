# Packages made by CPack from the installed layout: a .deb on Debian, an installer on
# Windows (NSIS; the folder must first hold Qt's runtime, see the README).
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VENDOR "Orvane")
set(CPACK_PACKAGE_CONTACT "Orvane developers <dev@orvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client for the Orvane VPN service")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY Orvane)
set(CPACK_STRIP_FILES ON)

# Debian: the libraries' packages come from dpkg-shlibdeps; the QML modules, the
# platform plugins and the SVG reader are loaded at run time, so they are named here.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, \
qml6-module-qtquick-shapes, qml6-module-qtquick-window, qml6-module-qtquick-layouts, \
qml6-module-qtqml-workerscript, qml6-module-qt5compat-graphicaleffects, qt6-qpa-plugins, qt6-wayland, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager, fonts-wqy-microhei, qt6-translations-l10n")
# The summary above is the first line; this is the paragraph below it.
set(CPACK_PACKAGE_DESCRIPTION "Connects this computer to the Orvane network with one button: sign in or use an
anonymous device account, pick a region or the automatic choice, and connect.
Shows the connection state, live rates and per-region delays, and lives on in
the system tray.")

# Windows installer (NSIS): a start-menu entry and an uninstaller; the program, its
# core library and Qt's runtime are installed side by side in one folder.
set(CPACK_NSIS_DISPLAY_NAME Orvane)
set(CPACK_NSIS_PACKAGE_NAME Orvane)
set(CPACK_NSIS_INSTALLED_ICON_NAME orvane.exe)
set(CPACK_NSIS_MUI_ICON ${CMAKE_SOURCE_DIR}/assets/images/icon.ico)
set(CPACK_NSIS_MUI_UNIICON ${CMAKE_SOURCE_DIR}/assets/images/icon.ico)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_PACKAGE_EXECUTABLES orvane Orvane)
set(CPACK_CREATE_DESKTOP_LINKS orvane)
# The program lives on in the tray: ask it to quit before files are replaced.
set(CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "nsExec::Exec 'taskkill /IM orvane.exe /F'")

if(WIN32)
    set(CPACK_GENERATOR NSIS)
else()
    set(CPACK_GENERATOR DEB)
endif()
include(CPack)
