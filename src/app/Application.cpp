#include "Application.h"

#include "platform/widgets/ErrorBox.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

// Handlers are bound through ErrorBox::Guard; this is the backstop for anything that still
// reaches the event loop, which exceptions must not cross.
bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ErrorBox::Show(std::current_exception());
        return false;
    }
}
