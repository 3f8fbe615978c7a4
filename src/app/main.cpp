// The program's entry: module state, application, the main window and its start-up, then the
// message loop. No argument is read, and the exit code is always 0.
#include "Application.h"
#include "ModuleState.h"
#include "QtTranslation.h"
#include "Unit1.h"
#include "platform/ComSetupDialog.h"
#include "platform/ErrorBox.h"

#include <memory>

int main(int /*argc*/, char** argv) {
    // The port list for the set-up dialog is gathered while the window is being built.
    TComSetupFrm::prefetchSystemPorts();
    ModuleState state;

    // Only the program's name reaches Qt, so that no argument changes what the program does.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    TApplication app(qtArgc, qtArgv);
    const auto qtTexts = InstallQtTranslation();
    try {
        auto form = std::make_unique<TForm1>(state);
        form->FormCreate();
        form->show();
        TApplication::exec();
    } catch (...) {
        ErrorBox::Show(std::current_exception());
    }
    return 0;
}
