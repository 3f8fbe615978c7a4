#pragma once

#include "PortSession.h"

#include <QList>
#include <QString>

#include <functional>

// The port's boxes, one at a time: a loss, or a refusal that lasts. While one is on screen, a
// further one only waits (the status bar already says what the panel waits for); once the
// operator has closed the box, it is shown, once, if it still holds. A loss while a loss is on
// screen is the same failure and adds nothing. Fed with what the port session tells, in order.
class PortBoxes {
public:
    // Shows a box and returns once the operator has closed it; the session's further news may
    // come in meanwhile.
    using Show = std::function<void(const QString& message)>;
    explicit PortBoxes(Show show) : m_show(std::move(show)) {}

    void Opened();
    void NotOpen(TPortAwait awaiting);
    void OpenFailed(const QString& message, TPortCause cause);
    void Lost(const QString& message);

private:
    struct Box {
        QString message;
        bool loss = false;
        TPortCause cause = TPortCause::Other;
        // What the session waited for when the refusal was told: it holds while it still does.
        TPortAwait awaiting = TPortAwait::Nothing;
    };
    // Shows the box, then those that came meanwhile and still hold.
    void present(Box box);
    bool holds(const Box& box) const;
    void wait(Box box);

    Show m_show;
    bool m_open = false;
    TPortAwait m_awaiting = TPortAwait::Nothing;
    bool m_showing = false;
    bool m_lossShowing = false;
    // Boxes that came while one was on screen, oldest first; one per loss or cause.
    QList<Box> m_waiting;
};
