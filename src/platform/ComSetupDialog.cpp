#include "ComSetupDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QSerialPortInfo>
#include <QVBoxLayout>

#include <future>

namespace {

QStringList listSystemPorts() {
    QStringList names;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports) {
#ifdef Q_OS_WIN
        // "COM1", as the settings file keeps it; QSerialPort opens it by that name.
        names << info.portName();
#else
        // The full device path, so that devices outside /dev open too.
        names << info.systemLocation();
#endif
    }
    return names;
}

// Used once: a later dialog lists the ports afresh, since adapters come and go.
std::future<QStringList>& prefetched() {
    static std::future<QStringList> listing;
    return listing;
}

} // namespace

TComSetupFrm::TComSetupFrm(const TComPortSettings& settings, const QStringList& ports,
                           QWidget* parent)
    : QDialog(parent), m_settings(settings) {
    setWindowTitle(QStringLiteral("Setup"));

    QStringList portNames = ports;
    portNames.removeDuplicates();
    portNames.sort(Qt::CaseInsensitive);
    // An empty name is no port to pick: the list then opens with nothing chosen, and the empty
    // name stays unless the operator picks a port.
    if (!settings.Port.isEmpty() && !portNames.contains(settings.Port))
        portNames.append(settings.Port);

    auto* group = new QGroupBox(QStringLiteral(" Settings "), this);
    auto* form = new QFormLayout(group);
    m_port = addList(QStringLiteral("cbPort"), portNames, portNames.indexOf(settings.Port));
    m_baudRate = addList(QStringLiteral("cbBaudRate"), ComPortTexts::BaudRates(),
                         static_cast<int>(settings.BaudRate));
    m_dataBits = addList(QStringLiteral("cbDataBits"), ComPortTexts::DataBits(),
                         static_cast<int>(settings.DataBits));
    m_stopBits = addList(QStringLiteral("cbStopBits"), ComPortTexts::StopBits(),
                         static_cast<int>(settings.StopBits));
    m_parity = addList(QStringLiteral("cbParity"), ComPortTexts::Parities(),
                       static_cast<int>(settings.Parity));
    m_flowControl = addList(QStringLiteral("cbFlowControl"), ComPortTexts::FlowControls(),
                            static_cast<int>(settings.FlowControl.GetFlowControl()));
    form->addRow(QStringLiteral("Port"), m_port);
    form->addRow(QStringLiteral("Baud rate"), m_baudRate);
    form->addRow(QStringLiteral("Data bits"), m_dataBits);
    form->addRow(QStringLiteral("Stop bits"), m_stopBits);
    form->addRow(QStringLiteral("Parity"), m_parity);
    form->addRow(QStringLiteral("Flow control"), m_flowControl);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);

    // Top to bottom, then the buttons; Enter presses OK from any list, Esc cancels.
    setTabOrder(m_port, m_baudRate);
    setTabOrder(m_baudRate, m_dataBits);
    setTabOrder(m_dataBits, m_stopBits);
    setTabOrder(m_stopBits, m_parity);
    setTabOrder(m_parity, m_flowControl);
    setTabOrder(m_flowControl, ok);
    setTabOrder(ok, cancel);
    m_port->setFocus();
}

// Centred on the screen rather than over a parent: at start-up the main window is not shown yet.
void TComSetupFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QScreen* display = screen())
        move(display->availableGeometry().center() - frameGeometry().center() + pos());
}

QComboBox* TComSetupFrm::addList(const QString& objectName, const QStringList& items, int current) {
    auto* list = new QComboBox(this);
    list->setObjectName(objectName);
    list->setEditable(false);
    list->addItems(items);
    list->setCurrentIndex(current);
    return list;
}

TComPortSettings TComSetupFrm::settings() const {
    TComPortSettings chosen = m_settings;
    if (m_port->currentIndex() >= 0)
        chosen.Port = m_port->currentText();
    chosen.BaudRate = static_cast<TBaudRate>(m_baudRate->currentIndex());
    chosen.DataBits = static_cast<TDataBits>(m_dataBits->currentIndex());
    chosen.StopBits = static_cast<TStopBits>(m_stopBits->currentIndex());
    chosen.Parity = static_cast<TParityBits>(m_parity->currentIndex());
    chosen.FlowControl.SetFlowControl(static_cast<TFlowControl>(m_flowControl->currentIndex()));
    return chosen;
}

QStringList TComSetupFrm::systemPorts() {
    if (prefetched().valid())
        return prefetched().get();
    return listSystemPorts();
}

void TComSetupFrm::prefetchSystemPorts() {
    if (!prefetched().valid())
        prefetched() = std::async(std::launch::async, listSystemPorts);
}
