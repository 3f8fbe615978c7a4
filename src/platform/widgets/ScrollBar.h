#pragma once

#include <QScrollBar>

// The level scroll bar: positions are clamped into its range, and valueChanged (its change
// event) fires once for every change of position, from the program or the user, never for a
// position it already has. Each arrow key moves it by exactly 1, Home and End to the ends;
// QScrollBar's own key handling does not step by one per press.
class TScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit TScrollBar(QWidget* parent = nullptr);

    int Position() const { return value(); }
    void SetPosition(int position) { setValue(position); }
    // Moves without the change event, for callers that send the level themselves.
    void SetPositionQuietly(int position);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The style draws no focus on a scroll bar; a frame inside the thumb shows where keys go.
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
