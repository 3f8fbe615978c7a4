#include "DeviceLink.h"

#include "Frames.h"
#include "ParseReply.h"
#include "platform/common/Exception.h"

void DeviceLink::SendCommand(QString address, QString command) {
    LastCommand = BuildFrame(address, command);
    m_line.WriteStr(LastCommand);
}

void DeviceLink::ComPortRxChar(int /*count*/, DeviceDisplay& display) {
    // All that is waiting, not one character: a reply's end must not wait in the queue for more
    // traffic and then meet the wrong command. A read failure is reported by the port itself
    // (Failed), which has closed it, so there is nothing more to read here.
    if (!m_line.Connected())
        return;
    QString chars;
    try {
        chars = m_line.ReadStr(m_line.InputCount());
    } catch (const Exception&) {
        return;
    }
    Receive(chars, display);
}

void DeviceLink::Receive(const QString& chars, DeviceDisplay& display) {
    for (const QChar ch : chars)
        Framing.Feed(ch, [this, &display](const QString& line) { ParseReply(line, display); });
}

void DeviceLink::ParseReply(const QString& line, DeviceDisplay& display) {
    ::ParseReply(line, LastCommand, m_devices, display);
}
