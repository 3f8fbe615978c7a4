#pragma once

#include <QString>
#include <QValidator>

// Keeps what the operator types or pastes into an edit field to what the settings file and the
// serial line can carry: one line of Windows-1251 characters. Of the inserted text, characters
// outside the code page are dropped, and of a pasted text with line breaks only its first line
// goes in, as in a single-line edit control with a Cyrillic code page. Text that was in the field
// before the edit is never touched. One validator serves one field: it remembers that field's
// text between edits.
class Win1251Validator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;

    // Always Acceptable: what cannot be kept is taken out of the inserted part of input, and pos
    // follows it.
    State validate(QString& input, int& pos) const override;

    // The field's text is now `text`, put there as it is (a stored value): the validation of
    // exactly this text that follows leaves it whole, and later edits are judged against it.
    void TakeAsIs(const QString& text) { m_before = text; }

    // While set, edits are taken as they are: an undo or redo brings back text that the field
    // held before, which was checked when it came in or was stored, and must come back whole.
    void SetRestoring(bool restoring) { m_restoring = restoring; }

private:
    // The field's text after the last validation: what an edit is compared with to find out
    // what it inserted.
    mutable QString m_before;
    bool m_restoring = false;
};
