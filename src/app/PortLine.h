#pragma once

#include "link/DeviceLine.h"
#include "platform/serial/ComPort.h"

// The device link's way to a port: it writes frames and takes what has arrived, and can neither
// open, close nor set up the port. The port session hands one out for its own port.
class TPortLine final : public DeviceLine {
public:
    explicit TPortLine(TComPort& port) : m_port(port) {}

    void WriteStr(const QString& text) override { m_port.WriteStr(text); }
    QString ReadStr(int count) override { return m_port.ReadStr(count); }
    int InputCount() const override { return m_port.InputCount(); }
    bool Connected() const override { return m_port.Connected(); }

private:
    TComPort& m_port;
};
