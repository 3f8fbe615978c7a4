#pragma once

#include <QLineEdit>
#include <QString>

class Win1251Validator;

// A name or address field of the settings page: a single line of any length. What the operator
// types or pastes is kept to what Windows-1251 can hold (see Win1251Validator); a stored value
// goes in as it is. A value too long to lay out is shown cut, its mark standing for the rest
// (see LongText): the mark moves, is selected and is deleted as one character, the rest follows
// it into the value, the file and every way out of the field (the clipboard, the X11 primary
// selection, a line cut with its key), and deleting the mark deletes the rest. The mark never
// comes in: a paste or drop that holds it is kept to Windows-1251 as any other input.
class TEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TEdit(const QString& text, QWidget* parent = nullptr);

    // Puts a stored value into the field: nothing is cut, filtered or changed.
    void SetValue(const QString& value);
    // What the field holds: the text shown, with the rest of a long value in place of its mark.
    QString Value() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The shown text from..from+length, with the rest of the long value in place of the mark.
    QString whole(const QString& shown, qsizetype from, qsizetype length) const;
    bool selectionHoldsMark() const;
    // Copy or Cut; a selection that holds the mark takes the rest along.
    void copyOrCut(bool cut);
    // The line's end (from the cursor) or the whole line cut by its key, the rest along; false
    // when what it cuts does not hold the mark, which Qt then cuts as usual.
    bool cutLine(bool fromCursor);
    // Where Qt has just put the selection as shown into the X11 primary selection, the whole of
    // a selection that holds the mark takes its place.
    void selectWhole();
    void undoOrRedo(bool redo);
    void describe();

    Win1251Validator* m_validator;
    QString m_value; // the long value last set, whole; null when the value set was short
    QString m_shown; // what was shown for it
};
