#include "DeviceLink.h"

#include "Frames.h"
#include "ParseReply.h"
#include "platform/serial/ComPort.h"

void DeviceLink::SendCommand(QString address, QString command) {
    LastCommand = BuildFrame(address, command);
    m_port.WriteStr(LastCommand);
}

void DeviceLink::ComPortRxChar(int /*count*/) {
    // All that is waiting, not one character: a reply's end must not wait in the queue for more
    // traffic and then meet the wrong command. A read failure is reported by the port itself
    // (Failed), which has closed it, so there is nothing more to read here.
    if (!m_port.Connected())
        return;
    QString chars;
    try {
        chars = m_port.ReadStr(m_port.InputCount());
    } catch (const Exception&) {
        return;
    }
    Receive(chars);
}

void DeviceLink::Receive(const QString& chars) {
    for (const QChar ch : chars)
        Framing.Feed(ch, [this](const QString& line) { ParseReply(line); });
}

void DeviceLink::ParseReply(const QString& line) {
    ::ParseReply(line, LastCommand, m_devices, m_display);
}
