#pragma once

#include "DeviceDisplay.h"
#include "DeviceLine.h"
#include "DeviceTable.h"
#include "RxFraming.h"

#include <QString>

// The device link: sends command frames, remembers the last one, and turns received characters
// into lines interpreted against it, shown on the display that received them. Everything runs on
// the user-interface thread.
class DeviceLink {
public:
    DeviceLink(DeviceLine& line, const DeviceTable& devices) : m_line(line), m_devices(devices) {}

    // Builds the frame, keeps it as LastCommand, then writes it; a failed write raises EComPort
    // with LastCommand already holding the frame.
    void SendCommand(QString address, QString command);

    // The port's receive notification: takes every character waiting, in order.
    void ComPortRxChar(int count, DeviceDisplay& display);

    // Hands one line to the reply interpreter.
    void ParseReply(const QString& line, DeviceDisplay& display);

    // Feeds received characters as if they had come from the port.
    void Receive(const QString& chars, DeviceDisplay& display);

    QString LastCommand;
    RxFraming Framing;

private:
    DeviceLine& m_line;
    const DeviceTable& m_devices;
};
