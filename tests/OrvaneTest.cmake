# Every test runs through this launcher, in a fresh HOME, XDG and runtime folder and
# without a D-Bus session: running the tests never touches a real installation.
set(ORVANE_TEST_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/run_isolated.sh)

# QtTest exits with 0 when functions were skipped; its totals line tells. A skipped
# function is a failed suite: every tool a suite needs is installed by scripts/install-deps.
set(ORVANE_QTEST_SKIPPED "Totals: [0-9]+ passed, [0-9]+ failed, [1-9][0-9]* skipped")

# orvane_add_test(NAME name SOURCES a.cpp ... [LIBS ...] [LABELS ...] [RESOURCE_LOCK lock]
#                 [ARGS ...] [UI | WITHOUT_CLIENT])
# Builds one QtTest executable against the logic library (with UI: the UI library and
# its QML module; with WITHOUT_CLIENT, for suites of the development tools, neither)
# and registers it with CTest.
function(orvane_add_test)
    cmake_parse_arguments(T "WITHOUT_CLIENT;UI" "NAME;RESOURCE_LOCK" "SOURCES;LIBS;LABELS;ARGS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    if(T_WITHOUT_CLIENT)
        target_link_libraries(${T_NAME} PRIVATE Qt6::Core Qt6::Network Qt6::Test ${T_LIBS})
    elseif(T_UI)
        target_link_libraries(${T_NAME} PRIVATE orvane_app orvane_uiplugin orvane_test_support ${T_LIBS})
    else()
        target_link_libraries(${T_NAME} PRIVATE orvane_test_support ${T_LIBS})
    endif()
    add_test(NAME ${T_NAME} COMMAND ${ORVANE_TEST_LAUNCHER} $<TARGET_FILE:${T_NAME}> ${T_ARGS})
    set_tests_properties(${T_NAME} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR};ORVANE_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
        FAIL_REGULAR_EXPRESSION "${ORVANE_QTEST_SKIPPED}"
        TIMEOUT 300)
    if(T_LABELS)
        set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
    endif()
    if(T_UI)
        # Views render through the real window system (Xvfb and Mesa's OpenGL under
        # scripts/test): the offscreen platform has no shader effects.
        set_property(TEST ${T_NAME} APPEND PROPERTY ENVIRONMENT "QT_QPA_PLATFORM=xcb")
    endif()
    if(T_RESOURCE_LOCK)
        set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK ${T_RESOURCE_LOCK})
    endif()
endfunction()

