// The program's entry: module state, application, the main window and its start-up, then the
// message loop. No argument is read, and the exit code is always 0.
#include "Application.h"
#include "ModuleState.h"
#include "QtTranslation.h"
#include "Unit1.h"
#include "platform/serial/ComPort.h"
#include "platform/system/TerminationSignals.h"
#include "platform/widgets/ComSetupDialog.h"
#include "platform/widgets/ErrorBox.h"

#include <cstdlib>

#include <memory>

namespace {

// SIGTERM, SIGINT or SIGHUP ends the program as the close box does: the windows close (the
// lighting timer stops with the main window), the loop ends, and destroying the window closes
// the port, which removes its lock. Nothing is saved.
void endOnSignal(bool loopRunning) {
    if (loopRunning) {
        QApplication::closeAllWindows();
        TApplication::exit(0);
        return;
    }
    // Still starting: only the set-up dialog or an error box can be waiting, and going on would
    // store the port settings and open the port. Leave here instead, with the port closed if it
    // is already open, so that no lock stays behind.
    if (Form1 && Form1->ComPort->Connected())
        Form1->ComPort->Close();
    std::_Exit(0);
}

} // namespace

int main(int /*argc*/, char** argv) {
    // The port list for the set-up dialog is gathered while the window is being built.
    TComSetupFrm::prefetchSystemPorts();
    ModuleState state;

    // Only the program's name reaches Qt, so that no argument changes what the program does.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    TApplication app(qtArgc, qtArgv);
    TerminationSignals termination(TerminationSignals::Afterwards::Ignore);
    bool loopRunning = false;
    QObject::connect(&termination, &TerminationSignals::Received, &app,
                     [&loopRunning] { endOnSignal(loopRunning); });
    const auto qtTexts = InstallQtTranslation();
    try {
        auto form = std::make_unique<TForm1>(state);
        form->FormCreate();
        form->show();
        loopRunning = true;
        TApplication::exec();
    } catch (...) {
        ErrorBox::Show(std::current_exception());
    }
    return 0;
}
