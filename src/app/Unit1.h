#pragma once

#include "DeviceSettings.h"
#include "PortBoxes.h"
#include "link/DeviceDisplay.h"
#include "link/DeviceTable.h"
#include "platform/serial/PortError.h"
#include "platform/widgets/Edit.h"

#include <QPointer>
#include <QWidget>

#include <initializer_list>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class AlarmLog;
class AlarmNotice;
class DeviceLink;
class LightingController;
class PageSwitchGuard;
class PanelAssembly;
class SourceTimer;
class TComPort;
class TimeSource;
class TPortSession;
class ToneWorker;
class TScrollBar;
class TTimer;
class TUpDown;
struct ModuleState;

// The program's one window: the four pages with every control, each event bound to its handler,
// the display operations that the device link performs on it, and its reactions to the port
// session. The parts it works with are the application's (PanelAssembly), made before it.
class TForm1 : public QWidget, public DeviceDisplay {
    Q_OBJECT
public:
    explicit TForm1(PanelAssembly& panel, QWidget* parent = nullptr);
    ~TForm1() override;

    // The start-up sequence: caption, buttons, pages, fonts, port set-up, device settings.
    void FormCreate();
    void FormClose() {}

    // Handlers, named after control and event.
    void btnGetReleClick();
    void btnReleOnClick();
    void btnReleOffClick();
    void btnGetTempRClick();
    void btnGetLedClick();
    void btnLedOnClick();
    void btnLedOffClick();
    void btnGetTempSClick();
    void SB1Change();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button9Click();
    void Timer1Timer();
    void ComPortRxChar(int count);
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button8Click();

    // Reactions to the port session: the five port buttons, the status bar and the boxes, one at
    // a time (PortBoxes).
    void PortSessionOpened(const QString& port);
    void PortSessionReopened(const QString& port);
    void PortSessionNotOpen(const QString& port, TPortAwait awaiting);
    void PortSessionOpenFailed(const QString& port, const QString& message, TPortCause cause);
    void PortSessionLost(const QString& port, const QString& message);

    // Display operations.
    void ShowReleStatus(const QString& text) override;
    void ShowSensorStatus(const QString& text) override;
    void ShowLedTemperature(const QString& text) override;
    void ShowRelePage() override;
    void ShowSensorPage() override;
    void Beep(int frequencyHz, int durationMs) override;
    void AlarmRaised(const QString& sensorNumber, const QString& boardNumber) override;

    // Alarms also go to the desktop through this notice, which the window tells whether it is in
    // front; activating the notice brings the window back at the sensor page. None: no notices.
    void SetAlarmNotice(AlarmNotice* notice);
    void BackToAlarm();

    // The five buttons that need an open port.
    QList<QPushButton*> PortDependentButtons() const;

    // The settings page's binding of the device settings: the six fields as a value, a value put
    // into them, and the devices' names shown on their pages.
    DeviceTable DeviceSettingsInFields() const;
    void ShowDeviceSettings(const DeviceTable& values);
    void ShowDeviceNames(const DeviceTable& devices, std::initializer_list<TDevice> which);

    // How long the status bar tells that the port is open again.
    static constexpr int kReopenedMessageMs = 5000;
    // The status bar's message while the port is not open: what the panel waits for.
    static QString PortStatusText(const QString& port, TPortAwait awaiting);

private:
    // Form1 is set as soon as the window object exists, before any component is built.
    const bool m_isForm1;

public:
    ModuleState& State;
    // The application's parts that the handlers and reactions use (see PanelAssembly).
    TPortSession* const Session;
    DeviceLink& Link;
    LightingController& Lighting;
    ToneWorker& Tones;
    AlarmLog& Alarms;
    // Pages brought forward by received lines, and the presses ignored just after.
    PageSwitchGuard* PageGuard;

    // Components, in the order of the window's design.
    QStatusBar* StatusBar1;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QWidget* TabSheet3;
    QGroupBox* GroupBox1;
    QPushButton* Button1;
    QGroupBox* GroupBox2;
    QGroupBox* GroupBox3;
    QGroupBox* GroupBox4;
    QPushButton* btnGetRele;
    QPushButton* btnReleOn;
    QPushButton* btnReleOff;
    QPushButton* btnGetTempR;
    QLabel* lblNameRele;
    QLabel* lblDispRele;
    QLabel* lblNameSensor;
    QLabel* lblDispSensor;
    QPushButton* btnGetTempS;
    QLabel* Label1;
    TEdit* txtSetNameRele;
    QLabel* Label2;
    TEdit* txtSetAdrRele;
    QPushButton* Button2;
    QLabel* Label3;
    QLabel* Label4;
    TEdit* txtSetAdrSensor;
    QPushButton* Button3;
    TEdit* txtSetNameSensor;
    QPushButton* btnLedOn;
    QPushButton* btnLedOff;
    QPushButton* btnGetLed;
    // The session's port as it is, to read and to receive from: the session alone sets, opens
    // and closes it.
    const TComPort* ComPort;
    QWidget* TabSheet4;
    QGroupBox* GroupBox5;
    QGroupBox* GroupBox6;
    TEdit* txtSetNameLed;
    TEdit* txtSetAdrLed;
    QLabel* Label5;
    QPushButton* Button4;
    TScrollBar* SB1;
    QLineEdit* Edit3;
    TUpDown* UpDown1;
    QLabel* Label6;
    QPushButton* Button5;
    QPushButton* Button6;
    QPushButton* Button7;
    QLineEdit* Edit4;
    QLineEdit* Edit5;
    TUpDown* UpDown2;
    TUpDown* UpDown3;
    QLabel* lblTempLed;
    TTimer* Timer1;
    QLabel* lblNameLed;
    QPushButton* Button8;
    QPushButton* Button9;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<AlarmNotice> m_alarmNotice;
    // The application's clock: the window's timer and the status bar's timed message run on it.
    TimeSource& m_time;
    // Ends the status bar's "open again" message.
    std::unique_ptr<SourceTimer> m_reopenedShown;
    QString m_reopenedText;
    PortBoxes m_portBoxes;

    // The name and address fields and the name label of one device.
    struct DeviceControls {
        TEdit* name;
        TEdit* adr;
        QLabel* label;
    };
    DeviceControls deviceControls(TDevice device) const;
    void buildComponents();
    void bindEvents();
    // The set-up: the dialog at the session's settings, then the session stores and opens.
    void setUpPort();
    // The one place where the port buttons follow the port: Button1 while closed, the five while
    // open.
    void showPortOpen(bool open);
    // Shown for as long as nothing else is; a timed message that ended leaves the bar's own text.
    void showStatus(const QString& text);
    void setTabOrders();
    void sendAndShow(const QString& address, const QString& command, QLabel* label,
                     const QString& text);
};

// The one main window, set as soon as it exists.
extern TForm1* Form1;

// Loads all three devices' names and addresses into the fields, the device table and the name
// labels; a missing key gives the device's design text.
void LoadDeviceSettings(TForm1& form);

// Saves the devices' names and addresses from their fields with one write of the file, then takes
// them into use. A refused write saves none of them and changes neither the device table nor the
// labels.
void SaveDeviceSettings(TForm1& form, std::initializer_list<TDevice> devices);
// The same for one device.
void SaveDeviceSettings(TForm1& form, TDevice device);
