#pragma once

#include "PtyPair.h"
#include "RecordingDisplay.h"
#include "app/PortLine.h"
#include "link/DeviceLink.h"
#include "platform/serial/ComPort.h"

#include <QObject>
#include <QString>

// The serial port and the device link as the window wires them: the link reads what the port
// receives and shows it on a recording display. The port is set up on the given path, not opened;
// the device at its far end is the test's.
struct WiredLink {
    explicit WiredLink(const QString& portPath, TComPortSettings settings = {}) {
        QObject::connect(&port, &TComPort::RxChar, &port,
                         [this](int count) { link.ComPortRxChar(count, display); });
        settings.Port = portPath;
        port.SetSettings(settings);
    }

    TComPort port;
    DeviceTable devices;
    RecordingDisplay display;
    // The link reaches the port through a line, as the port session gives it one.
    TPortLine line{port};
    DeviceLink link{line, devices};
};

// The pseudo-terminal of a LinkOnPty, a base of its own so that it is made before the link that
// is set up on it.
struct PtyEnd {
    PtyPair pty;
};

// A wired link on a real pseudo-terminal: the port on the slave, the test playing the devices on
// the master (pty).
struct LinkOnPty : PtyEnd, WiredLink {
    explicit LinkOnPty(TComPortSettings settings = {})
        : WiredLink(pty.slavePath(), std::move(settings)) {}
};
