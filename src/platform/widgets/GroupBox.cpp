#include "platform/widgets/GroupBox.h"

#include <QPainter>

void TGroupBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFontMetrics fm(font());
    const int top = fm.height() / 2;
    const QRect frame = rect().adjusted(0, top, -1, -1);
    // The caption lies on whatever is behind the box (the page), so the frame's top line is
    // broken where it stands rather than painted over.
    const QRect caption =
        title().isEmpty() ? QRect() : QRect(8, 0, fm.horizontalAdvance(title()) + 4, fm.height());
    auto etch = [&](const QRect& r, const QColor& colour) {
        p.setPen(colour);
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        if (caption.isNull()) {
            p.drawLine(r.topLeft(), r.topRight());
        } else {
            p.drawLine(r.topLeft(), QPoint(caption.left() - 1, r.top()));
            p.drawLine(QPoint(caption.right() + 1, r.top()), r.topRight());
        }
    };
    // An etched line: dark, with a light line inside it.
    etch(frame.adjusted(0, 0, -1, -1), palette().color(QPalette::Mid));
    etch(frame.adjusted(1, 1, 0, 0), palette().color(QPalette::Light));
    if (caption.isNull())
        return;
    p.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(caption, Qt::AlignCenter, title());
}
