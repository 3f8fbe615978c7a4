#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>

#include <functional>

class QTabWidget;
class QWidget;

// Brings a page forward for a received line, and for a moment afterwards ignores presses on that
// page's buttons: the operator aimed them at the page that was there a moment before, whose
// buttons sit in the same places, and they would command another device.
class PageSwitchGuard : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kHoldMs = 500;
    // Milliseconds on a clock that never goes back.
    using Clock = std::function<qint64()>;

    explicit PageSwitchGuard(QTabWidget* pages);

    // The buttons on this page are held after a received line brought the page forward.
    void Watch(QWidget* page);
    // Shows the page for a received line. A page already shown stays as it was and holds nothing.
    void BringForward(QWidget* page);
    void SetClock(Clock clock);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool holds(QObject* button) const;

    QTabWidget* m_pages;
    QElapsedTimer m_uptime;
    Clock m_clock;
    QHash<QObject*, QWidget*> m_pageOf; // button -> its page
    QWidget* m_held = nullptr;
    qint64 m_heldSince = 0;
    bool m_bringing = false;
};
