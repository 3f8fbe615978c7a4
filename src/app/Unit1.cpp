#include "Unit1.h"

#include "AlarmNotice.h"
#include "ModuleState.h"
#include "PageSwitchGuard.h"
#include "PanelAssembly.h"
#include "PortSession.h"
#include "platform/serial/ComPort.h"
#include "platform/system/Timer.h"
#include "platform/widgets/Attention.h"
#include "platform/widgets/ComSetupDialog.h"
#include "platform/widgets/Edit.h"
#include "platform/widgets/ErrorBox.h"
#include "platform/widgets/ScrollBar.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>

TForm1* Form1 = nullptr;

namespace {

// Caption set the way a label shows status: the whole text replaced, the label fitted to it.
void setCaption(QLabel* l, const QString& text) {
    l->setText(text);
    l->adjustSize();
}

void setFontPoints(QLabel* l, int points) {
    QFont f = l->font();
    f.setPointSize(points);
    l->setFont(f);
    l->adjustSize();
}

} // namespace

TForm1::TForm1(PanelAssembly& panel, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_isForm1((Form1 = this) != nullptr), State(panel.State), Session(&panel.Session),
      Link(panel.Link), Lighting(panel.Lighting), Tones(panel.Tones), Alarms(panel.Alarms),
      m_time(panel.Time),
      m_reopenedShown(m_time.NewTimer(SourceTimer::Kind::SingleShot, Qt::CoarseTimer)),
      m_portBoxes([](const QString& message) { ErrorBox::Show(message); }) {
    buildComponents();
    panel.LightingPage.Bind({SB1, UpDown1, Edit3, UpDown2, Edit4, UpDown3, Edit5, Timer1});
    setTabOrders();
    bindEvents();
    PageGuard = new PageSwitchGuard(PageControl1, m_time);
    PageGuard->Watch(TabSheet1);
    PageGuard->Watch(TabSheet2);
}

// The port is the session's, and closes with it; a ramp or delayed switch in progress ends and
// sends nothing more once the window goes, and the controller is left with no run on controls
// that are gone.
TForm1::~TForm1() {
    Lighting.Stop();
    Timer1->SetEnabled(false);
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::bindEvents() {
    auto bind = [this](QPushButton* b, void (TForm1::*handler)()) {
        connect(b, &QPushButton::clicked, this,
                [this, handler] { ErrorBox::Guard([&] { (this->*handler)(); }); });
    };
    bind(btnGetRele, &TForm1::btnGetReleClick);
    bind(btnReleOn, &TForm1::btnReleOnClick);
    bind(btnReleOff, &TForm1::btnReleOffClick);
    bind(btnGetTempR, &TForm1::btnGetTempRClick);
    bind(btnGetLed, &TForm1::btnGetLedClick);
    bind(btnLedOn, &TForm1::btnLedOnClick);
    bind(btnLedOff, &TForm1::btnLedOffClick);
    bind(btnGetTempS, &TForm1::btnGetTempSClick);
    bind(Button5, &TForm1::Button5Click);
    bind(Button6, &TForm1::Button6Click);
    bind(Button7, &TForm1::Button7Click);
    bind(Button9, &TForm1::Button9Click);
    bind(Button1, &TForm1::Button1Click);
    bind(Button2, &TForm1::Button2Click);
    bind(Button3, &TForm1::Button3Click);
    bind(Button4, &TForm1::Button4Click);
    bind(Button8, &TForm1::Button8Click);
    connect(SB1, &QScrollBar::valueChanged, this,
            [this] { ErrorBox::Guard([this] { SB1Change(); }); });
    connect(Timer1, &TTimer::Timer, this, [this] { ErrorBox::Guard([this] { Timer1Timer(); }); });
    connect(ComPort, &TComPort::RxChar, this,
            [this](int count) { ErrorBox::Guard([this, count] { ComPortRxChar(count); }); });
    connect(Session, &TPortSession::Opened, this, &TForm1::PortSessionOpened);
    connect(Session, &TPortSession::Reopened, this, &TForm1::PortSessionReopened);
    connect(Session, &TPortSession::NotOpen, this, &TForm1::PortSessionNotOpen);
    connect(Session, &TPortSession::OpenFailed, this, &TForm1::PortSessionOpenFailed);
    connect(Session, &TPortSession::Lost, this, &TForm1::PortSessionLost);
    connect(m_reopenedShown.get(), &SourceTimer::Timeout, this, [this] {
        if (StatusBar1->currentMessage() == m_reopenedText)
            StatusBar1->clearMessage();
    });
}

// Relay and sensor panels: one frame per press; the switching buttons then show their state at
// once, without waiting for an answer. A failed send leaves the label as it was.
void TForm1::btnGetReleClick() {
    Link.SendCommand(State.Devices.AdrRele, QStringLiteral("GetR"));
}
void TForm1::btnReleOnClick() {
    sendAndShow(State.Devices.AdrRele, QStringLiteral("SetR1"), lblDispRele,
                QStringLiteral("РЕЛЕ ВКЛЮЧЕНО"));
}
void TForm1::btnReleOffClick() {
    sendAndShow(State.Devices.AdrRele, QStringLiteral("SetR0"), lblDispRele,
                QStringLiteral("РЕЛЕ ВЫКЛЮЧЕНО"));
}
void TForm1::btnGetTempRClick() {
    Link.SendCommand(State.Devices.AdrRele, QStringLiteral("GetC"));
}
void TForm1::btnGetLedClick() {
    Link.SendCommand(State.Devices.AdrSensor, QStringLiteral("GetR"));
}
void TForm1::btnLedOnClick() {
    sendAndShow(State.Devices.AdrSensor, QStringLiteral("SetR1"), lblDispSensor,
                QStringLiteral("СВЕТОДИОД  ВКЛЮЧЕН"));
}
void TForm1::btnLedOffClick() {
    sendAndShow(State.Devices.AdrSensor, QStringLiteral("SetR0"), lblDispSensor,
                QStringLiteral("СВЕТОДИОД ВЫКЛЮЧЕН"));
}
void TForm1::btnGetTempSClick() {
    Link.SendCommand(State.Devices.AdrSensor, QStringLiteral("GetC"));
}

void TForm1::sendAndShow(const QString& address, const QString& command, QLabel* label,
                         const QString& text) {
    Link.SendCommand(address, command);
    setCaption(label, text);
}

// Lighting controller.
void TForm1::SB1Change() {
    Lighting.SendDacLevel();
}
void TForm1::Button5Click() {
    Lighting.SwitchOnAfterDelay();
}
void TForm1::Button6Click() {
    Lighting.SwitchOffAfterDelay();
}
void TForm1::Button7Click() {
    Lighting.AskTemperature();
}
void TForm1::Button9Click() {
    Lighting.StartRamp();
}
void TForm1::Timer1Timer() {
    Lighting.Tick();
}

void TForm1::ComPortRxChar(int count) {
    Link.ComPortRxChar(count, *this);
}

void TForm1::PortSessionOpened(const QString& /*port*/) {
    m_portBoxes.Opened();
    showPortOpen(true);
    showStatus(QString());
}

void TForm1::PortSessionReopened(const QString& port) {
    m_portBoxes.Opened();
    showPortOpen(true);
    m_reopenedText = QStringLiteral("Порт %1 снова открыт").arg(port);
    showStatus(m_reopenedText);
    m_reopenedShown->Start(kReopenedMessageMs);
}

// A lighting run is not ended here: the port's loss ends it (PanelAssembly), and a change of what
// the panel waits for does not.
void TForm1::PortSessionNotOpen(const QString& port, TPortAwait awaiting) {
    m_portBoxes.NotOpen(awaiting);
    showPortOpen(false);
    // Shown for as long as the port is not open; the bar's own text comes back when it opens.
    showStatus(PortStatusText(port, awaiting));
}

void TForm1::PortSessionOpenFailed(const QString& /*port*/, const QString& message,
                                   TPortCause cause) {
    m_portBoxes.OpenFailed(message, cause);
}

void TForm1::PortSessionLost(const QString& /*port*/, const QString& message) {
    m_portBoxes.Lost(message);
}

void TForm1::showStatus(const QString& text) {
    m_reopenedShown->Stop();
    if (text.isEmpty())
        StatusBar1->clearMessage();
    else
        StatusBar1->showMessage(text);
}

// What the panel waits for comes first, the port last: a long stable name is cut off at the bar's
// right edge, not the reason.
QString TForm1::PortStatusText(const QString& port, TPortAwait awaiting) {
    if (port.trimmed().isEmpty())
        return QStringLiteral("Порт не выбран");
    switch (awaiting) {
    case TPortAwait::Nothing:
        break;
    case TPortAwait::Device:
        return QStringLiteral("Устройство не подключено. Ожидание порта %1").arg(port);
    case TPortAwait::Access:
        return QStringLiteral("Нет прав доступа. Ожидание порта %1").arg(port);
    case TPortAwait::Release:
        return QStringLiteral("Порт занят другой программой. Ожидание порта %1").arg(port);
    case TPortAwait::Retry:
        return QStringLiteral("Порт не открывается. Ожидание порта %1").arg(port);
    }
    return QStringLiteral("Порт не открыт: %1").arg(port);
}

QList<QPushButton*> TForm1::PortDependentButtons() const {
    return {btnGetRele, btnGetTempR, btnReleOn, btnReleOff, btnGetTempS};
}

void TForm1::showPortOpen(bool open) {
    Button1->setEnabled(!open);
    for (QPushButton* b : PortDependentButtons())
        b->setEnabled(open);
}

// Display operations.
void TForm1::ShowReleStatus(const QString& text) {
    setCaption(lblDispRele, text);
}
void TForm1::ShowSensorStatus(const QString& text) {
    setCaption(lblDispSensor, text);
}
void TForm1::ShowLedTemperature(const QString& text) {
    setCaption(lblTempLed, text);
}
void TForm1::ShowRelePage() {
    PageGuard->BringForward(TabSheet1);
}
void TForm1::ShowSensorPage() {
    PageGuard->BringForward(TabSheet2);
}
void TForm1::Beep(int frequencyHz, int durationMs) {
    // Only an alarm sounds a tone; an operator who is not looking, or has no sound, sees the
    // window ask for attention.
    Attention::Request(this);
    Tones.Play(frequencyHz, durationMs);
}

void TForm1::AlarmRaised(const QString& sensorNumber, const QString& boardNumber) {
    Alarms.Record(sensorNumber, boardNumber, State.Devices);
    if (m_alarmNotice)
        m_alarmNotice->Raise(sensorNumber, boardNumber, State.Devices,
                             isActiveWindow() && !isMinimized());
}

void TForm1::SetAlarmNotice(AlarmNotice* notice) {
    if (m_alarmNotice)
        disconnect(m_alarmNotice, nullptr, this, nullptr);
    m_alarmNotice = notice;
    if (notice)
        connect(notice, &AlarmNotice::Activated, this, &TForm1::BackToAlarm);
}

// The operator's own way back: the sensor page is shown as a tab click shows it, with nothing held.
void TForm1::BackToAlarm() {
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    PageControl1->setCurrentWidget(TabSheet2);
}

void TForm1::FormCreate() {
    setWindowTitle(QStringLiteral("Базовый софт для датчиков ВЕЛОРИН 2014 v1.0"));
    showPortOpen(false);
    PageControl1->setCurrentWidget(TabSheet3);
    setFontPoints(lblDispRele, 16);
    setCaption(lblDispRele, QString());
    setFontPoints(lblNameRele, 16);
    setFontPoints(lblDispSensor, 16);
    setCaption(lblDispSensor, QString());
    setFontPoints(lblNameSensor, 16);
    setCaption(lblNameLed, QString());
    setFontPoints(lblNameLed, 16);
    try {
        Session->LoadSettings();
        setUpPort();
    } catch (...) {
        ErrorBox::Show(std::current_exception());
    }
    // Loaded even when the port could not be set up: otherwise the fields keep their design
    // texts, commands go to the default addresses, and the next save overwrites what the
    // operator had stored.
    LoadDeviceSettings(*this);
}

void TForm1::Button1Click() {
    setUpPort();
}

// The dialog returns the operator's choice; after Cancel the settings offered are stored and
// opened all the same. A failed open is told by the session, not thrown.
void TForm1::setUpPort() {
    const QList<TPortEntry> ports = TComSetupFrm::systemPorts();
    const TComPortSettings offered = Session->SettingsToOffer(ports);
    TComPortSettings chosen = offered;
    {
        TComSetupFrm dialog(offered, ports, this);
        if (dialog.exec() == QDialog::Accepted)
            chosen = dialog.settings();
    }
    Session->Apply(chosen);
}
void TForm1::Button2Click() {
    SaveDeviceSettings(*this, TDevice::Rele);
}
void TForm1::Button3Click() {
    SaveDeviceSettings(*this, TDevice::Sensor);
}
void TForm1::Button4Click() {
    SaveDeviceSettings(*this, TDevice::Led);
}
void TForm1::Button8Click() {
    // All three in one write: a refusal leaves nothing half-saved.
    SaveDeviceSettings(*this, {TDevice::Rele, TDevice::Sensor, TDevice::Led});
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormClose();
    // A ramp or delayed switch in progress sends nothing more once the window is closing.
    Timer1->SetEnabled(false);
    event->accept();
}
