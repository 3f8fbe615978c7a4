#include "platform/widgets/Edit.h"

#include "platform/widgets/LongText.h"
#include "platform/widgets/Win1251Validator.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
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
    connect(this, &QLineEdit::textChanged, this, &TEdit::describe);
}

void TEdit::SetValue(const QString& value) {
    const bool cut = LongText::IsLong(value);
    m_value = cut ? value : QString();
    m_shown = cut ? LongText::Shown(value) : QString();
    const QString& shown = cut ? m_shown : value;
    m_validator->TakeAsIs(shown);
    setText(shown);
    describe();
}

QString TEdit::Value() const {
    const QString shown = text();
    if (m_value.isNull())
        return shown;
    if (shown == m_shown)
        return m_value; // untouched: the stored value itself, not a copy
    return whole(shown, 0, shown.size());
}

QString TEdit::whole(const QString& shown, qsizetype from, qsizetype length) const {
    const QStringView part = QStringView(shown).sliced(from, length);
    return m_value.isNull() ? part.toString() : LongText::Whole(part, m_value);
}

bool TEdit::selectionHoldsMark() const {
    return !m_value.isNull() && selectedText().contains(LongText::Mark);
}

void TEdit::copyOrCut(bool cut) {
    if (!selectionHoldsMark()) {
        cut ? QLineEdit::cut() : QLineEdit::copy();
        return;
    }
    QApplication::clipboard()->setText(whole(text(), selectionStart(), selectionLength()));
    if (cut && !isReadOnly())
        del();
}

bool TEdit::cutLine(bool fromCursor) {
    const qsizetype from = fromCursor ? cursorPosition() : 0;
    if (m_value.isNull() || isReadOnly() || text().indexOf(LongText::Mark, from) < 0)
        return false;
    setSelection(int(from), int(text().size() - from));
    copyOrCut(true);
    return true;
}

void TEdit::selectWhole() {
    QClipboard* clipboard = QApplication::clipboard();
    if (clipboard->supportsSelection() && selectionHoldsMark())
        clipboard->setText(whole(text(), selectionStart(), selectionLength()),
                           QClipboard::Selection);
}

void TEdit::undoOrRedo(bool redo) {
    // What comes back is text the field held before, stored or already checked, not input.
    m_validator->SetRestoring(true);
    redo ? QLineEdit::redo() : QLineEdit::undo();
    m_validator->SetRestoring(false);
}

void TEdit::keyPressEvent(QKeyEvent* event) {
    const bool copy = event->matches(QKeySequence::Copy);
    const bool cut = event->matches(QKeySequence::Cut);
    if ((copy || cut) && selectionHoldsMark()) {
        copyOrCut(cut);
        event->accept();
        return;
    }
    if ((event->matches(QKeySequence::DeleteEndOfLine) && cutLine(true)) ||
        (event->matches(QKeySequence::DeleteCompleteLine) && cutLine(false))) {
        event->accept();
        return;
    }
    const bool restoring = event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo);
    m_validator->SetRestoring(restoring);
    QLineEdit::keyPressEvent(event);
    m_validator->SetRestoring(false);
    // Qt puts a selection made or kept by a key into the primary selection.
    if (event->isAccepted())
        selectWhole();
}

void TEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    // A selection made with the mouse (dragged over, or a word or the line clicked) goes to the
    // primary selection as the left button is let go.
    if (event->button() == Qt::LeftButton)
        selectWhole();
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
        if (unbind(action, this, &QLineEdit::copy, SLOT(copy())))
            connect(action, &QAction::triggered, this, [this] { copyOrCut(false); });
        else if (unbind(action, this, &QLineEdit::cut, SLOT(cut())))
            connect(action, &QAction::triggered, this, [this] { copyOrCut(true); });
        else if (unbind(action, this, &QLineEdit::undo, SLOT(undo())))
            connect(action, &QAction::triggered, this, [this] { undoOrRedo(false); });
        else if (unbind(action, this, &QLineEdit::redo, SLOT(redo())))
            connect(action, &QAction::triggered, this, [this] { undoOrRedo(true); });
    }
    menu->popup(event->globalPos());
}

// A long value says that it is longer than shown and what the mark means, to the eye and to a
// screen reader.
void TEdit::describe() {
    const bool marked = !m_value.isNull() && text().contains(LongText::Mark);
    setToolTip(marked ? QStringLiteral("Знак %1 заменяет остальной текст (ещё знаков: %2), "
                                       "он сохраняется как есть.")
                            .arg(LongText::Mark)
                            .arg(m_value.size() - LongText::ShownLength)
                      : QString());
}
