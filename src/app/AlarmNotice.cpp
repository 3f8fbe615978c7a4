#include "app/AlarmNotice.h"

#include "link/DeviceTable.h"
#include "platform/system/SystemLog.h"

namespace {

// The program as the desktop knows it: its menu entry's Russian name, icon and file.
const DesktopNotification::Sender kPanel{
    QStringLiteral("Панель ВЕЛОРИН"), QStringLiteral("velorin-panel"),
    QStringLiteral("velorin-panel"), QStringLiteral("Показать")};

// Outside text for one line of the notification: cut to its first characters before anything
// else is done with it, and line breaks and other control characters shown as blanks, as the
// settings page's fields show them.
QString field(const QString& text, qsizetype maxChars) {
    QString out = text.left(maxChars + 1);
    if (out.size() > maxChars) {
        qsizetype keep = maxChars - 1;
        if (out.at(keep - 1).isHighSurrogate())
            --keep;
        out = out.left(keep) + QChar(0x2026);
    }
    for (QChar& c : out)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return out;
}

} // namespace

AlarmNotice::AlarmNotice(int periodMs, int callTimeoutMs, QObject* parent)
    : QObject(parent), m_notification(kPanel, callTimeoutMs), m_pace(periodMs, [this] { show(); }) {
    connect(&m_notification, &DesktopNotification::Activated, this, [this] {
        forget();
        emit Activated();
    });
    connect(&m_notification, &DesktopNotification::Dismissed, this, &AlarmNotice::forget);
    connect(&m_notification, &DesktopNotification::Unavailable, this, [](const QString& reason) {
        SystemLog::Write(LogLevel::Notice,
                         QStringLiteral("Desktop notifications not available: ") + reason);
    });
}

QString AlarmNotice::Title(const QString& sensorNumber, const QString& boardNumber) {
    return QStringLiteral("Тревога: сработал датчик %1 платы №%2")
        .arg(field(sensorNumber, kMaxFieldChars), field(boardNumber, kMaxFieldChars));
}

QString AlarmNotice::Body(const QString& boardName, const QString& boardAddress, int count) {
    QString body = QStringLiteral("Радио-датчик");
    if (!boardName.isEmpty())
        body += QStringLiteral(" «%1»").arg(field(boardName, kMaxFieldChars));
    if (!boardAddress.isEmpty())
        body += QStringLiteral(", адрес %1").arg(field(boardAddress, kMaxFieldChars));
    if (count > 1)
        body += QStringLiteral("\nТревог: %1").arg(count);
    return body;
}

void AlarmNotice::Raise(const QString& sensorNumber, const QString& boardNumber,
                        const DeviceTable& devices, bool windowInFront) {
    if (windowInFront) {
        forget();
        return;
    }
    ++m_count;
    m_last = SensorAlarm::Of(sensorNumber, boardNumber, devices);
    if (m_pace.TellNow())
        show();
}

void AlarmNotice::EndPeriod() {
    m_pace.EndPeriod();
}

void AlarmNotice::show() {
    m_notification.Show(Title(m_last.sensorNumber, m_last.boardNumber),
                        Body(m_last.boardName, m_last.boardAddress, m_count));
}

// The operator has seen the alarms: the next one starts the count again.
void AlarmNotice::forget() {
    m_count = 0;
    m_pace.Drop();
}
