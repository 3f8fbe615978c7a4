#include "Unit1.h"

#include "DeviceSettings.h"
#include "EventLog.h"
#include "ModuleState.h"
#include "PageSwitchGuard.h"
#include "PortSession.h"
#include "platform/serial/ComPort.h"
#include "platform/system/Timer.h"
#include "platform/widgets/Attention.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/ComSetupDialog.h"
#include "platform/widgets/Edit.h"
#include "platform/widgets/ErrorBox.h"
#include "platform/widgets/GroupBox.h"
#include "platform/widgets/ScreenFit.h"
#include "platform/widgets/ScrollBar.h"
#include "platform/widgets/UpDown.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>

TForm1* Form1 = nullptr;

namespace {

// "MS Sans Serif" is not on Linux; Liberation Sans has the metrics of the Windows sans faces.
const QString kSansFamily = QStringLiteral("Liberation Sans");

const QString kStatusText =
    QStringLiteral("support@velorin.example  04.05.2014   Дорогу осилит идущий!");

template <typename W>
W* place(W* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, int left, int top,
                    int width, int height) {
    return place(new TButton(caption, parent), name, left, top, width, height);
}

// Labels show replies and stored names, outside text: always as plain text, never as markup.
QLabel* plainLabel(const QString& caption, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(caption);
    return l;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption, int left, int top) {
    auto* l = plainLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->move(left, top);
    l->adjustSize();
    return l;
}

QLineEdit* edit(QWidget* parent, const char* name, const QString& text, int left, int top,
                int width, int height) {
    return place(new QLineEdit(text, parent), name, left, top, width, height);
}

// A name or address field of the settings page.
TEdit* settingsField(QWidget* parent, const char* name, const QString& text, int left, int top,
                     int width, int height) {
    return place(new TEdit(text, parent), name, left, top, width, height);
}

QGroupBox* group(QWidget* parent, const char* name, const QString& caption, int left, int top,
                 int width, int height) {
    return place(new TGroupBox(caption, parent), name, left, top, width, height);
}

QFont pixelFont(int pixels) {
    QFont f(kSansFamily);
    f.setPixelSize(pixels);
    return f;
}

void makeRed(QLabel* l, int pixels) {
    l->setFont(pixelFont(pixels));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    l->setPalette(p);
}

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

TForm1::TForm1(ModuleState& state, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_isForm1((Form1 = this) != nullptr), State(state),
      Session(new TPortSession(kPortSettingsFile, this)),
      Link(Session->Port(), state.Devices, *this),
      Lighting(
          LightingPage,
          [this](const QString& adr, const QString& cmd) { Link.SendCommand(adr, cmd); },
          [this] { return State.Devices.AdrLed; }) {
    buildComponents();
    LightingPage.Bind({SB1, UpDown1, Edit3, UpDown2, Edit4, UpDown3, Edit5, Timer1});
    setTabOrders();
    bindEvents();
    PageGuard = new PageSwitchGuard(PageControl1);
    PageGuard->Watch(TabSheet1);
    PageGuard->Watch(TabSheet2);
}

TForm1::~TForm1() {
    Timer1->SetEnabled(false);
    ComPort->Close();
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::buildComponents() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    QFont windowFont(kSansFamily);
    windowFont.setPointSize(8);
    setFont(windowFont);
    setFixedSize(473, 398);
    TScreenFit::Place(this, QPoint(181, 70));
    setWindowIcon(QIcon(QStringLiteral(":/velorin-panel.png")));

    StatusBar1 = place(new QStatusBar(this), "StatusBar1", 0, 377, 473, 21);
    StatusBar1->setSizeGripEnabled(false);
    auto* statusPanel = plainLabel(kStatusText, StatusBar1);
    statusPanel->setObjectName(QStringLiteral("StatusPanel"));
    statusPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusPanel->setFont(QFont(kSansFamily, 8));
    StatusBar1->addWidget(statusPanel, 1);
    // The bar hides its panel for a message only while it is on screen; a message given before
    // the window is shown (a port that failed at start-up) would be drawn over the panel's text.
    connect(StatusBar1, &QStatusBar::messageChanged, statusPanel,
            [statusPanel](const QString& message) { statusPanel->setVisible(message.isEmpty()); });

    PageControl1 = place(new QTabWidget(this), "PageControl1", 4, 4, 465, 369);
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    TabSheet4 = new QWidget;
    TabSheet4->setObjectName(QStringLiteral("TabSheet4"));
    PageControl1->addTab(TabSheet1, QStringLiteral("РЕЛЕ"));
    PageControl1->addTab(TabSheet2, QStringLiteral("ДАТЧИК"));
    PageControl1->addTab(TabSheet4, QStringLiteral("ОСВЕЩЕНИЕ"));
    PageControl1->addTab(TabSheet3, QStringLiteral("НАСТРОЙКИ"));

    // Relay page.
    GroupBox4 = group(TabSheet1, "GroupBox4", QStringLiteral("Плата реле"), 8, 8, 445, 329);
    lblNameRele = label(GroupBox4, "lblNameRele", QStringLiteral("lblNameRele"), 56, 16);
    lblDispRele = label(GroupBox4, "lblDispRele", QStringLiteral("lblDispRele"), 56, 52);
    makeRed(lblDispRele, 11);
    lblDispRele->adjustSize();
    btnGetRele = button(GroupBox4, "btnGetRele", QStringLiteral("ПОЛУЧИТЬ СОСТОЯНИЕ РЕЛЕ"), 52, 100,
                        341, 45);
    btnReleOn = button(GroupBox4, "btnReleOn", QStringLiteral("ВКЛЮЧИТЬ РЕЛЕ"), 52, 152, 341, 45);
    btnReleOff =
        button(GroupBox4, "btnReleOff", QStringLiteral("ВЫКЛЮЧИТЬ РЕЛЕ"), 52, 204, 341, 45);
    btnGetTempR =
        button(GroupBox4, "btnGetTempR", QStringLiteral("ПОЛУЧИТЬ ТЕМПЕРАТУРУ"), 52, 260, 341, 49);

    // Sensor page.
    lblNameSensor = label(TabSheet2, "lblNameSensor", QStringLiteral("lblNameSensor"), 76, 40);
    lblDispSensor = label(TabSheet2, "lblDispSensor", QStringLiteral("lblDispSensor"), 72, 80);
    makeRed(lblDispSensor, 11);
    lblDispSensor->adjustSize();
    btnGetLed = button(TabSheet2, "btnGetLed", QStringLiteral("ПОЛУЧИТЬ СОСТОЯНИЕ СВЕТОДИОДА"), 68,
                       112, 329, 49);
    btnLedOn = button(TabSheet2, "btnLedOn", QStringLiteral("ВКЛЮЧИТЬ СВЕТОДИОД ДАТЧИКА"), 68, 172,
                      329, 45);
    btnLedOff = button(TabSheet2, "btnLedOff", QStringLiteral("ВЫКЛЮЧИТЬ СВЕТОДИОД ДАТЧИКА"), 68,
                       228, 329, 45);
    btnGetTempS = button(TabSheet2, "btnGetTempS", QStringLiteral("ПОЛУЧИТЬ ТЕМПЕРАТУРУ ДАТЧИКА"),
                         68, 284, 329, 45);

    // Lighting page.
    GroupBox5 = group(TabSheet4, "GroupBox5", QStringLiteral("Контроллер LED"), 0, 16, 457, 329);
    lblNameLed = label(GroupBox5, "lblNameLed", QStringLiteral("lblNameLed"), 40, 16);
    Label6 = place(plainLabel(QString(33, u' ') + QStringLiteral("ДИММИРОВАНИЕ") +
                                  QString(29, u' ') + QStringLiteral("ЗАДЕРЖКА/УРОВЕНЬ"),
                              GroupBox5),
                   "Label6", 48, 48, 400, 13);
    SB1 = place(new TScrollBar(GroupBox5), "SB1", 40, 72, 249, 41);
    SB1->setRange(0, 254);
    SB1->setValue(0);
    Button9 = button(GroupBox5, "Button9", QStringLiteral("СТАРТ"), 296, 72, 57, 41);
    Edit3 = edit(GroupBox5, "Edit3", QStringLiteral("25"), 360, 72, 49, 37);
    UpDown1 = place(new TUpDown(Edit3, 25, 255, 25, GroupBox5), "UpDown1", 409, 72, 24, 37);
    Button5 = button(GroupBox5, "Button5", QStringLiteral("ВКЛЮЧИТЬ"), 40, 128, 313, 41);
    Edit4 = edit(GroupBox5, "Edit4", QStringLiteral("0"), 360, 128, 49, 37);
    UpDown2 = place(new TUpDown(Edit4, 0, 10, 0, GroupBox5), "UpDown2", 409, 128, 24, 37);
    Button6 = button(GroupBox5, "Button6", QStringLiteral("ВЫКЛЮЧИТЬ"), 40, 184, 313, 41);
    Edit5 = edit(GroupBox5, "Edit5", QStringLiteral("0"), 360, 184, 49, 37);
    UpDown3 = place(new TUpDown(Edit5, 0, 10, 0, GroupBox5), "UpDown3", 409, 184, 24, 37);
    Button7 = button(GroupBox5, "Button7", QStringLiteral("ТЕМПЕРАТУРА"), 40, 240, 313, 41);
    for (QLineEdit* e : {Edit3, Edit4, Edit5}) {
        e->setReadOnly(true);
        e->setFont(pixelFont(24));
    }
    lblTempLed = label(GroupBox5, "lblTempLed", QString(), 360, 248);
    makeRed(lblTempLed, 24);
    lblTempLed->resize(6, 29);

    // Settings page.
    GroupBox1 = group(TabSheet3, "GroupBox1", QStringLiteral("COM порт"), 8, 4, 441, 53);
    Button1 = button(GroupBox1, "Button1", QStringLiteral("Открыть"), 340, 16, 93, 25);
    GroupBox1->hide();

    GroupBox2 = group(TabSheet3, "GroupBox2", QStringLiteral("Радио  реле"), 8, 64, 441, 57);
    Label1 = label(GroupBox2, "Label1", QStringLiteral("Название реле"), 156, 8);
    Label2 = label(GroupBox2, "Label2", QStringLiteral("Адрес "), 252, 8);
    txtSetNameRele =
        settingsField(GroupBox2, "txtSetNameRele", QStringLiteral("РАДИО РЕЛЕ"), 144, 24, 105, 21);
    txtSetAdrRele = settingsField(GroupBox2, "txtSetAdrRele", QStringLiteral("1"), 248, 24, 33, 21);
    Button2 = button(GroupBox2, "Button2", QStringLiteral("Сохранить"), 340, 16, 93, 25);
    Button2->hide();

    GroupBox3 = group(TabSheet3, "GroupBox3", QStringLiteral("Радио-датчик"), 8, 128, 441, 57);
    Label3 = label(GroupBox3, "Label3", QStringLiteral("Название датчика"), 148, 8);
    Label4 = label(GroupBox3, "Label4", QStringLiteral("Адрес"), 252, 8);
    txtSetNameSensor = settingsField(GroupBox3, "txtSetNameSensor", QStringLiteral("РАДИО ДАТЧИК"),
                                     144, 24, 105, 21);
    txtSetAdrSensor =
        settingsField(GroupBox3, "txtSetAdrSensor", QStringLiteral("2"), 248, 24, 33, 21);
    Button3 = button(GroupBox3, "Button3", QStringLiteral("Сохранить"), 340, 20, 93, 25);
    Button3->hide();

    GroupBox6 = group(TabSheet3, "GroupBox6", QStringLiteral("Радио-LED"), 8, 192, 441, 57);
    Label5 = label(GroupBox6, "Label5",
                   QStringLiteral("  Название LED") + QString(9, u' ') + QStringLiteral("Адрес"),
                   144, 8);
    txtSetNameLed = settingsField(GroupBox6, "txtSetNameLed", QStringLiteral("КОНТРОЛЛЕР LED"), 144,
                                  24, 105, 21);
    txtSetAdrLed = settingsField(GroupBox6, "txtSetAdrLed", QStringLiteral("3"), 248, 24, 33, 21);
    Button4 = button(GroupBox6, "Button4", QStringLiteral("Сохранить"), 344, 16, 89, 25);
    Button4->hide();

    Button8 = button(TabSheet3, "Button8", QStringLiteral("Сохранить"), 152, 264, 145, 25);

    ComPort = &Session->Port();
    Timer1 = new TTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));

    PageControl1->setCurrentWidget(TabSheet4);

    // Screen readers would otherwise name these fields after their group box: each gets the
    // text beside or above it.
    SB1->setAccessibleName(QStringLiteral("ДИММИРОВАНИЕ"));
    Edit3->setAccessibleName(QStringLiteral("ЗАДЕРЖКА/УРОВЕНЬ: СТАРТ"));
    Edit4->setAccessibleName(QStringLiteral("ЗАДЕРЖКА/УРОВЕНЬ: ВКЛЮЧИТЬ"));
    Edit5->setAccessibleName(QStringLiteral("ЗАДЕРЖКА/УРОВЕНЬ: ВЫКЛЮЧИТЬ"));
    txtSetNameRele->setAccessibleName(QStringLiteral("Название реле"));
    txtSetAdrRele->setAccessibleName(QStringLiteral("Адрес"));
    txtSetNameSensor->setAccessibleName(QStringLiteral("Название датчика"));
    txtSetAdrSensor->setAccessibleName(QStringLiteral("Адрес"));
    txtSetNameLed->setAccessibleName(QStringLiteral("Название LED"));
    txtSetAdrLed->setAccessibleName(QStringLiteral("Адрес"));
}

void TForm1::setTabOrders() {
    const QList<QWidget*> chain{btnGetRele,
                                btnReleOn,
                                btnReleOff,
                                btnGetTempR, // relay page
                                btnGetTempS,
                                btnLedOn,
                                btnLedOff,
                                btnGetLed, // sensor page
                                SB1,
                                Edit3,
                                Button5,
                                Button6,
                                Button7,
                                Edit4,
                                Edit5,
                                Button9, // lighting page
                                Button1,
                                txtSetNameRele,
                                txtSetAdrRele,
                                Button2,
                                txtSetNameSensor, // settings page
                                txtSetAdrSensor,
                                Button3,
                                txtSetNameLed,
                                txtSetAdrLed,
                                Button4,
                                Button8};
    QWidget::setTabOrder(PageControl1, chain.first());
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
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
    // The record comes first, so that a line is written before a box can hold the loop.
    connect(Session, &TPortSession::Opened, this, &EventLog::PortOpened);
    connect(Session, &TPortSession::Reopened, this, &EventLog::PortOpenAgain);
    connect(Session, &TPortSession::Lost, this, &EventLog::PortLost);
    connect(Session, &TPortSession::OpenFailed, this, &EventLog::PortOpenFailed);
    connect(Session, &TPortSession::StoreRefused, this, &EventLog::SaveRefused);
    connect(Session, &TPortSession::Opened, this, &TForm1::PortSessionOpened);
    connect(Session, &TPortSession::Reopened, this, &TForm1::PortSessionReopened);
    connect(Session, &TPortSession::NotOpen, this, &TForm1::PortSessionNotOpen);
    connect(Session, &TPortSession::OpenFailed, this, &TForm1::PortSessionOpenFailed);
    connect(Session, &TPortSession::Lost, this, &TForm1::PortSessionLost);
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
    Link.ComPortRxChar(count);
}

void TForm1::PortSessionOpened(const QString& /*port*/) {
    showPortOpen(true);
    StatusBar1->clearMessage();
}

void TForm1::PortSessionReopened(const QString& port) {
    showPortOpen(true);
    StatusBar1->showMessage(QStringLiteral("Порт %1 снова открыт").arg(port), kReopenedMessageMs);
}

void TForm1::PortSessionNotOpen(const QString& port, TPortAwait awaiting) {
    showPortOpen(false);
    // A ramp or delay would only fail again at its next send, once per tick while a box is
    // open; with the port closed it ends here.
    Lighting.Stop();
    // Shown for as long as the port is not open; the bar's own text comes back when it opens.
    StatusBar1->showMessage(PortStatusText(port, awaiting));
}

void TForm1::PortSessionOpenFailed(const QString& /*port*/, const QString& message,
                                   TPortCause /*cause*/) {
    ErrorBox::Show(message);
}

void TForm1::PortSessionLost(const QString& /*port*/, const QString& message) {
    ErrorBox::Show(message);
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
