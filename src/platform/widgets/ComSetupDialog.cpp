#include "platform/widgets/ComSetupDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <future>

namespace {

// Used once: a later dialog lists the ports afresh, since adapters come and go.
std::future<QList<TPortEntry>>& prefetched() {
    static std::future<QList<TPortEntry>> listing;
    return listing;
}

QList<TPortEntry> entriesOf(const QStringList& names) {
    QList<TPortEntry> entries;
    for (const QString& name : SerialPortList::Ordered(names))
        entries.append({name, QString()});
    return entries;
}

} // namespace

TComSetupFrm::TComSetupFrm(const TComPortSettings& settings, const QStringList& ports,
                           QWidget* parent)
    : TComSetupFrm(settings, entriesOf(ports), parent) {}

TComSetupFrm::TComSetupFrm(const TComPortSettings& settings, const QList<TPortEntry>& ports,
                           QWidget* parent)
    : QDialog(parent), m_settings(settings) {
    setWindowTitle(QStringLiteral("Setup"));

    QStringList portNames;
    QStringList descriptions;
    for (const TPortEntry& port : ports) {
        if (portNames.contains(port.Name))
            continue;
        portNames << port.Name;
        descriptions << port.Description;
    }
    // An empty name is no port to pick: the list then opens with nothing chosen, and the empty
    // name stays unless the operator picks or types a port.
    if (!settings.Port.isEmpty() && !portNames.contains(settings.Port)) {
        portNames << settings.Port;
        descriptions << QString();
    }

    auto* group = new QGroupBox(QStringLiteral(" Settings "), this);
    auto* form = new QFormLayout(group);
    m_port = addList(QStringLiteral("cbPort"), portNames, portNames.indexOf(settings.Port));
    // A path the system does not list (a pseudo-terminal, a link of one's own) can be typed.
    m_port->setEditable(true);
    m_port->setInsertPolicy(QComboBox::NoInsert);
    m_port->setEditText(settings.Port);
    for (int i = 0; i < descriptions.size(); ++i) {
        if (!descriptions[i].isEmpty())
            m_port->setItemData(i, descriptions[i], Qt::ToolTipRole);
    }
    auto describe = [this](int index) {
        m_port->setToolTip(index >= 0 ? m_port->itemData(index, Qt::ToolTipRole).toString()
                                      : QString());
    };
    connect(m_port, &QComboBox::currentIndexChanged, this, describe);
    describe(m_port->currentIndex());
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
    chosen.Port = m_port->currentText();
    chosen.BaudRate = static_cast<TBaudRate>(m_baudRate->currentIndex());
    chosen.DataBits = static_cast<TDataBits>(m_dataBits->currentIndex());
    chosen.StopBits = static_cast<TStopBits>(m_stopBits->currentIndex());
    chosen.Parity = static_cast<TParityBits>(m_parity->currentIndex());
    chosen.FlowControl.SetFlowControl(static_cast<TFlowControl>(m_flowControl->currentIndex()));
    return chosen;
}

QList<TPortEntry> TComSetupFrm::systemPorts() {
    if (prefetched().valid())
        return prefetched().get();
    return SerialPortList::List();
}

void TComSetupFrm::prefetchSystemPorts() {
    if (!prefetched().valid())
        prefetched() = std::async(std::launch::async, [] { return SerialPortList::List(); });
}
