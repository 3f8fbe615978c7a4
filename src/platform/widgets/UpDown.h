#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// A spin control bound to an edit field: the edit shows the number, and the position is read
// back from the edit's text, so a number the program writes there becomes the position. The
// arrows, and Up/Down while the edit has focus, step by 1 within range, without wrapping.
class TUpDown : public QWidget {
    Q_OBJECT
public:
    TUpDown(QLineEdit* associate, int min, int max, int position, QWidget* parent = nullptr);

    // The number in the edit when it is a whole number within range; otherwise the last good
    // position. Read as a signed 16-bit value.
    int Position() const;
    void SetPosition(int position);
    int Min() const { return m_min; }
    int Max() const { return m_max; }

    void StepUp() { step(+1); }
    void StepDown() { step(-1); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void step(int delta);

    QLineEdit* m_associate;
    QToolButton* m_up;
    QToolButton* m_down;
    int m_min;
    int m_max;
    mutable int m_position;
};
