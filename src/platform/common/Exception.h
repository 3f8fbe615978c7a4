#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A failure that carries the message text the error box shows to the operator.
class Exception : public std::exception {
public:
    explicit Exception(QString message)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& Message() const noexcept { return m_message; }
    // True when the operator has already been told of this failure by other means, so the error
    // box does not show it a second time.
    bool AlreadyReported() const noexcept { return m_reported; }
    void SetAlreadyReported() noexcept { m_reported = true; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
    bool m_reported = false;
};
