/*
 * A horizontal scroll bar that moves one step for each arrow or page key, jumps to its ends on
 * Home and End, and can be set by the program without telling its listeners.
 */
#include "ScrollBar.h"

#include <QKeyEvent>
#include <QSignalBlocker>

TScrollBar::TScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
    setSingleStep(1);
    setPageStep(1);
    setTracking(true);
    // In the tab order, and focused by a click, so the level can be set from the keyboard.
    setFocusPolicy(Qt::StrongFocus);
}

// The blocker holds back valueChanged until it goes out of scope, so a position set by the program
// is not taken as the operator's move.
void TScrollBar::SetPositionQuietly(int position) {
    const QSignalBlocker blocker(this);
    setValue(position);
}

void TScrollBar::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        // setValue keeps the value in range: at minimum 0, Left asks for -1 and the value stays 0.
        setValue(value() - singleStep());
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        setValue(value() + singleStep());
        break;
    case Qt::Key_PageUp:
        setValue(value() - pageStep());
        break;
    case Qt::Key_PageDown:
        setValue(value() + pageStep());
        break;
    case Qt::Key_Home:
        setValue(minimum());
        break;
    case Qt::Key_End:
        setValue(maximum());
        break;
    default:
        QScrollBar::keyPressEvent(event);
        return;
    }
    event->accept();
}
