# Run at install time (install(SCRIPT)): writes the menu entry and its launcher with the installed
# paths, which are known only then, since the prefix may be given to cmake --install. Expects
# VELORIN_SOURCE_DIR, VELORIN_BINARY_DIR, VELORIN_BINDIR and VELORIN_LAUNCHER_DIR.
set(panel "${CMAKE_INSTALL_PREFIX}/${VELORIN_BINDIR}/velorin-panel")
set(launcher "${CMAKE_INSTALL_PREFIX}/${VELORIN_LAUNCHER_DIR}/velorin-panel-launch")
foreach(control "\n" "\r" "\t")
    string(FIND "${launcher}" "${control}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "A menu entry cannot name a program whose path holds a line break or "
                            "a tab: ${launcher}")
    endif()
endforeach()

# Exec= takes the launcher as one argument in double quotes, inside which \, ", ` and $ take a
# backslash; the key's own escaping then doubles every backslash, and % is written %% (the
# freedesktop.org rules for desktop entries, "The Exec key").
string(REPLACE "\\" "\\\\" exec "${launcher}")
string(REPLACE "\"" "\\\"" exec "${exec}")
string(REPLACE "`" "\\`" exec "${exec}")
string(REPLACE "$" "\\$" exec "${exec}")
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
set(VELORIN_LAUNCHER_EXEC "\"${exec}\"")

# The launcher, a shell script, names the panel in single quotes, where only ' needs care.
string(REPLACE "'" "'\\''" VELORIN_PANEL_QUOTED "${panel}")
set(VELORIN_PANEL_QUOTED "'${VELORIN_PANEL_QUOTED}'")

configure_file("${VELORIN_SOURCE_DIR}/resources/velorin-panel-launch.in"
    "${VELORIN_BINARY_DIR}/install/velorin-panel-launch" @ONLY)
configure_file("${VELORIN_SOURCE_DIR}/resources/velorin-panel.desktop"
    "${VELORIN_BINARY_DIR}/install/velorin-panel.desktop" @ONLY)
