/*
 * Paints the group box frame as an etched line that starts half a text line down. The title sits 8
 * pixels in, on a window-coloured patch 2 pixels wider each side, so the line does not cross it.
 */
#include "GroupBox.h"

#include <QPainter>

void TGroupBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFontMetrics fm(font());
    const int top = fm.height() / 2;
    const QRect frame = rect().adjusted(0, top, -1, -1);
    // An etched line: dark, with a light line inside it.
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(frame.adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::Light));
    p.drawRect(frame.adjusted(1, 1, 0, 0));
    if (title().isEmpty())
        return;
    const QRect text(8, 0, fm.horizontalAdvance(title()) + 4, fm.height());
    p.fillRect(text, palette().color(QPalette::Window));
    p.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(text, Qt::AlignCenter, title());
}
