#pragma once

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QObject>
#include <QTimer>

#include <functional>

// Answers the next modal dialog of type D as a person would, once it is on screen: act() may
// change its lists, then it is accepted or rejected.
template <typename D> class DialogDriver : public QObject {
public:
    explicit DialogDriver(bool accept, std::function<void(D&)> act = {})
        : m_accept(accept), m_act(std::move(act)) {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            m_poll.stop();
            ++shown;
            if (m_act)
                m_act(*dialog);
            m_accept ? dialog->accept() : dialog->reject();
        });
        m_poll.start();
    }
    int shown = 0;

private:
    bool m_accept;
    std::function<void(D&)> m_act;
    QTimer m_poll;
};
