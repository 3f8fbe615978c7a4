// The program's entry: the command line's --help and --version, then module state, application,
// the application's parts, the main window and its start-up, then the message loop. Qt's own
// options reach Qt; besides them only --no-notifications is read. The exit code is 0, or 1 when no
// display can be opened.
#include "AlarmNotice.h"
#include "Application.h"
#include "CommandLine.h"
#include "DisplayCheck.h"
#include "EventLog.h"
#include "ModuleState.h"
#include "PanelAssembly.h"
#include "Unit1.h"
#include "platform/system/LogWriter.h"
#include "platform/system/SyslogSink.h"
#include "platform/system/SystemLog.h"
#include "platform/system/TerminationSignals.h"
#include "platform/widgets/ComSetupDialog.h"
#include "platform/widgets/ErrorBox.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>

#include <memory>

namespace {

// SIGTERM, SIGINT or SIGHUP ends the program as the close box does: the windows close (the
// lighting timer stops with the main window), the loop ends, and the end of the application's
// parts closes the port, which removes its lock. Nothing is saved.
void endOnSignal(int signalNumber, bool loopRunning, PanelAssembly& panel) {
    // The alarms and port events still being summed come before the last line.
    panel.Alarms.EndPeriod();
    panel.PortEvents.EndPeriod();
    EventLog::EndedBySignal(signalNumber);
    if (loopRunning) {
        QApplication::closeAllWindows();
        TApplication::exit(0);
        return;
    }
    // Still starting: only the set-up dialog or an error box can be waiting, and going on would
    // store the port settings and open the port. Leave here instead, with the port closed if it
    // is already open, so that no lock stays behind.
    panel.Session.Close();
    SystemLog::Flush(LogWriter::kExitWaitMs);
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv) {
    switch (CommandLine::Read(argc, argv)) {
    case CommandLine::Request::Help:
        std::fputs(qPrintable(CommandLine::Usage()), stdout);
        return 0;
    case CommandLine::Request::Version:
        std::printf("velorin-panel %s\n", qPrintable(CommandLine::Version()));
        return 0;
    case CommandLine::Request::Run:
        break;
    }
    // A signal during the start waits for its handling below instead of killing the program.
    TerminationSignals::HoldUntilHandled();

    // The port list for the set-up dialog is gathered while the window is being built.
    TComSetupFrm::prefetchSystemPorts();
    ModuleState state;

    DisplayCheck display(argc, argv);
    TApplication app(argc, argv);
    display.Passed();
    // Read while the set-up dialog is open; what the file holds when it is loaded still counts.
    state.Options.Prefetch();
    SystemLog::SetSink(std::make_shared<SyslogSink>());
    EventLog::Started(CommandLine::Version(), QDir::currentPath());

    // Outlives the window; its notification is withdrawn when it goes.
    std::unique_ptr<AlarmNotice> alarmNotice;
    if (CommandLine::Notifications(argc, argv))
        alarmNotice = std::make_unique<AlarmNotice>();

    TerminationSignals termination(TerminationSignals::Afterwards::Ignore);
    bool loopRunning = false;
    {
        // The application's parts end with this block, after the window: the port closes and the
        // alarms still being summed are written while the log still takes lines.
        PanelAssembly panel(state);
        QObject::connect(&termination, &TerminationSignals::Received, &panel.Session,
                         [&loopRunning, &panel](int signalNumber) {
                             endOnSignal(signalNumber, loopRunning, panel);
                         });
        try {
            auto form = std::make_unique<TForm1>(panel);
            form->SetAlarmNotice(alarmNotice.get());
            form->FormCreate();
            form->show();
            loopRunning = true;
            TApplication::exec();
        } catch (...) {
            ErrorBox::Show(std::current_exception());
        }
    }
    // The last lines get their chance before the process ends.
    SystemLog::SetSink(nullptr);
    return 0;
}
