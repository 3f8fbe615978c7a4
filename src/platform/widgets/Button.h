#pragma once

#include <QPushButton>

// A push button that Enter presses as well as Space when it has the focus, without becoming a
// default button (no default frame, and Enter elsewhere does not reach it).
class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(const QString& text, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
