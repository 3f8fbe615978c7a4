#pragma once

#include <QHash>
#include <QObject>

class QTabWidget;
class QWidget;
class TimeSource;

// Brings a page forward for a received line, and for a moment afterwards ignores presses on that
// page's buttons: the operator aimed them at the page that was there a moment before, whose
// buttons sit in the same places, and they would command another device.
class PageSwitchGuard : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kHoldMs = 500;

    // The moment is measured on the given clock.
    PageSwitchGuard(QTabWidget* pages, const TimeSource& time);

    // The buttons on this page are held after a received line brought the page forward.
    void Watch(QWidget* page);
    // Shows the page for a received line. A page already shown stays as it was and holds nothing.
    void BringForward(QWidget* page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool holds(QObject* button) const;

    QTabWidget* m_pages;
    const TimeSource& m_time;
    QHash<QObject*, QWidget*> m_pageOf; // button -> its page
    QWidget* m_held = nullptr;
    qint64 m_heldSince = 0;
    bool m_bringing = false;
};
