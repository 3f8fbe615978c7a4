#include "platform/serial/ComPort.h"

#include "platform/common/Win1251.h"
#include "platform/serial/PortAccess.h"
#include "platform/serial/WinErrorMap.h"

#include <QDeadlineTimer>

#include <cerrno>

namespace {

QSerialPort::DataBits toQt(TDataBits bits) {
    switch (bits) {
    case TDataBits::dbFive:
        return QSerialPort::Data5;
    case TDataBits::dbSix:
        return QSerialPort::Data6;
    case TDataBits::dbSeven:
        return QSerialPort::Data7;
    case TDataBits::dbEight:
        break;
    }
    return QSerialPort::Data8;
}

QSerialPort::StopBits toQt(TStopBits bits) {
    switch (bits) {
    case TStopBits::sbOneStopBit:
        break;
    case TStopBits::sbOne5StopBits:
        return QSerialPort::OneAndHalfStop;
    case TStopBits::sbTwoStopBits:
        return QSerialPort::TwoStop;
    }
    return QSerialPort::OneStop;
}

QSerialPort::Parity toQt(TParityBits parity) {
    switch (parity) {
    case TParityBits::prNone:
        break;
    case TParityBits::prOdd:
        return QSerialPort::OddParity;
    case TParityBits::prEven:
        return QSerialPort::EvenParity;
    case TParityBits::prMark:
        return QSerialPort::MarkParity;
    case TParityBits::prSpace:
        return QSerialPort::SpaceParity;
    }
    return QSerialPort::NoParity;
}

// QSerialPort knows only the three usual combinations; other flag sets take the nearest.
QSerialPort::FlowControl toQt(const TComFlowControl& flow) {
    if (flow.OutCTSFlow || flow.ControlRTS == TRTSFlowControl::rtsHandshake)
        return QSerialPort::HardwareControl;
    if (flow.XonXoffIn || flow.XonXoffOut)
        return QSerialPort::SoftwareControl;
    return QSerialPort::NoFlowControl;
}

} // namespace

// Windows reports a device that is removed while open as access denied (its handle is pending
// deletion); the loss messages keep that number.
constexpr int kDeviceLost = WinError::AccessDenied;

TComPort::TComPort(QObject* parent) : QObject(parent) {
    connect(&m_port, &QSerialPort::readyRead, this, &TComPort::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &TComPort::onError);
}

TComPort::~TComPort() {
    Close();
}

void TComPort::Open() {
    if (m_port.isOpen())
        return;
    // Opened by the device's own path, so that the lock is one per device however it is named.
    const TPortDevice device = PortAccess::Claim(m_settings.Port);
    m_port.setPortName(device.Path);
    // Open with plain settings first, so that a refused setting is told apart from a port that
    // cannot be opened at all.
    m_port.setBaudRate(9600);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    errno = 0;
    if (!m_port.open(QIODevice::ReadWrite)) {
        const int cause = errno;
        const QSerialPort::SerialPortError error = m_port.error();
        m_port.clearError();
        throw PortAccess::OpenRefusal(m_settings.Port, device.Path, cause,
                                      error == QSerialPort::PermissionError);
    }
    m_device = device;
    m_failing = false;
    m_rxPending = false;
    try {
        PortAccess::RefuseShared(m_settings.Port, device.Path);
        applyLineSettings();
    } catch (...) {
        m_port.close();
        throw;
    }
    applyModemLines();
    m_port.clearError();
}

void TComPort::applyLineSettings() {
    if (!lineCanCarry(m_settings))
        throw PortError::SettingRefused(WinError::InvalidParameter);
    const bool ok = m_port.setBaudRate(m_settings.EffectiveBaudRate()) &&
                    m_port.setDataBits(toQt(m_settings.DataBits)) &&
                    m_port.setParity(toQt(m_settings.Parity)) &&
                    m_port.setStopBits(toQt(m_settings.StopBits)) &&
                    m_port.setFlowControl(toQt(m_settings.FlowControl));
    if (!ok)
        throw PortError::SettingRefused(WinError::InvalidParameter);
}

// A port whose modem lines cannot be set (a pseudo-terminal, some adapters) still carries data,
// so a refusal here is not an error.
void TComPort::applyModemLines() {
    const auto& flow = m_settings.FlowControl;
    if (flow.ControlDTR != TDTRFlowControl::dtrHandshake)
        m_port.setDataTerminalReady(flow.ControlDTR == TDTRFlowControl::dtrEnable);
    if (flow.ControlRTS == TRTSFlowControl::rtsDisable ||
        flow.ControlRTS == TRTSFlowControl::rtsEnable)
        m_port.setRequestToSend(flow.ControlRTS == TRTSFlowControl::rtsEnable);
}

void TComPort::Close() {
    if (!m_port.isOpen())
        return;
    m_port.clear(QSerialPort::AllDirections);
    m_port.close();
    m_port.clearError();
    m_rxPending = false;
}

int TComPort::WriteStr(const QString& text) {
    if (!m_port.isOpen())
        throw EComPort(PortError::WriteFailedText(WinError::InvalidHandle));
    const QByteArray bytes = Win1251::encode(text);
    QDeadlineTimer deadline(100 * bytes.size() + 1000, Qt::PreciseTimer);
    m_inWrite = true;
    const qint64 queued = m_port.write(bytes);
    bool ok = queued == bytes.size();
    bool timedOut = false;
    while (ok && m_port.isOpen() && m_port.bytesToWrite() > 0) {
        if (deadline.hasExpired() ||
            !m_port.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
            if (isEmptyRead(m_port.error())) {
                m_port.clearError(); // an empty read while waiting
                continue;
            }
            ok = false;
            timedOut = m_port.error() == QSerialPort::TimeoutError || deadline.hasExpired();
        }
    }
    m_inWrite = false;
    if (!m_port.isOpen())
        ok = false;
    if (!ok && timedOut) {
        // What could not go out in time is dropped, so that it cannot join the next frame.
        m_port.clear(QSerialPort::Output);
        m_port.clearError();
        throw EComPort(PortError::WriteFailedText(WinError::Timeout));
    }
    if (!ok) {
        // The device refused the write: it is gone, as when a read fails. Reported once, through
        // Failed; the caller's exception is marked as told so it is not shown again.
        const QString message = PortError::WriteFailedText(kDeviceLost);
        EComPort failure(message);
        if (failAndClose(message))
            failure.SetAlreadyReported();
        throw failure;
    }
    if (m_rxPending) {
        // Input that came in while the write was waiting is announced now, once the sender has
        // finished, so that no handler runs inside another.
        m_rxPending = false;
        QMetaObject::invokeMethod(this, &TComPort::onReadyRead, Qt::QueuedConnection);
    }
    return static_cast<int>(queued);
}

QString TComPort::ReadStr(int count) {
    if (!m_port.isOpen())
        throw EComPort(PortError::ReadFailedText(WinError::InvalidHandle));
    if (count <= 0)
        return {};
    const QByteArray bytes = m_port.read(count);
    return Win1251::decode(bytes);
}

int TComPort::InputCount() const {
    return m_port.isOpen() ? static_cast<int>(m_port.bytesAvailable()) : 0;
}

void TComPort::onReadyRead() {
    if (!m_port.isOpen() || m_failing)
        return;
    if (m_inWrite) {
        m_rxPending = true;
        return;
    }
    const int waiting = static_cast<int>(m_port.bytesAvailable());
    if (waiting > 0)
        emit RxChar(waiting);
}

void TComPort::onError(QSerialPort::SerialPortError error) {
    // Once the device is gone QSerialPort repeats these in a tight loop; the first one is taken as
    // fatal and the rest are ignored until the port has been closed.
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    if (m_failing || !m_port.isOpen())
        return;
    if (isEmptyRead(error)) {
        m_port.clearError();
        return;
    }
    m_failing = true;
    // Closed from the event loop, not from inside QSerialPort's own notifier.
    QMetaObject::invokeMethod(
        this, [this] { failAndClose(PortError::ReadFailedText(kDeviceLost)); },
        Qt::QueuedConnection);
}

bool TComPort::isEmptyRead(QSerialPort::SerialPortError error) const {
    // QSerialPort also reports a read that found nothing (a write's wait took the input first) as
    // a read error, or as a resource error when the read said EAGAIN; the device is still there.
    return (error == QSerialPort::ReadError || error == QSerialPort::ResourceError) &&
           !deviceGone();
}

bool TComPort::failAndClose(const QString& message) {
    if (!m_port.isOpen())
        return false;
    Close();
    m_failing = false;
    emit Failed(message);
    return true;
}
