# The test "widget_free_check": configures and builds the throw-away project in this folder and
# checks each outcome. Expects VELORIN_SOURCE_DIR, CHECK_SOURCE_DIR, CHECK_BINARY_DIR and
# CHECK_GENERATOR.

# Runs a command; fails the check unless it fails (or succeeds) as expected and, when a pattern
# is given, says it.
function(expect outcome pattern)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
    string(REPLACE ";" " " command "${ARGN}")
    if(outcome STREQUAL "succeeds" AND NOT code EQUAL 0)
        message(FATAL_ERROR "expected to succeed: ${command}\n${out}")
    elseif(outcome STREQUAL "fails" AND code EQUAL 0)
        message(FATAL_ERROR "expected to fail: ${command}\n${out}")
    endif()
    if(pattern AND NOT out MATCHES "${pattern}")
        message(FATAL_ERROR "expected \"${pattern}\" from: ${command}\n${out}")
    endif()
    message(STATUS "as expected (${outcome}): ${command}")
endfunction()

set(configure ${CMAKE_COMMAND} -S ${CHECK_SOURCE_DIR} -G ${CHECK_GENERATOR}
    -DVELORIN_SOURCE_DIR=${VELORIN_SOURCE_DIR})

# A library that reaches Qt6::Widgets through another target is refused, with the chain.
file(REMOVE_RECURSE ${CHECK_BINARY_DIR}/reach)
expect(fails "core_like must stay free of widgets, but it links[ \n]+Qt6::Widgets:[ \n]+core_like[ \n]+->[ \n]+window_part[ \n]+->[ \n]+Qt6::Widgets"
    ${configure} -B ${CHECK_BINARY_DIR}/reach -DREACH=ON)

set(build ${CMAKE_COMMAND} --build ${CHECK_BINARY_DIR}/build --target)
expect(succeeds "" ${configure} -B ${CHECK_BINARY_DIR}/build)
# What is widget-free builds under the rules, and the window beside it is not held to them.
expect(succeeds "" ${build} core_plain window_with_widgets)
# A widget header in a core library stops its compile, with the header named.
expect(fails "<QtWidgets/QLabel> in a widget-free target"
    ${build} core_with_widget_header)
# A widget used without its header: the program that links the library whole does not link.
expect(fails "undefined reference to [`']QApplication::beep\\(\\)"
    ${build} program_of_the_layer)
