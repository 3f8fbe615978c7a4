#pragma once

#include <QValidator>

// Keeps an edit field's text to what the settings file and the serial line can carry: one line
// of Windows-1251 characters. Other characters are dropped, and of a pasted text with line
// breaks only its first line goes in, as in a single-line edit control with a Cyrillic code page.
class Win1251Validator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;

    // Always Acceptable: what cannot be kept is taken out of input, and pos follows it.
    State validate(QString& input, int& pos) const override;
};
