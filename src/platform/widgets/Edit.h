#pragma once

#include <QLineEdit>

// A name or address field of the settings page: a single line of any length, holding only what
// Windows-1251 can (see Win1251Validator).
class TEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TEdit(const QString& text, QWidget* parent = nullptr);
};
