/*
 * A filter on the watched pages' buttons swallows presses and activating keys while holds() is
 * true, that is, for kHoldMs after BringForward switched to the button's page. A tab chosen by the
 * operator ends the hold. The change that BringForward itself makes does not, because m_bringing
 * is set around setCurrentWidget.
 */
#include "PageSwitchGuard.h"

#include "platform/common/TimeSource.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QTabWidget>

PageSwitchGuard::PageSwitchGuard(QTabWidget* pages, const TimeSource& time)
    : QObject(pages), m_pages(pages), m_time(time) {
    // A page the operator chose is the one they are looking at: nothing is held any more.
    connect(m_pages, &QTabWidget::currentChanged, this, [this] {
        if (!m_bringing)
            m_held = nullptr;
    });
}

void PageSwitchGuard::Watch(QWidget* page) {
    for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
        m_pageOf.insert(b, page);
        b->installEventFilter(this);
        // A destroyed button leaves the map, so that a new object at the same address is not taken
        // for it.
        connect(b, &QObject::destroyed, this, [this, b] { m_pageOf.remove(b); });
    }
}

void PageSwitchGuard::BringForward(QWidget* page) {
    if (m_pages->currentWidget() == page)
        return;
    m_bringing = true;
    m_pages->setCurrentWidget(page);
    m_bringing = false;
    m_held = page;
    m_heldSince = m_time.NowMs();
}

bool PageSwitchGuard::holds(QObject* button) const {
    // Example: brought forward at 1000 ms, a press at 1499 is swallowed and one at 1500 goes
    // through.
    return m_held && m_pageOf.value(button) == m_held && m_time.NowMs() - m_heldSince < kHoldMs;
}

bool PageSwitchGuard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Returning true stops the press from reaching the button.
        return holds(watched);
    case QEvent::KeyPress:
        // Only the keys that press a button; Tab and the rest still move about.
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Select:
            return holds(watched);
        default:
            return false;
        }
    default:
        return false;
    }
}
