#pragma once

#include <QLineEdit>
#include <QString>

class Win1251Validator;

// A name or address field of the settings page: a single line of any length. What the operator
// types or pastes is kept to what Windows-1251 can hold (see Win1251Validator); a stored value
// goes in as it is.
class TEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TEdit(const QString& text, QWidget* parent = nullptr);

    // Puts a stored value into the field: nothing is cut, filtered or changed.
    void SetValue(const QString& value);
    // What the field holds.
    QString Value() const { return text(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void undoOrRedo(bool redo);

    Win1251Validator* m_validator;
};
