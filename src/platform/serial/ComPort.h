#pragma once

#include "platform/serial/ComPortSettings.h"
#include "platform/serial/PortAccess.h"
#include "platform/serial/PortError.h"
#include "platform/serial/WinErrorMap.h"

#include <QObject>
#include <QSerialPort>

// The serial port: opens the device with its settings, writes frames, and tells the user-interface
// thread when characters arrive or the device is lost. It never touches widgets.
class TComPort : public QObject {
    Q_OBJECT
public:
    explicit TComPort(QObject* parent = nullptr);
    ~TComPort() override;

    const TComPortSettings& Settings() const { return m_settings; }
    // Takes effect at the next Open.
    void SetSettings(const TComPortSettings& settings) { m_settings = settings; }

    bool Connected() const { return m_port.isOpen(); }
    // The device that the last successful Open reached, links followed.
    const TPortDevice& OpenedDevice() const { return m_device; }

    // Opens the device exclusively, one owner per device however it is named, and applies the
    // settings; does nothing when already open. A refusal says why on a second line.
    void Open();
    // Closes the device; unread input is discarded. Does nothing when closed.
    void Close();

    // Writes the whole text as Windows-1251 and waits until it has gone out, at most 100 ms per
    // character plus 1000 ms. Returns the number of bytes written.
    int WriteStr(const QString& text);
    // Takes at most count characters out of the input queue without waiting.
    QString ReadStr(int count);
    // Characters waiting in the input queue.
    int InputCount() const;

signals:
    // Characters have arrived since the last notification; count is how many are waiting.
    void RxChar(int count);
    // The device failed while open (unplugged, a read or write refused); the port is already
    // closed. Emitted once per failure.
    void Failed(const QString& message);

private:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    // Closes the port and emits Failed; false when it was closed already.
    bool failAndClose(const QString& message);
    // A read error that only means nothing was there to read; the device is still present.
    bool isEmptyRead(QSerialPort::SerialPortError error) const;
    // The line has hung up or the descriptor is broken: the device is gone, not just quiet.
    bool deviceGone() const;
    // Whether this system's lines can carry the settings at all; QSerialPort would silently take
    // the nearest for some.
    static bool lineCanCarry(const TComPortSettings& settings);
    void applyLineSettings();
    void applyModemLines();

    QSerialPort m_port;
    TComPortSettings m_settings;
    TPortDevice m_device;
    bool m_inWrite = false;
    bool m_rxPending = false;
    bool m_failing = false;
};
