# Installed layout. The program looks for the core library beside its own file, so both
# live in a private folder and the command on the search path is a link to the program
# (the program reads its real location through the link).
#
#   bin/orvane -> ../libexec/orvane/orvane
#   libexec/orvane/orvane, libexec/orvane/libcore.so
#   share/applications/com.orvane.Orvane.desktop
#   share/icons/hicolor/{scalable,256x256}/apps/com.orvane.Orvane.{svg,png}
#   share/metainfo/com.orvane.Orvane.metainfo.xml
#
# The pictures and configuration templates are compiled into the program.
include(GNUInstallDirs)

set(ORVANE_APP_ID com.orvane.Orvane)
set(ORVANE_PRIVATE_DIR ${CMAKE_INSTALL_LIBEXECDIR}/orvane)

if(WIN32)
    # Windows: the program, its core and Qt's runtime side by side in one folder.
    install(TARGETS orvane RUNTIME DESTINATION .)
    install(CODE "message(STATUS \"Windows: run windeployqt on the installed orvane.exe and add libcore.dll beside it\")")
else()
    # Every library the program and the core use is a system library: no search path.
    set_target_properties(orvane PROPERTIES INSTALL_RPATH "")
    install(TARGETS orvane RUNTIME DESTINATION ${ORVANE_PRIVATE_DIR})
    if(TARGET devcore)
        set_target_properties(devcore PROPERTIES INSTALL_RPATH "")
        install(TARGETS devcore LIBRARY DESTINATION ${ORVANE_PRIVATE_DIR})
    endif()
    # A relative link, made under DESTDIR when one is set, so packages carry it as is.
    file(RELATIVE_PATH _link_target /${CMAKE_INSTALL_BINDIR} /${ORVANE_PRIVATE_DIR}/orvane)
    install(CODE "
        set(_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        file(MAKE_DIRECTORY \"\${_bin}\")
        file(CREATE_LINK \"${_link_target}\" \"\${_bin}/orvane\" SYMBOLIC)
        message(STATUS \"Installing: \${_bin}/orvane -> ${_link_target}\")")

    install(FILES ${CMAKE_SOURCE_DIR}/packaging/linux/${ORVANE_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${CMAKE_SOURCE_DIR}/assets/images/icon.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${ORVANE_APP_ID}.svg)
    install(FILES ${CMAKE_SOURCE_DIR}/assets/images/icon.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME ${ORVANE_APP_ID}.png)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/linux/${ORVANE_APP_ID}.metainfo.xml
                   ${CMAKE_BINARY_DIR}/packaging/${ORVANE_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/${ORVANE_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Packaging.cmake)
