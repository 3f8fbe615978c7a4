#include "platform/widgets/Edit.h"

#include "platform/widgets/Win1251Validator.h"

#include <limits>

TEdit::TEdit(const QString& text, QWidget* parent) : QLineEdit(parent) {
    // QLineEdit stops at 32767 characters by default; a longer stored name must load and save
    // whole.
    setMaxLength(std::numeric_limits<int>::max());
    setValidator(new Win1251Validator(this));
    setText(text);
}
