#include "platform/widgets/ComSetupDialog.h"

#include "platform/common/Escapes.h"
#include "platform/widgets/LongText.h"
#include "platform/widgets/Win1251Validator.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <future>

namespace {

// Used once: a later dialog lists the ports afresh, since adapters come and go.
std::future<QList<TPortEntry>>& prefetched() {
    static std::future<QList<TPortEntry>> listing;
    return listing;
}

// Whether "./test.ini" can keep the name as it is: what the port box would take if typed.
bool storable(const QString& name) {
    QString kept = name;
    int position = 0;
    Win1251Validator().validate(kept, position);
    return kept == name;
}

bool hasLineBreak(const QString& name) {
    return name.contains(u'\r') || name.contains(u'\n');
}

// A name as the note shows it: its line breaks as \r and \n, a long one cut before its mark.
QString visible(const QString& name) {
    QString out;
    for (QChar ch : LongText::Shown(name)) {
        if (ch == u'\r' || ch == u'\n')
            out += Escapes::Sequence(ch.unicode());
        else
            out += ch;
    }
    return out;
}

// A tool tip shows as plain text whatever the device put in its strings: Qt takes a tool tip that
// looks like markup for rich text, so the text is given as escaped rich text of its own.
QString plainToolTip(const QString& text) {
    if (text.isEmpty())
        return text;
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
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
    // A name of the system's that "./test.ini" cannot keep would come back changed at the next
    // start and name no port; such a name is never chosen. A current name that the system does
    // not list was stored (or is the window's own): it is shown as it is, whatever it holds, so
    // that the operator sees what is stored, and a name that cannot be stored again (a lone CR
    // from an edited file) is refused when it is stored, leaving the file as it was.
    const bool listed = portNames.contains(settings.Port);
    const bool currentShown = !listed || storable(settings.Port);
    // An empty name is no port to pick: the list then opens with nothing chosen, and the empty
    // name stays unless the operator picks or types a port.
    if (!settings.Port.isEmpty() && !listed) {
        portNames << settings.Port;
        descriptions << QString();
    }

    // A stored name too long to lay out is shown cut, as a field shows a long value; its mark
    // stands for the rest, which settings() puts back.
    const int current = currentShown ? int(portNames.indexOf(settings.Port)) : -1;
    QStringList shownNames = portNames;
    if (current >= 0 && LongText::IsLong(settings.Port)) {
        m_longPort = settings.Port;
        shownNames[current] = LongText::Shown(settings.Port);
    }

    auto* group = new QGroupBox(QStringLiteral(" Settings "), this);
    auto* form = new QFormLayout(group);
    m_port = addList(QStringLiteral("cbPort"), shownNames, current);
    // A path the system does not list (a pseudo-terminal, a link of one's own) can be typed, in
    // the characters that the settings file can keep.
    m_port->setEditable(true);
    m_port->setInsertPolicy(QComboBox::NoInsert);
    auto* validator = new Win1251Validator(m_port);
    m_port->setValidator(validator);
    const QString shownName = current >= 0 ? shownNames[current] : QString();
    // What was stored goes in as it is; only what the operator types is checked.
    validator->TakeAsIs(shownName);
    m_port->setEditText(shownName);
    QStringList unstorable;
    QString storedUnstorable;
    auto* model = qobject_cast<QStandardItemModel*>(m_port->model());
    for (int i = 0; i < portNames.size(); ++i) {
        QString tip = descriptions[i];
        if (!storable(portNames[i])) {
            if (!listed && portNames[i] == settings.Port)
                storedUnstorable = portNames[i];
            else
                unstorable << portNames[i];
            tip = QStringLiteral("This name cannot be stored in test.ini.") +
                  (tip.isEmpty() ? QString() : QStringLiteral("\n") + tip);
            if (model)
                model->item(i)->setEnabled(false);
        }
        if (!tip.isEmpty())
            m_port->setItemData(i, plainToolTip(tip), Qt::ToolTipRole);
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
    QStringList said;
    if (!storedUnstorable.isEmpty())
        said << QStringLiteral("The stored port name cannot be stored again: it holds %1. OK "
                               "leaves test.ini as it is; choose or type a port to store "
                               "another:\n%2")
                    .arg(hasLineBreak(storedUnstorable)
                             ? QStringLiteral("a line break, shown here as \\r or \\n")
                             : QStringLiteral("characters outside Windows-1251"),
                         visible(storedUnstorable));
    if (!unstorable.isEmpty()) {
        QStringList names;
        for (const QString& name : unstorable)
            names << visible(name);
        said << QStringLiteral("Not offered, because test.ini cannot store the name "
                               "(characters outside Windows-1251); choose the port by "
                               "another name, e.g. its /dev/tty name:\n") +
                    names.join(QLatin1Char('\n'));
    }
    if (!said.isEmpty()) {
        // Said as the dialog opens, so that the operator does not pick a port that the next
        // start could not find again.
        auto* note = new QLabel(this);
        note->setObjectName(QStringLiteral("lblPortNote"));
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setText(said.join(QLatin1Char('\n')));
        layout->addWidget(note);
    }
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
    // A long stored name shown cut: its mark stands for the rest.
    if (!m_longPort.isNull())
        chosen.Port = LongText::Whole(chosen.Port, m_longPort);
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
