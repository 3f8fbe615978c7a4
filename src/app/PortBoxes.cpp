#include "PortBoxes.h"

#include <algorithm>

void PortBoxes::Opened() {
    m_open = true;
}

void PortBoxes::NotOpen(TPortAwait awaiting) {
    m_open = false;
    m_awaiting = awaiting;
}

void PortBoxes::OpenFailed(const QString& message, TPortCause cause) {
    present({message, false, cause, m_awaiting});
}

void PortBoxes::Lost(const QString& message) {
    if (m_lossShowing)
        return;
    present({message, true, TPortCause::Other, m_awaiting});
}

void PortBoxes::present(Box box) {
    if (m_showing) {
        wait(std::move(box));
        return;
    }
    m_showing = true;
    for (;;) {
        m_lossShowing = box.loss;
        // Returns once the operator has closed the box; what the session tells meanwhile waits.
        m_show(box.message);
        m_lossShowing = false;
        const auto next = std::find_if(m_waiting.begin(), m_waiting.end(),
                                       [this](const Box& b) { return holds(b); });
        if (next == m_waiting.end())
            break;
        box = *next;
        // Those before it no longer hold; it is shown once.
        m_waiting.erase(m_waiting.begin(), next + 1);
    }
    m_waiting.clear();
    m_showing = false;
}

bool PortBoxes::holds(const Box& box) const {
    if (m_open)
        return false;
    return box.loss || box.awaiting == m_awaiting;
}

// One waiting box per loss or cause: a newer one takes the place of the older.
void PortBoxes::wait(Box box) {
    m_waiting.removeIf([&](const Box& b) { return b.loss == box.loss && b.cause == box.cause; });
    m_waiting.append(std::move(box));
}
