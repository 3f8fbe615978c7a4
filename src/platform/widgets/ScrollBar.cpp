/*
 * Makes a horizontal scroll bar step by exactly one for each arrow, Page or Home/End key, and
 * marks keyboard focus with a frame inside its thumb. Every move goes through setValue, which
 * clamps into range and emits valueChanged only on a real change. The focus handlers only repaint,
 * so that paintEvent adds or drops the frame.
 */
#include "platform/widgets/ScrollBar.h"

#include <QKeyEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>

TScrollBar::TScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
    setSingleStep(1);
    // The page step is 1 too, so PageUp and PageDown move by one, like the arrows.
    setPageStep(1);
    setTracking(true);
    // In the tab order, and focused by a click, so the level can be set from the keyboard.
    setFocusPolicy(Qt::StrongFocus);
}

void TScrollBar::SetPositionQuietly(int position) {
    // Signals are blocked only for this call; the value is still clamped into range.
    const QSignalBlocker blocker(this);
    setValue(position);
}

void TScrollBar::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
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

void TScrollBar::paintEvent(QPaintEvent* event) {
    QScrollBar::paintEvent(event);
    if (!hasFocus())
        return;
    QStyleOptionSlider slider;
    initStyleOption(&slider);
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    // The thumb's rectangle, shrunk by 3 px on each side.
    focus.rect =
        style()
            ->subControlRect(QStyle::CC_ScrollBar, &slider, QStyle::SC_ScrollBarSlider, this)
            .adjusted(3, 3, -3, -3);
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
}

void TScrollBar::focusInEvent(QFocusEvent* event) {
    QScrollBar::focusInEvent(event);
    update();
}

void TScrollBar::focusOutEvent(QFocusEvent* event) {
    QScrollBar::focusOutEvent(event);
    update();
}
