#pragma once

#include "platform/serial/ComPortSettings.h"
#include "platform/serial/SerialPortList.h"

#include <QDialog>
#include <QStringList>

class QComboBox;

// The modal set-up dialog in which the operator picks the port and its line settings; it only
// returns the choice and does no I/O of its own.
class TComSetupFrm : public QDialog {
    Q_OBJECT
public:
    // ports: what the "Port" list offers, in this order, each with its description as a tool
    // tip (plain text); the current port name is added when it is not among them, so that a name
    // kept in the settings file can still be chosen. The list is editable: a typed name is used
    // as typed, in the characters that "./test.ini" can keep (Windows-1251, one line). A port
    // whose name it cannot keep is shown but cannot be chosen, and a note under the settings
    // names it. The current name, when the system does not list it, is shown and handed back as
    // it is, even one that test.ini cannot store again (a lone CR), and the note says so; a name
    // too long to lay out is shown cut (see LongText) and handed back whole.
    TComSetupFrm(const TComPortSettings& settings, const QList<TPortEntry>& ports,
                 QWidget* parent = nullptr);
    // The same for bare names, put in SerialPortList's order.
    TComSetupFrm(const TComPortSettings& settings, const QStringList& ports,
                 QWidget* parent = nullptr);

    // The settings given to the constructor with the six choices applied; a flow-control choice
    // of "Custom" leaves the individual flags as they were.
    TComPortSettings settings() const;

    // The serial ports that the system reports, by the names the serial port opens them by, and
    // their stable names (SerialPortList::List). The first call takes the listing that
    // prefetchSystemPorts started, if any.
    static QList<TPortEntry> systemPorts();
    // Starts listing the system's ports on another thread. Listing them walks the device tree and
    // takes tens of milliseconds, which the start-up then spends building the window instead.
    static void prefetchSystemPorts();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QComboBox* addList(const QString& objectName, const QStringList& items, int current);

    TComPortSettings m_settings;
    QString m_longPort; // the stored name shown cut, whole; null when none is
    QComboBox* m_port = nullptr;
    QComboBox* m_baudRate = nullptr;
    QComboBox* m_dataBits = nullptr;
    QComboBox* m_stopBits = nullptr;
    QComboBox* m_parity = nullptr;
    QComboBox* m_flowControl = nullptr;
};
