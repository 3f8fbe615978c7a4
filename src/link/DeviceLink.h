#pragma once

#include "DeviceDisplay.h"
#include "DeviceTable.h"
#include "RxFraming.h"

#include <QString>

class TComPort;

// The device link: sends command frames, remembers the last one, and turns received characters
// into lines interpreted against it. Everything runs on the user-interface thread.
class DeviceLink {
public:
    DeviceLink(TComPort& port, const DeviceTable& devices, DeviceDisplay& display)
        : m_port(port), m_devices(devices), m_display(display) {}

    // Builds the frame, keeps it as LastCommand, then writes it; a failed write raises EComPort
    // with LastCommand already holding the frame.
    void SendCommand(QString address, QString command);

    // The port's receive notification: takes every character waiting, in order.
    void ComPortRxChar(int count);

    // Hands one line to the reply interpreter.
    void ParseReply(const QString& line);

    // Feeds received characters as if they had come from the port.
    void Receive(const QString& chars);

    QString LastCommand;
    RxFraming Framing;

private:
    TComPort& m_port;
    const DeviceTable& m_devices;
    DeviceDisplay& m_display;
};
