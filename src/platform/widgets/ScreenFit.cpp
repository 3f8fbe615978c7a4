#include "platform/widgets/ScreenFit.h"

#include <QEvent>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

TScreenFit::TScreenFit(QWidget* window) : QObject(window), m_window(window) {
    window->installEventFilter(this);
}

void TScreenFit::Place(QWidget* window, QPoint designPos) {
    fit(window, designPos);
    new TScreenFit(window);
}

QPoint TScreenFit::Fit(const QRect& outer, const QRect& available) {
    int x = outer.left();
    int y = outer.top();
    if (outer.right() > available.right())
        x -= outer.right() - available.right();
    if (outer.bottom() > available.bottom())
        y -= outer.bottom() - available.bottom();
    return {std::max(x, available.left()), std::max(y, available.top())};
}

void TScreenFit::fit(QWidget* window, QPoint topLeft) {
    const QScreen* screen = window->screen();
    if (!screen) {
        window->move(topLeft);
        return;
    }
    // move() places the frame's top-left corner; the frame's size is the window's until the
    // window system has framed it.
    const QRect outer(topLeft, window->frameGeometry().size());
    window->move(Fit(outer, screen->availableGeometry()));
}

bool TScreenFit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Show) {
        // Once only: later the operator may put the window where they like.
        m_window->removeEventFilter(this);
        fit(m_window, m_window->pos());
        deleteLater();
    }
    return QObject::eventFilter(watched, event);
}
