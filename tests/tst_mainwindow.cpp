// The main window: layout, the relay, sensor and lighting handlers, and replies shown, with the
// port on a real pseudo-terminal.
#include "Bytes.h"
#include "FormFixture.h"
#include "ManualTime.h"
#include "WindowTestMain.h"
#include "app/PageSwitchGuard.h"
#include "platform/system/Timer.h"
#include "platform/widgets/ScrollBar.h"
#include "platform/widgets/UpDown.h"

#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A sound device that takes its time for each tone, counting the tones it was asked for. Held,
// a tone sounds until the test lets it end (or for a minute at most, so that a window that waits
// for its tones fails instead of hanging).
struct SlowTone {
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = true;
    };
    std::shared_ptr<std::atomic<int>> played = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    int holdMs = 0; // 0: the tone's own duration

    void operator()(int, int durationMs) const {
        ++*played;
        std::unique_lock lock(gate->mutex);
        if (!gate->opened.wait_for(lock, std::chrono::minutes(1), [this] { return gate->open; }))
            return;
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs ? holdMs : durationMs));
    }
    void hold() {
        std::lock_guard lock(gate->mutex);
        gate->open = false;
    }
    void release() {
        {
            std::lock_guard lock(gate->mutex);
            gate->open = true;
        }
        gate->opened.notify_all();
    }
};

void chooseTab(QTabWidget* pages, int index) {
    QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {},
                      pages->tabBar()->tabRect(index).center());
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void pagesInTabOrder();
    void focusOrder();
    void buttonFrames_data();
    void buttonFrames();
    void failedSendKeepsTheLabel();
    void addressIsReadAtEachPress();
    void rampCourse();
    void rampIntervals_data();
    void rampIntervals();
    void delayedSwitch_data();
    void delayedSwitch();
    void restartsDuringRuns();
    void scrollBarFromProgramAndUser();
    void upDownReadsTheEdit();
    void failedSendInATickEndsTheRun();
    void realTimerRunsADelay();
    void runsKeepTheirTimeOnTheWindowsClock_data();
    void runsKeepTheirTimeOnTheWindowsClock();
    void repliesReachLabelsAndPages();
    void alarmBurstLeavesTheWindowAnswering();
    void closingDuringABurstWaitsForOneToneAtMost();
    void pressAfterAPageSwitch_data();
    void pressAfterAPageSwitch();
    void holdEndsOnTheRealClock();
};

// Geometry, caption, visibility and enabled state of the controls that matter, as designed.
void TestMainWindow::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hidden");

    QTest::newRow("status bar") << "StatusBar1" << QRect(0, 377, 473, 21) << "" << false;
    QTest::newRow("page control") << "PageControl1" << QRect(4, 4, 465, 369) << "" << false;
    QTest::newRow("relay group") << "GroupBox4" << QRect(8, 8, 445, 329) << "Плата реле" << false;
    QTest::newRow("relay state") << "btnGetRele" << QRect(52, 100, 341, 45)
                                 << "ПОЛУЧИТЬ СОСТОЯНИЕ РЕЛЕ" << false;
    QTest::newRow("relay on") << "btnReleOn" << QRect(52, 152, 341, 45) << "ВКЛЮЧИТЬ РЕЛЕ" << false;
    QTest::newRow("relay off") << "btnReleOff" << QRect(52, 204, 341, 45) << "ВЫКЛЮЧИТЬ РЕЛЕ"
                               << false;
    QTest::newRow("relay temperature")
        << "btnGetTempR" << QRect(52, 260, 341, 49) << "ПОЛУЧИТЬ ТЕМПЕРАТУРУ" << false;
    QTest::newRow("sensor led state")
        << "btnGetLed" << QRect(68, 112, 329, 49) << "ПОЛУЧИТЬ СОСТОЯНИЕ СВЕТОДИОДА" << false;
    QTest::newRow("sensor led on")
        << "btnLedOn" << QRect(68, 172, 329, 45) << "ВКЛЮЧИТЬ СВЕТОДИОД ДАТЧИКА" << false;
    QTest::newRow("sensor led off")
        << "btnLedOff" << QRect(68, 228, 329, 45) << "ВЫКЛЮЧИТЬ СВЕТОДИОД ДАТЧИКА" << false;
    QTest::newRow("sensor temperature")
        << "btnGetTempS" << QRect(68, 284, 329, 45) << "ПОЛУЧИТЬ ТЕМПЕРАТУРУ ДАТЧИКА" << false;
    QTest::newRow("lighting group")
        << "GroupBox5" << QRect(0, 16, 457, 329) << "Контроллер LED" << false;
    QTest::newRow("level bar") << "SB1" << QRect(40, 72, 249, 41) << "" << false;
    QTest::newRow("ramp start") << "Button9" << QRect(296, 72, 57, 41) << "СТАРТ" << false;
    QTest::newRow("ramp duration") << "Edit3" << QRect(360, 72, 49, 37) << "25" << false;
    QTest::newRow("ramp spin") << "UpDown1" << QRect(409, 72, 24, 37) << "" << false;
    QTest::newRow("delayed on") << "Button5" << QRect(40, 128, 313, 41) << "ВКЛЮЧИТЬ" << false;
    QTest::newRow("on delay") << "Edit4" << QRect(360, 128, 49, 37) << "0" << false;
    QTest::newRow("delayed off") << "Button6" << QRect(40, 184, 313, 41) << "ВЫКЛЮЧИТЬ" << false;
    QTest::newRow("off delay") << "Edit5" << QRect(360, 184, 49, 37) << "0" << false;
    QTest::newRow("led temperature")
        << "Button7" << QRect(40, 240, 313, 41) << "ТЕМПЕРАТУРА" << false;
    QTest::newRow("port group hidden") << "GroupBox1" << QRect(8, 4, 441, 53) << "COM порт" << true;
    QTest::newRow("relay group two blanks")
        << "GroupBox2" << QRect(8, 64, 441, 57) << "Радио  реле" << false;
    QTest::newRow("relay name field")
        << "txtSetNameRele" << QRect(144, 24, 105, 21) << "РАДИО РЕЛЕ" << false;
    QTest::newRow("relay address field")
        << "txtSetAdrRele" << QRect(248, 24, 33, 21) << "1" << false;
    QTest::newRow("relay save hidden")
        << "Button2" << QRect(340, 16, 93, 25) << "Сохранить" << true;
    QTest::newRow("sensor address field")
        << "txtSetAdrSensor" << QRect(248, 24, 33, 21) << "2" << false;
    QTest::newRow("sensor save hidden")
        << "Button3" << QRect(340, 20, 93, 25) << "Сохранить" << true;
    QTest::newRow("led name field")
        << "txtSetNameLed" << QRect(144, 24, 105, 21) << "КОНТРОЛЛЕР LED" << false;
    QTest::newRow("led address field") << "txtSetAdrLed" << QRect(248, 24, 33, 21) << "3" << false;
    QTest::newRow("led save hidden") << "Button4" << QRect(344, 16, 89, 25) << "Сохранить" << true;
    QTest::newRow("save all") << "Button8" << QRect(152, 264, 145, 25) << "Сохранить" << false;
}

void TestMainWindow::layout() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, hidden);
    FormFixture f(PortAtStart::Closed);
    QWidget* w = f.form->findChild<QWidget*>(name);
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(w->geometry(), geometry);
    QCOMPARE(w->isHidden(), hidden);
    QVERIFY(w->isEnabled());
    if (auto* b = qobject_cast<QPushButton*>(w))
        QCOMPARE(b->text(), text);
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        QCOMPARE(e->text(), text);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        QCOMPARE(g->title(), text);
}

void TestMainWindow::pagesInTabOrder() {
    FormFixture f(PortAtStart::Closed);
    TForm1& form = *f.form;
    QCOMPARE(form.size(), QSize(473, 398));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(form.windowTitle(), "Form1");
    QCOMPARE(form.PageControl1->count(), 4);
    const QStringList tabs{"РЕЛЕ", "ДАТЧИК", "ОСВЕЩЕНИЕ", "НАСТРОЙКИ"};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(form.PageControl1->tabText(i), tabs[i]);
    QCOMPARE(form.PageControl1->widget(2), form.TabSheet4);
    QCOMPARE(form.PageControl1->widget(3), form.TabSheet3);
    QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet4);
    QCOMPARE(form.Label6->text(),
             QString(33, ' ') + "ДИММИРОВАНИЕ" + QString(29, ' ') + "ЗАДЕРЖКА/УРОВЕНЬ");
    QCOMPARE(form.Label5->text(), "  Название LED" + QString(9, ' ') + "Адрес");
    QCOMPARE(form.Label2->text(), "Адрес ");
    QCOMPARE(form.lblTempLed->text(), "");
    QCOMPARE(form.lblDispRele->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(form.Edit3->font().pixelSize(), 24);
    QVERIFY(form.Edit3->isReadOnly() && form.Edit4->isReadOnly() && form.Edit5->isReadOnly());
    const auto* panel = form.StatusBar1->findChild<QLabel*>("StatusPanel");
    QVERIFY(panel);
    QVERIFY(panel->text().endsWith("  04.05.2014   Дорогу осилит идущий!"));
    QVERIFY(!form.Timer1->Enabled());
    QCOMPARE(form.Timer1->Interval(), 1000);
}

// Tab, pressed on the window from the page's tab, moves through each page's controls in their
// design order; hidden ones are never reached.
void TestMainWindow::focusOrder() {
    FormFixture f(PortAtStart::Closed);
    TForm1& form = *f.form;
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto walk = [&](QWidget* page, int steps) {
        form.PageControl1->setCurrentWidget(page);
        form.PageControl1->tabBar()->setFocus(Qt::TabFocusReason);
        QStringList seen;
        for (int i = 0; i < steps; ++i) {
            QTest::keyClick(form.windowHandle(), Qt::Key_Tab);
            seen << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "");
        }
        return seen;
    };
    QCOMPARE(walk(form.TabSheet2, 4),
             QStringList({"btnGetTempS", "btnLedOn", "btnLedOff", "btnGetLed"}));
    QCOMPARE(walk(form.TabSheet4, 8), QStringList({"SB1", "Edit3", "Button5", "Button6", "Button7",
                                                   "Edit4", "Edit5", "Button9"}));
    QCOMPARE(walk(form.TabSheet3, 7),
             QStringList({"txtSetNameRele", "txtSetAdrRele", "txtSetNameSensor", "txtSetAdrSensor",
                          "txtSetNameLed", "txtSetAdrLed", "Button8"}));
}

void TestMainWindow::buttonFrames_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::newRow("relay state") << "btnGetRele"
                                 << "!GetR_1\r"
                                 << "lblDispRele"
                                 << "lblDispRele";
    QTest::newRow("relay on") << "btnReleOn"
                              << "!SetR1_1\r"
                              << "lblDispRele"
                              << "РЕЛЕ ВКЛЮЧЕНО";
    QTest::newRow("relay off") << "btnReleOff"
                               << "!SetR0_1\r"
                               << "lblDispRele"
                               << "РЕЛЕ ВЫКЛЮЧЕНО";
    QTest::newRow("relay temperature") << "btnGetTempR"
                                       << "!GetC_1\r"
                                       << "lblDispRele"
                                       << "lblDispRele";
    QTest::newRow("led state") << "btnGetLed"
                               << "!GetR_2\r"
                               << "lblDispSensor"
                               << "lblDispSensor";
    QTest::newRow("led on, two blanks") << "btnLedOn"
                                        << "!SetR1_2\r"
                                        << "lblDispSensor"
                                        << "СВЕТОДИОД  ВКЛЮЧЕН";
    QTest::newRow("led off, one blank") << "btnLedOff"
                                        << "!SetR0_2\r"
                                        << "lblDispSensor"
                                        << "СВЕТОДИОД ВЫКЛЮЧЕН";
    QTest::newRow("sensor temperature") << "btnGetTempS"
                                        << "!GetC_2\r"
                                        << "lblDispSensor"
                                        << "lblDispSensor";
    QTest::newRow("led controller temperature") << "Button7"
                                                << "!GetC_3\r"
                                                << "lblTempLed"
                                                << "";
}

void TestMainWindow::buttonFrames() {
    QFETCH(QString, button);
    QFETCH(QString, frame);
    QFETCH(QString, label);
    QFETCH(QString, text);
    FormFixture f;
    auto* b = f.form->findChild<QPushButton*>(button);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(f.frames(), QStringList{frame});
    QCOMPARE(f.form->findChild<QLabel*>(label)->text(), text);
    QVERIFY(f.errors.isEmpty());
}

void TestMainWindow::failedSendKeepsTheLabel() {
    FormFixture f(PortAtStart::Closed);
    f.form->lblDispSensor->setText("before");
    QTest::mouseClick(f.form->btnLedOff, Qt::LeftButton);
    QCOMPARE(f.form->lblDispSensor->text(), "before");
    QCOMPARE(f.form->Link.LastCommand, "!SetR0_2\r");
    // ")" is below ".", so no full stop is added.
    QCOMPARE(f.errors.size(), 1);
    QVERIFY(f.errors[0].endsWith("|WriteFile function failed (win error code: 6)"));
    // The window goes on: the next press is handled as normal.
    QTest::mouseClick(f.form->btnLedOn, Qt::LeftButton);
    QCOMPARE(f.errors.size(), 2);
}

void TestMainWindow::addressIsReadAtEachPress() {
    FormFixture f;
    f.state.Devices.AdrRele = "12 ";
    QTest::mouseClick(f.form->btnReleOn, Qt::LeftButton);
    f.state.Devices.AdrRele = "";
    QTest::mouseClick(f.form->btnReleOff, Qt::LeftButton);
    QCOMPARE(f.frames(), QStringList({"!SetR1_12 \r", "!SetR0_\r"}));
}

// A ramp, tick by tick: "Dac000" at the press, Dac001..Dac254 on ticks 1..254, nothing on ticks
// 255 and 256, then the end of the run.
void TestMainWindow::rampCourse() {
    FormFixture f;
    TForm1& form = *f.form;
    QTest::mouseClick(form.Button9, Qt::LeftButton);
    QCOMPARE(f.frames(), QStringList{"!Dac000_3\r"});
    QCOMPARE(form.Timer1->Interval(), 98);
    QVERIFY(form.Timer1->Enabled());
    QCOMPARE(form.Lighting.TimerMode, tmRamp);

    QStringList sent;
    for (int tick = 1; tick <= 254; ++tick) {
        form.Timer1Timer();
        QCOMPARE(form.Edit3->text(), QString::number(tick));
        QCOMPARE(form.SB1->Position(), tick);
    }
    sent = f.frames();
    QCOMPARE(sent.size(), 254);
    QCOMPARE(sent.first(), "!Dac001_3\r");
    QCOMPARE(sent[46], "!Dac047_3\r");
    QCOMPARE(sent.last(), "!Dac254_3\r");

    form.Timer1Timer();
    QCOMPARE(form.Edit3->text(), "255");
    QVERIFY(form.Timer1->Enabled());
    form.Timer1Timer();
    QCOMPARE(f.frames(), QStringList{});
    QCOMPARE(form.Edit3->text(), "25");
    QVERIFY(!form.Timer1->Enabled());
    QCOMPARE(form.Timer1->Interval(), 1000);
    QCOMPARE(form.Lighting.TimerMode, tmIdle);
    QCOMPARE(form.Lighting.RampStep, 0u);
    QCOMPARE(form.SB1->Position(), 254);
}

void TestMainWindow::rampIntervals_data() {
    QTest::addColumn<QString>("duration");
    QTest::addColumn<int>("interval");
    QTest::newRow("25") << "25" << 98;
    QTest::newRow("50") << "50" << 196;
    QTest::newRow("100") << "100" << 392;
    QTest::newRow("128") << "128" << 501;
    QTest::newRow("200") << "200" << 784;
    QTest::newRow("254") << "254" << 996;
    QTest::newRow("255") << "255" << 1000;
    QTest::newRow("below range keeps the last good position") << "24" << 98;
    QTest::newRow("not a number keeps the last good position") << "x" << 98;
}

void TestMainWindow::rampIntervals() {
    QFETCH(QString, duration);
    QFETCH(int, interval);
    FormFixture f;
    f.form->Edit3->setText(duration);
    QTest::mouseClick(f.form->Button9, Qt::LeftButton);
    QCOMPARE(f.form->Timer1->Interval(), interval);
}

void TestMainWindow::delayedSwitch_data() {
    QTest::addColumn<bool>("switchOn");
    QTest::addColumn<int>("delay");
    QTest::newRow("on after 3") << true << 3;
    QTest::newRow("off after 3") << false << 3;
    QTest::newRow("on after 0") << true << 0;
    QTest::newRow("off after 10") << false << 10;
}

void TestMainWindow::delayedSwitch() {
    QFETCH(bool, switchOn);
    QFETCH(int, delay);
    FormFixture f;
    TForm1& form = *f.form;
    QLineEdit* edit = switchOn ? form.Edit4 : form.Edit5;
    TUpDown* spin = switchOn ? form.UpDown2 : form.UpDown3;
    for (int i = 0; i < delay; ++i)
        spin->StepUp();
    QCOMPARE(edit->text(), QString::number(delay));
    form.SB1->SetPosition(40);
    f.frames();

    QTest::mouseClick(switchOn ? form.Button5 : form.Button6, Qt::LeftButton);
    QCOMPARE(f.frames(), QStringList{}); // nothing at the press
    QCOMPARE(form.Timer1->Interval(), 1000);
    for (int tick = 1; tick <= delay; ++tick) {
        form.Timer1Timer();
        QCOMPARE(edit->text(), QString::number(delay - tick + 1));
        QCOMPARE(f.frames(), QStringList{});
    }
    form.Timer1Timer();
    QCOMPARE(edit->text(), "0");
    QCOMPARE(f.frames(), QStringList{switchOn ? "!Dac254_3\r" : "!Dac000_3\r"});
    QVERIFY(!form.Timer1->Enabled());
    QCOMPARE(form.Lighting.TimerMode, tmIdle);
    QCOMPARE(form.SB1->Position(), 40); // a delayed switch leaves the level bar alone
}

void TestMainWindow::restartsDuringRuns() {
    FormFixture f;
    TForm1& form = *f.form;

    // A second start during a ramp takes the step shown as its duration.
    QTest::mouseClick(form.Button9, Qt::LeftButton);
    for (int i = 0; i < 30; ++i)
        form.Timer1Timer();
    f.frames();
    QTest::mouseClick(form.Button9, Qt::LeftButton);
    QCOMPARE(f.frames(), QStringList{"!Dac000_3\r"});
    QCOMPARE(form.Timer1->Interval(), 30 * 1000 / 255);
    QCOMPARE(form.Lighting.TimerCount, 255u);
    form.Timer1Timer();
    QCOMPARE(form.Edit3->text(), "1");
    QCOMPARE(f.frames(), QStringList{"!Dac001_3\r"});

    // A delayed switch-on replaces the ramp: it counts at the ramp's interval, the level bar stops
    // following, and only the end sends.
    form.Edit4->setText("2");
    QTest::mouseClick(form.Button5, Qt::LeftButton);
    QCOMPARE(form.Lighting.TimerMode, tmDelayOn);
    QCOMPARE(form.Timer1->Interval(), 117);
    form.Timer1Timer();
    form.Timer1Timer();
    QCOMPARE(form.Edit3->text(), "1");
    QCOMPARE(form.SB1->Position(), 1);
    QCOMPARE(f.frames(), QStringList{});
    form.Timer1Timer();
    QCOMPARE(f.frames(), QStringList{"!Dac254_3\r"});
    QCOMPARE(form.Edit3->text(), "25");
    QCOMPARE(form.Timer1->Interval(), 1000);

    // The same delay button pressed again during its countdown reads the number now shown.
    form.Edit5->setText("3");
    QTest::mouseClick(form.Button6, Qt::LeftButton);
    form.Timer1Timer(); // shows 3
    form.Timer1Timer(); // shows 2
    QTest::mouseClick(form.Button6, Qt::LeftButton);
    QCOMPARE(form.Lighting.TimerCount, 2u);
    form.Timer1Timer();
    form.Timer1Timer();
    QCOMPARE(f.frames(), QStringList{});
    form.Timer1Timer();
    QCOMPARE(f.frames(), QStringList{"!Dac000_3\r"});
}

void TestMainWindow::scrollBarFromProgramAndUser() {
    FormFixture f;
    TForm1& form = *f.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.PageControl1->setCurrentWidget(form.TabSheet4);

    form.SB1->SetPosition(7);
    form.SB1->SetPosition(7);   // unchanged: no event
    form.SB1->SetPosition(300); // clamped
    form.SB1->SetPosition(-5);
    QCOMPARE(f.frames(), QStringList({"!Dac007_3\r", "!Dac254_3\r", "!Dac000_3\r"}));

    form.SB1->setFocus();
    QTest::keyClick(form.SB1, Qt::Key_Right);
    QTest::keyClick(form.SB1, Qt::Key_Right);
    QTest::keyClick(form.SB1, Qt::Key_Left);
    QTest::keyClick(form.SB1, Qt::Key_End);
    QTest::keyClick(form.SB1, Qt::Key_End);
    QTest::keyClick(form.SB1, Qt::Key_Home);
    QCOMPARE(f.frames(), QStringList({"!Dac001_3\r", "!Dac002_3\r", "!Dac001_3\r", "!Dac254_3\r",
                                      "!Dac000_3\r"}));

    // A click in the trough to the right of the thumb moves by one.
    QTest::mouseClick(form.SB1, Qt::LeftButton, {}, QPoint(form.SB1->width() * 3 / 4, 20));
    QCOMPARE(form.SB1->Position(), 1);
    QCOMPARE(f.frames(), QStringList{"!Dac001_3\r"});
}

void TestMainWindow::upDownReadsTheEdit() {
    FormFixture f(PortAtStart::Closed);
    TForm1& form = *f.form;
    form.Edit4->setText("7");
    QCOMPARE(form.UpDown2->Position(), 7);
    form.Edit4->setText("11"); // out of range: the last good position stays
    QCOMPARE(form.UpDown2->Position(), 7);
    form.Edit4->setText("abc");
    QCOMPARE(form.UpDown2->Position(), 7);
    form.Edit4->setText("10");
    form.UpDown2->StepUp(); // no wrap at the maximum
    QCOMPARE(form.Edit4->text(), "10");
    form.Edit3->setText("25");
    form.UpDown1->StepDown();
    QCOMPARE(form.Edit3->text(), "25");

    // Arrows with the mouse, and Up/Down keys while the edit has focus.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.PageControl1->setCurrentWidget(form.TabSheet4);
    QTest::mouseClick(form.UpDown1->findChild<QToolButton*>("up"), Qt::LeftButton);
    QCOMPARE(form.Edit3->text(), "26");
    form.Edit5->setFocus();
    QTest::keyClick(form.Edit5, Qt::Key_Up);
    QTest::keyClick(form.Edit5, Qt::Key_Up);
    QTest::keyClick(form.Edit5, Qt::Key_Down);
    QCOMPARE(form.Edit5->text(), "1");
    QCOMPARE(form.UpDown3->Position(), 1);
}

// A send that fails in a tick ends the run as its end would, without a further send, and the
// error is shown once.
void TestMainWindow::failedSendInATickEndsTheRun() {
    FormFixture f;
    TForm1& form = *f.form;
    QTest::mouseClick(form.Button9, Qt::LeftButton);
    form.Timer1Timer();
    form.Timer1Timer();
    form.Session->Close();
    form.Timer1->Timer(); // as the timer delivers it, through the error box
    QCOMPARE(f.errors.size(), 1);
    QVERIFY(f.errors[0].endsWith("|WriteFile function failed (win error code: 6)"));
    QVERIFY(!form.Timer1->Enabled());
    QCOMPARE(form.Timer1->Interval(), 1000);
    QCOMPARE(form.Lighting.TimerMode, tmIdle);
    QCOMPARE(form.Lighting.RampStep, 0u);
    QCOMPARE(form.Edit3->text(), "25");

    // The same at a delay's end.
    form.Edit4->setText("0");
    QTest::mouseClick(form.Button5, Qt::LeftButton);
    form.Timer1->Timer();
    QCOMPARE(f.errors.size(), 2);
    QVERIFY(!form.Timer1->Enabled());
    QCOMPARE(form.Lighting.TimerMode, tmIdle);
}

void TestMainWindow::realTimerRunsADelay() {
    FormFixture f;
    QTest::mouseClick(f.form->Button6, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f.pty.received(), QByteArray("!Dac000_3\r"), 3000);
    QVERIFY(!f.form->Timer1->Enabled());
}

// The window's timer on a clock the test turns: a delayed switch sends its frame one whole
// second per count after the press, and not a millisecond sooner; a ramp steps at its interval.
void TestMainWindow::runsKeepTheirTimeOnTheWindowsClock_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("count"); // into the button's edit
    QTest::addColumn<int>("dueMs");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("switch-on after 0: one second") << "Button5"
                                                   << "0" << 1000 << QByteArray("!Dac254_3\r");
    QTest::newRow("switch-on after 10: eleven seconds")
        << "Button5"
        << "10" << 11000 << QByteArray("!Dac254_3\r");
    QTest::newRow("switch-off after 3: four seconds") << "Button6"
                                                      << "3" << 4000 << QByteArray("!Dac000_3\r");
    QTest::newRow("ramp of 25: the first step after 98 ms")
        << "Button9"
        << "25" << 98 << QByteArray("!Dac001_3\r");
}

void TestMainWindow::runsKeepTheirTimeOnTheWindowsClock() {
    QFETCH(QString, button);
    QFETCH(QString, count);
    QFETCH(int, dueMs);
    QFETCH(QByteArray, frame);
    ManualTime time;
    FormFixture f(PortAtStart::Open, time);
    TForm1& form = *f.form;
    (button == "Button5"   ? form.Edit4
     : button == "Button6" ? form.Edit5
                           : form.Edit3)
        ->setText(count);
    QTest::mouseClick(form.findChild<QPushButton*>(button), Qt::LeftButton);
    const QByteArray atPress = button == "Button9" ? QByteArray("!Dac000_3\r") : QByteArray();
    QCOMPARE(f.pty.readAvailable(), atPress);
    time.Advance(dueMs - 1);
    QCOMPARE(f.pty.readAvailable(), QByteArray());
    time.Advance(1);
    QCOMPARE(f.pty.readAvailable(), frame);
    QVERIFY(f.errors.isEmpty());
}

void TestMainWindow::repliesReachLabelsAndPages() {
    FormFixture f;
    TForm1& form = *f.form;
    QTest::mouseClick(form.btnGetTempR, Qt::LeftButton);
    QVERIFY(f.pty.write("!TEMP027\r"));
    QTRY_COMPARE(form.lblDispRele->text(), "Тепература платы реле: 027C");
    QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet1);

    QVERIFY(f.pty.write("!SENSOR34\r"));
    QTRY_COMPARE(form.lblDispSensor->text(), "Сработал датчик 3 платы №4");
    QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet2);

    QTest::mouseClick(form.Button7, Qt::LeftButton);
    QVERIFY(f.pty.write("!TEMP019\r\n"));
    QTRY_COMPARE(form.lblTempLed->text(), "019C");
    QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet2);
    QVERIFY(form.lblTempLed->width() > 6); // the label grows with its text
}

// A thousand alarm lines at once, while the first tone still sounds: the page, the text and
// LastCommand follow, the window answers the next click, and the tones merge instead of queueing
// up. (How fast it all goes is measured by bench_live window.)
void TestMainWindow::alarmBurstLeavesTheWindowAnswering() {
    FormFixture f;
    TForm1& form = *f.form;
    SlowTone tone;
    tone.hold();
    auto release = qScopeGuard([&tone] { tone.release(); });
    form.Tones.SetPlayer(tone);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    chooseTab(form.PageControl1, 0);
    QTest::mouseClick(form.btnGetTempR, Qt::LeftButton);
    QCOMPARE(f.frames(), QStringList{"!GetC_1\r"});

    QVERIFY(f.pty.write(alarmBurst(1000)));
    // Played one after another, a thousand tones would hold the window for 100 s.
    QTRY_COMPARE_WITH_TIMEOUT(form.lblDispSensor->text(), "Сработал датчик 3 платы №4", 10000);
    QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet2);
    QCOMPARE(form.Link.LastCommand, "");

    // Back to the relay page and a press, answered while the first tone still sounds.
    chooseTab(form.PageControl1, 0);
    QTest::mouseClick(form.btnReleOn, Qt::LeftButton);
    QCOMPARE(f.frames(), QStringList{"!SetR1_1\r"});
    QCOMPARE(form.lblDispRele->text(), "РЕЛЕ ВКЛЮЧЕНО");
    QTRY_COMPARE(int(*tone.played), 1); // the tone's thread may start late
    QVERIFY(!form.Tones.Idle());

    tone.release();
    QTRY_VERIFY_WITH_TIMEOUT(form.Tones.Idle(), 10000);
    QCOMPARE(int(*tone.played), 2); // the first, and the other 999 merged into one
}

// Closing waits for the tone that is playing, never for the one waiting after it.
void TestMainWindow::closingDuringABurstWaitsForOneToneAtMost() {
    FormFixture f;
    SlowTone tone;
    tone.hold();
    f.form->Tones.SetPlayer(tone);
    QVERIFY(f.pty.write(alarmBurst(400)));
    QTRY_COMPARE(f.form->lblDispSensor->text(), "Сработал датчик 3 платы №4");
    QTRY_COMPARE(int(*tone.played), 1); // the tone's thread may start late
    QVERIFY(!f.form->Tones.Idle());
    // The first tone ends two seconds after the close has begun, so that the close finds it
    // playing and the other 399 waiting as one.
    std::thread ender([tone]() mutable {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        tone.release();
    });
    f.form->close();
    f.form.reset();
    ender.join();
    QCOMPARE(int(*tone.played), 1);
}

// The relay page's buttons sit where the sensor page's do: a press that lands just after a received
// line brought the other page forward was aimed at the page that was there.
void TestMainWindow::pressAfterAPageSwitch_data() {
    QTest::addColumn<int>("startTab");         // the page the operator chose
    QTest::addColumn<QString>("lastCommand");  // the query pending when the line comes
    QTest::addColumn<QByteArray>("line");      // what the devices send ("" for nothing)
    QTest::addColumn<QList<int>>("tabsAfter"); // tabs the operator chooses after the line
    QTest::addColumn<int>("laterMs");          // time between the line and the press
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("byKey"); // Space instead of the mouse
    QTest::addColumn<QStringList>("sent");

    const QList<int> none;
    QTest::newRow("alarm just before the press: ignored")
        << 0 << "" << QByteArray("!SENSOR12\r") << none << 300 << "btnLedOn" << false
        << QStringList{};
    QTest::newRow("alarm just before a key press: ignored")
        << 0 << "" << QByteArray("!SENSOR12\r") << none << 0 << "btnLedOn" << true << QStringList{};
    QTest::newRow("relay reply just before the press: ignored")
        << 1 << "!GetR_1\r" << QByteArray("!LEDON\r") << none << 499 << "btnReleOn" << false
        << QStringList{};
    QTest::newRow("press 500 ms after the alarm: sent")
        << 0 << "" << QByteArray("!SENSOR12\r") << none << 500 << "btnLedOn" << false
        << QStringList{"!SetR1_2\r"};
    QTest::newRow("tab chosen by the operator: sent at once")
        << 0 << "" << QByteArray() << QList<int>{1} << 0 << "btnLedOn" << false
        << QStringList{"!SetR1_2\r"};
    QTest::newRow("page chosen again after the alarm: sent at once")
        << 0 << "" << QByteArray("!SENSOR12\r") << QList<int>{0, 1} << 0 << "btnLedOn" << true
        << QStringList{"!SetR1_2\r"};
    QTest::newRow("alarm on the page already shown: sent at once")
        << 1 << "" << QByteArray("!SENSOR12\r") << none << 0 << "btnLedOn" << false
        << QStringList{"!SetR1_2\r"};
}

void TestMainWindow::pressAfterAPageSwitch() {
    QFETCH(int, startTab);
    QFETCH(QString, lastCommand);
    QFETCH(QByteArray, line);
    QFETCH(QList<int>, tabsAfter);
    QFETCH(int, laterMs);
    QFETCH(QString, button);
    QFETCH(bool, byKey);
    QFETCH(QStringList, sent);

    ManualTime time;
    FormFixture f(PortAtStart::Open, time);
    TForm1& form = *f.form;
    form.Tones.SetPlayer({});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    chooseTab(form.PageControl1, startTab);
    form.Link.LastCommand = lastCommand;
    if (!line.isEmpty()) {
        QVERIFY(f.pty.write(line));
        QTRY_VERIFY(form.lblDispSensor->text().startsWith("Сработал") ||
                    form.lblDispRele->text().startsWith("Состояние"));
    }
    for (int tab : tabsAfter)
        chooseTab(form.PageControl1, tab);
    time.Advance(laterMs);

    auto* target = form.findChild<QPushButton*>(button);
    QVERIFY(target && target->isVisible());
    if (byKey) {
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Space);
    } else {
        QTest::mouseClick(target, Qt::LeftButton);
    }
    QCOMPARE(f.frames(), sent);
    // Ignored only for a moment: the same press a little later goes out.
    if (sent.isEmpty()) {
        time.Advance(PageSwitchGuard::kHoldMs);
        QTest::mouseClick(target, Qt::LeftButton);
        QCOMPARE(f.frames().size(), 1);
    }
}

// The same with the window's own clock: pressed again and again, the button first sends about
// half a second after the alarm.
void TestMainWindow::holdEndsOnTheRealClock() {
    FormFixture f;
    TForm1& form = *f.form;
    form.Tones.SetPlayer({});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    chooseTab(form.PageControl1, 0);
    // Started before the line is sent, so that the hold, which starts later, cannot seem shorter.
    QElapsedTimer sinceLine;
    sinceLine.start();
    QVERIFY(f.pty.write("!SENSOR12\r"));
    QTRY_COMPARE(form.PageControl1->currentWidget(), form.TabSheet2);
    auto pressed = [&] {
        QTest::mouseClick(form.btnLedOn, Qt::LeftButton);
        return !f.frames().isEmpty();
    };
    QVERIFY(!pressed());
    // Ten times the hold: a hold that never ends fails here, a loaded machine does not.
    QTRY_VERIFY_WITH_TIMEOUT(pressed(), 10 * PageSwitchGuard::kHoldMs);
    const qint64 heldMs = sinceLine.elapsed();
    // Two clocks in whole milliseconds may differ by one.
    QVERIFY2(heldMs >= PageSwitchGuard::kHoldMs - 1, qPrintable(QString::number(heldMs)));
}

VELORIN_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
