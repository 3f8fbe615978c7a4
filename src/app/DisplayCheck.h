#pragma once

#include <QByteArray>
#include <QString>

// Turns a window system that cannot be reached at start-up into one plain line on stderr and the
// exit code kExitCode, instead of Qt's abort. From construction until Passed(), Qt's messages are
// held back; its fatal one (no platform could be started) ends the program with the line, before
// anything was written.
class DisplayCheck {
public:
    static constexpr int kExitCode = 1;

    // argv as the application object will get it, to know the platform asked for.
    DisplayCheck(int argc, const char* const* argv);
    // As Passed().
    ~DisplayCheck();
    DisplayCheck(const DisplayCheck&) = delete;
    DisplayCheck& operator=(const DisplayCheck&) = delete;

    // The application object exists: the messages held are shown after all, and Qt's message
    // handling is as before.
    void Passed();

    // The line that says what is missing and what to do: platform is the Qt platform asked for
    // ("" for the default), display the DISPLAY variable (empty when unset).
    static QString Explain(const QString& platform, const QByteArray& display);
};
