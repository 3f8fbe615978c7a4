// The window's design: every component with its text, place, size and font, the accessible names,
// and the tab order.
#include "Unit1.h"

#include "DeviceSettings.h"
#include "PortSession.h"
#include "platform/system/Timer.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Edit.h"
#include "platform/widgets/GroupBox.h"
#include "platform/widgets/ScreenFit.h"
#include "platform/widgets/ScrollBar.h"
#include "platform/widgets/UpDown.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>

namespace {

// "MS Sans Serif" is not on Linux; Liberation Sans has the metrics of the Windows sans faces.
const QString kSansFamily = QStringLiteral("Liberation Sans");

// The text of the status bar's single panel, shown whenever no timed or temporary message covers
// it.
const QString kStatusText =
    QStringLiteral("support@velorin.example  04.05.2014   Дорогу осилит идущий!");

// Names and places any widget and hands the same pointer back typed as W, so a field of the
// concrete type is assigned in one expression, as with place(new QStatusBar(this), ...) giving a
// QStatusBar*.
template <typename W>
W* place(W* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// The TButton is returned as a QPushButton*, so a TButton is a QPushButton; each push button of
// the window is made here.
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

// Only the top-left corner is set; adjustSize then sizes the label to its caption and current
// font. A later change of font needs another adjustSize, which is why the red labels are sized
// again after makeRed.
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

// A name or address field of the settings page, named after its key in the settings file.
TEdit* settingsField(QWidget* parent, const QString& key, const QString& text, int left, int top,
                     int width, int height) {
    // Unlike place, the object name is the settings key itself, a QString, so each field can be
    // found by the key it is loaded from and stored to.
    auto* field = new TEdit(text, parent);
    field->setObjectName(key);
    field->setGeometry(left, top, width, height);
    return field;
}

QGroupBox* group(QWidget* parent, const char* name, const QString& caption, int left, int top,
                 int width, int height) {
    return place(new TGroupBox(caption, parent), name, left, top, width, height);
}

// Sized in pixels rather than points, so these large texts keep their height on any screen
// density, while the window's own font at 8 points follows it.
QFont pixelFont(int pixels) {
    QFont f(kSansFamily);
    f.setPixelSize(pixels);
    return f;
}

// Works on a copy of the label's palette and sets it back, so only this label turns red.
void makeRed(QLabel* l, int pixels) {
    l->setFont(pixelFont(pixels));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    l->setPalette(p);
}

} // namespace

// Builds every component in design order as children of the window, so Qt deletes them with it.
// Session and m_time must already be set: ComPort and Timer1 are taken from them near the end.
void TForm1::buildComponents() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    QFont windowFont(kSansFamily);
    windowFont.setPointSize(8);
    setFont(windowFont);
    // Worked sizes: the status bar at top 377 with height 21 ends at 398, the window's bottom; the
    // page control at 4,4 with 465 by 369 ends at 469 and 373, leaving a 4-pixel margin on the
    // right and above the bar.
    setFixedSize(473, 398);
    TScreenFit::Place(this, QPoint(181, 70));
    setWindowIcon(QIcon(QStringLiteral(":/velorin-panel.png")));

    StatusBar1 = place(new QStatusBar(this), "StatusBar1", 0, 377, 473, 21);
    StatusBar1->setSizeGripEnabled(false);
    // Added with stretch 1, so the panel fills the whole bar's width.
    auto* statusPanel = plainLabel(kStatusText, StatusBar1);
    statusPanel->setObjectName(QStringLiteral("StatusPanel"));
    statusPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusPanel->setFont(QFont(kSansFamily, 8));
    StatusBar1->addWidget(statusPanel, 1);
    // The bar hides its panel for a message only while it is on screen; a message given before
    // the window is shown (a port that failed at start-up) would be drawn over the panel's text.
    connect(StatusBar1, &QStatusBar::messageChanged, statusPanel,
            [statusPanel](const QString& message) { statusPanel->setVisible(message.isEmpty()); });

    // The window has no layout; every component keeps the fixed geometry given here.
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
    // TabSheet4 is added before TabSheet3, so the pages run relay, sensor, lighting, settings, and
    // the index of a page is not the number in its name.
    PageControl1->addTab(TabSheet4, QStringLiteral("ОСВЕЩЕНИЕ"));
    PageControl1->addTab(TabSheet3, QStringLiteral("НАСТРОЙКИ"));

    // Relay page.
    GroupBox4 = group(TabSheet1, "GroupBox4", QStringLiteral("Плата реле"), 8, 8, 445, 329);
    lblNameRele = label(GroupBox4, "lblNameRele", QStringLiteral("lblNameRele"), 56, 16);
    lblDispRele = label(GroupBox4, "lblDispRele", QStringLiteral("lblDispRele"), 56, 52);
    // lblDispRele was sized with the window font; after the 11-pixel red font the next line sizes
    // it again.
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
    // One label carries both column captions: the spaces push the first over the scroll bar and
    // the second over the value fields at left 360.
    Label6 = place(plainLabel(QString(33, u' ') + QStringLiteral("ДИММИРОВАНИЕ") +
                                  QString(29, u' ') + QStringLiteral("ЗАДЕРЖКА/УРОВЕНЬ"),
                              GroupBox5),
                   "Label6", 48, 48, 400, 13);
    SB1 = place(new TScrollBar(GroupBox5), "SB1", 40, 72, 249, 41);
    // 255 steps, 0 to 254, starting at the low end.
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
    // Typing into the three value fields is refused; the 24-pixel font matches the temperature
    // label beside them.
    for (QLineEdit* e : {Edit3, Edit4, Edit5}) {
        e->setReadOnly(true);
        e->setFont(pixelFont(24));
    }
    // Empty at first: adjustSize on empty text gives a near-zero size, so the next lines set the
    // 24-pixel red font and a height of 29 that fits it.
    lblTempLed = label(GroupBox5, "lblTempLed", QString(), 360, 248);
    makeRed(lblTempLed, 24);
    lblTempLed->resize(6, 29);

    // Settings page. The name and address fields show, before the load, what a missing key gives.
    namespace K = DeviceSettingsKeys;
    // Until LoadDeviceSettings runs, each field shows the value a missing key would give.
    const DeviceTable design = DeviceSettingsDefaults();
    GroupBox1 = group(TabSheet3, "GroupBox1", QStringLiteral("COM порт"), 8, 4, 441, 53);
    // Button1 exists as a component for the handlers and the tab order even though its group box
    // is hidden on the next line.
    Button1 = button(GroupBox1, "Button1", QStringLiteral("Открыть"), 340, 16, 93, 25);
    GroupBox1->hide();

    GroupBox2 = group(TabSheet3, "GroupBox2", QStringLiteral("Радио  реле"), 8, 64, 441, 57);
    Label1 = label(GroupBox2, "Label1", QStringLiteral("Название реле"), 156, 8);
    Label2 = label(GroupBox2, "Label2", QStringLiteral("Адрес "), 252, 8);
    txtSetNameRele = settingsField(GroupBox2, K::NameRele, design.NameRele, 144, 24, 105, 21);
    txtSetAdrRele = settingsField(GroupBox2, K::AdrRele, design.AdrRele, 248, 24, 33, 21);
    Button2 = button(GroupBox2, "Button2", QStringLiteral("Сохранить"), 340, 16, 93, 25);
    // Each device's own save button is hidden; Button8 below is the single save button shown on
    // the page.
    Button2->hide();

    GroupBox3 = group(TabSheet3, "GroupBox3", QStringLiteral("Радио-датчик"), 8, 128, 441, 57);
    Label3 = label(GroupBox3, "Label3", QStringLiteral("Название датчика"), 148, 8);
    Label4 = label(GroupBox3, "Label4", QStringLiteral("Адрес"), 252, 8);
    txtSetNameSensor = settingsField(GroupBox3, K::NameSensor, design.NameSensor, 144, 24, 105, 21);
    txtSetAdrSensor = settingsField(GroupBox3, K::AdrSensor, design.AdrSensor, 248, 24, 33, 21);
    Button3 = button(GroupBox3, "Button3", QStringLiteral("Сохранить"), 340, 20, 93, 25);
    Button3->hide();

    GroupBox6 = group(TabSheet3, "GroupBox6", QStringLiteral("Радио-LED"), 8, 192, 441, 57);
    Label5 = label(GroupBox6, "Label5",
                   QStringLiteral("  Название LED") + QString(9, u' ') + QStringLiteral("Адрес"),
                   144, 8);
    txtSetNameLed = settingsField(GroupBox6, K::NameLed, design.NameLed, 144, 24, 105, 21);
    txtSetAdrLed = settingsField(GroupBox6, K::AdrLed, design.AdrLed, 248, 24, 33, 21);
    Button4 = button(GroupBox6, "Button4", QStringLiteral("Сохранить"), 344, 16, 89, 25);
    Button4->hide();

    Button8 = button(TabSheet3, "Button8", QStringLiteral("Сохранить"), 152, 264, 145, 25);

    // A read-only view of the session's port; the session stays the only one that configures,
    // opens and closes it.
    ComPort = &Session->Port();
    // Runs on the application's clock rather than the system's, as the status bar's timed message
    // does.
    Timer1 = new TTimer(m_time, this);
    Timer1->setObjectName(QStringLiteral("Timer1"));

    // The window opens at the lighting page, not the first tab.
    PageControl1->setCurrentWidget(TabSheet4);

    // Screen readers would otherwise name these fields after their group box: each gets the
    // text beside or above it.
    SB1->setAccessibleName(QStringLiteral("ДИММИРОВАНИЕ"));
    // Each of the three value fields is named after the caption above it and the button on its
    // row.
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

// Links the controls of all four pages into one chain, starting from the page control. The order
// is the list's, not the position on screen: on the sensor page btnGetTempS, placed lowest at top
// 284, comes first and btnGetLed, at top 112, comes last.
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
    // The page control leads into the chain, so Tab from the page tabs goes to the relay page's
    // first button.
    QWidget::setTabOrder(PageControl1, chain.first());
    // Each widget is linked to the one before it: the 27 listed widgets give 26 links here, plus
    // the one above.
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}
