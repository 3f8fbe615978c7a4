#include "platform/widgets/Button.h"

#include <QKeyEvent>

TButton::TButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    // An auto-default button is drawn as the default one while it has the focus.
    setAutoDefault(false);
}

void TButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}
