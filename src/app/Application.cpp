#include "app/Application.h"

#include "app/QtTranslation.h"
#include "platform/widgets/ErrorBox.h"

// The translation needs the application's folder, so it comes once the base object exists.
TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), m_qtTexts(InstallQtTranslation()) {}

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
