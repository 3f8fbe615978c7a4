#include "platform/widgets/Edit.h"

#include "platform/widgets/Win1251Validator.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include <limits>

TEdit::TEdit(const QString& text, QWidget* parent)
    : QLineEdit(parent), m_validator(new Win1251Validator(this)) {
    // QLineEdit stops at 32767 characters by default; a longer stored name must load and save
    // whole.
    setMaxLength(std::numeric_limits<int>::max());
    setValidator(m_validator);
    setText(text);
}

void TEdit::SetValue(const QString& value) {
    m_validator->TakeAsIs(value);
    setText(value);
}

void TEdit::undoOrRedo(bool redo) {
    // What comes back is text the field held before, stored or already checked, not input.
    m_validator->SetRestoring(true);
    redo ? QLineEdit::redo() : QLineEdit::undo();
    m_validator->SetRestoring(false);
}

void TEdit::keyPressEvent(QKeyEvent* event) {
    const bool restoring = event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo);
    m_validator->SetRestoring(restoring);
    QLineEdit::keyPressEvent(event);
    m_validator->SetRestoring(false);
}

namespace {

// Qt binds its menu's items to a line edit's slots by name in some versions, by function in
// others; whichever binding there is goes.
template <typename Slot>
bool unbind(QAction* action, QLineEdit* edit, Slot slot, const char* slotName) {
    const bool byFunction = QObject::disconnect(action, &QAction::triggered, edit, slot);
    const bool byName = QObject::disconnect(action, SIGNAL(triggered()), edit, slotName);
    return byFunction || byName;
}

} // namespace

void TEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu's items do what their keys do.
    for (QAction* action : menu->actions()) {
        if (unbind(action, this, &QLineEdit::undo, SLOT(undo())))
            connect(action, &QAction::triggered, this, [this] { undoOrRedo(false); });
        else if (unbind(action, this, &QLineEdit::redo, SLOT(redo())))
            connect(action, &QAction::triggered, this, [this] { undoOrRedo(true); });
    }
    menu->popup(event->globalPos());
}
