# cmake -DSOURCES=<file listing the logic sources, one per line> -P check_layering.cmake
# Fails, naming each file and line, when a logic source includes something of the
# layers above it (a header under src/ui/ or src/app/) or of Qt Quick, QML or Widgets.
file(STRINGS ${SOURCES} _sources)
set(_ui_header "(ui/|app/|Qt(Quick|Qml|QuickControls2|Widgets|Svg)/|QQuick|QQml|QJS(Engine|Value)|QApplication|QWidget|QSystemTrayIcon|QMenu|QMessageBox|qqml)")
set(_found "")
foreach(_source IN LISTS _sources)
    file(STRINGS ${_source} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(_line IN LISTS _includes)
        if(_line MATCHES "#[ \t]*include[ \t]*[<\"]${_ui_header}")
            string(APPEND _found "\n  ${_source}: ${_line}")
        endif()
    endforeach()
endforeach()
if(_found)
    message(FATAL_ERROR "the logic library includes headers of the layers above it:${_found}")
endif()
list(LENGTH _sources _count)
message(STATUS "layering: ${_count} logic sources, none includes a header of the layers above it")
