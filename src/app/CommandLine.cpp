/*
 * Reads the panel's own options from argv and supplies its help and version texts. Read and
 * Notifications each scan the arguments on their own, starting at argv[1] and stopping at "--".
 * Both pass over anything they do not know, such as Qt's options, so they can be called on the
 * same argv in either order.
 */
#include "CommandLine.h"

#include <cstring>

namespace CommandLine {

Request Read(int argc, const char* const* argv) {
    // With no recognised option the panel runs normally.
    Request request = Request::Run;
    for (int i = 1; i < argc; ++i) {
        // Arguments after "--" are not options: "-- --help" gives Run.
        if (std::strcmp(argv[i], "--") == 0)
            break;
        // Help wins wherever it stands: "--version -h" gives Help.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return Request::Help;
        // The scan goes on rather than returning here, so a later "--help" still wins: "--version
        // --help" gives Help.
        if (std::strcmp(argv[i], "--version") == 0)
            request = Request::Version;
    }
    return request;
}

bool Notifications(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        // Notifications are on unless this option comes before any "--".
        if (std::strcmp(argv[i], "--no-notifications") == 0)
            return false;
    }
    return true;
}

QString Version() {
    // VELORIN_VERSION must expand to a string literal for QStringLiteral to accept it.
    return QStringLiteral(VELORIN_VERSION);
}

QString Usage() {
    // The options listed here are the ones Read and Notifications recognise; the text must change
    // with them.
    return QStringLiteral(
        R"(Usage: velorin-panel [--no-notifications] [Qt options]
       velorin-panel --help | --version

A control panel, in Russian, for the Velorin relay board, sensor board and lighting
controller on one serial port. It starts with the port set-up dialog, then shows one
page per device and a settings page.

Files, in the folder the panel is started in:
  ./test.ini     the serial port and its line settings, stored when the set-up dialog closes
  ./options.ini  the devices' names and addresses, stored by the settings page's save button
Started from the desktop menu, that folder is $XDG_DATA_HOME/velorin-panel
(~/.local/share/velorin-panel).

Log: alarms, port events, refused saves and an end by a signal go to the system log:
  journalctl -t velorin-panel

Alarms: while the window is not in front, an alarm is also shown as a desktop notification
(critical, naming the sensor and the sensor board); alarms within a second update it with
their count. Clicking it brings the window back at the sensor page; it is withdrawn when the
panel ends. Without a notification service the panel says so once in the log.

Without the devices: velorin-devsim plays them on a pseudo-terminal and prints its path;
choose that path as the port (man velorin-devsim).

Options:
  --no-notifications  no desktop notifications for alarms
  -h, --help          this text
  --version           the version
Qt's own options work as in any Qt program, e.g. -style fusion, -platform offscreen,
-qwindowgeometry +100+100. Other arguments are ignored.

A display is needed (DISPLAY); where there is none, run the panel with xvfb-run.
Exit status: 0; 1 when no display could be opened.
)");
}

} // namespace CommandLine
