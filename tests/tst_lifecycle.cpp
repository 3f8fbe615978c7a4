// Start-up, the error box, a device lost while running, and shutdown, with the real window in a
// temporary working folder and the port on a pseudo-terminal.
#include "AdapterLink.h"
#include "Bytes.h"
#include "DialogDriver.h"
#include "FormFixture.h"
#include "ScopedSeam.h"
#include "TestClock.h"
#include "WindowTestMain.h"
#include "WorkingFolder.h"
#include "app/PortSession.h"
#include "platform/common/Win1251.h"
#include "platform/serial/SerialPortList.h"
#include "platform/system/TerminationSignals.h"
#include "platform/system/Timer.h"
#include "platform/widgets/ComSetupDialog.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

const QByteArray kStoredNames =
    win1251("[Edits]\r\ntxtSetNameRele=Реле цеха 1\r\ntxtSetAdrRele=11\r\n"
            "txtSetNameSensor=Датчик\r\ntxtSetAdrSensor=12\r\n"
            "txtSetNameLed=Свет\r\ntxtSetAdrLed=13\r\n");

// The panel started on an adapter behind a link in its working folder, with its clock turned.
struct PanelOnAdapter {
    WorkingFolder wd;
    AdapterLink adapter{wd.path("adapter")};
    TestClock time;
    FormFixture f{PortAtStart::Closed, time.Source()};

    PanelOnAdapter() {
        adapter.plug();
        if (wd.write("test.ini", FormFixture::portSettings(adapter.path())))
            f.startUp();
    }
};

} // namespace

class TestLifecycle : public QObject {
    Q_OBJECT
private slots:
    void errorBoxText_data();
    void errorBoxText();
    void errorBoxTitle_data();
    void errorBoxTitle();
    void normalStart();
    void cancelStillStoresAndOpens();
    void portThatCannotBeOpened_data();
    void portThatCannotBeOpened();
    void readOnlyFolder();
    void shutdownDuringRampSendsNothing();
    void terminationSignalsReachTheLoop_data();
    void terminationSignalsReachTheLoop();
    void firstStartOffersTheSystemsFirstPort_data();
    void firstStartOffersTheSystemsFirstPort();
    void adapterReplugged_data();
    void adapterReplugged();
    void lostPseudoTerminalIsNotWaitedFor();
    void looseCable_data();
    void looseCable();
    void windowReactsToTheSession_data();
    void windowReactsToTheSession();
    void aLightingRunFollowsThePortsLife_data();
    void aLightingRunFollowsThePortsLife();
    void delayedSwitchAcrossAChangeOfTheWait_data();
    void delayedSwitchAcrossAChangeOfTheWait();
    void onePortBoxAtATime_data();
    void onePortBoxAtATime();
};

void TestLifecycle::errorBoxText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter gets a full stop") << "Failed to store settings"
                                             << "Failed to store settings.";
    QTest::newRow("digit gets one") << "code 5"
                                    << "code 5.";
    QTest::newRow("colon gets one") << "Error:"
                                    << "Error:.";
    QTest::newRow("question mark gets one") << "Why?"
                                            << "Why?.";
    QTest::newRow("closing bracket does not") << "Unable to open com port (win error code: 2)"
                                              << "Unable to open com port (win error code: 2)";
    QTest::newRow("two lines: the last one decides")
        << "Unable to open com port (win error code: 2)\nThere is no port /dev/ttyUSB0. Check "
           "that the adapter is plugged in, or choose another port."
        << "Unable to open com port (win error code: 2)\nThere is no port /dev/ttyUSB0. Check "
           "that the adapter is plugged in, or choose another port.";
    QTest::newRow("full stop stays single") << "Done."
                                            << "Done.";
    QTest::newRow("exclamation does not") << "Stop!"
                                          << "Stop!";
    QTest::newRow("trailing blank does not") << "text "
                                             << "text ";
    QTest::newRow("hyphen does not") << "a-"
                                     << "a-";
    QTest::newRow("slash gets one (0x2F)") << "a/"
                                           << "a/.";
    QTest::newRow("cyrillic letter gets one") << "Ошибка"
                                              << "Ошибка.";
    QTest::newRow("empty stays empty") << ""
                                       << "";
    QTest::newRow("two lines, each by the rule")
        << "Failed to store settings\n/home/op/test.ini: Permission denied"
        << "Failed to store settings.\n/home/op/test.ini: Permission denied.";
    QTest::newRow("two lines, first ends in a bracket")
        << "Unable to open com port (win error code: 5)\n/dev/ttyUSB0 is in use"
        << "Unable to open com port (win error code: 5)\n/dev/ttyUSB0 is in use.";
}

void TestLifecycle::errorBoxText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorBox::Text(message), shown);
}

void TestLifecycle::errorBoxTitle_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "/usr/bin/velorin-panel"
                           << "velorin-panel";
    QTest::newRow("first letter kept, rest lowered") << "/opt/Project1.exe"
                                                     << "Project1";
    QTest::newRow("cut at the first dot") << "C:/x/My.Panel.EXE"
                                          << "My";
    QTest::newRow("upper case lowered after the first") << "/x/VELORIN"
                                                        << "Velorin";
}

void TestLifecycle::errorBoxTitle() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(ErrorBox::Title(path), title);
}

void TestLifecycle::normalStart() {
    WorkingFolder wd;
    FormFixture f(PortAtStart::Closed);
    QVERIFY(wd.write("options.ini", kStoredNames));
    QVERIFY(wd.write("test.ini", f.portSettings()));
    TForm1& form = *f.form;
    QVERIFY(!form.isVisible());
    int dialogs = 0;
    f.startUp(true, [&](TComSetupFrm&) { ++dialogs; });

    QCOMPARE(dialogs, 1);
    QVERIFY(f.errors.isEmpty());
    QCOMPARE(form.windowTitle(), "Базовый софт для датчиков ВЕЛОРИН 2014 v1.0");
    QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet3);
    for (QLabel* l : {form.lblDispRele, form.lblNameRele, form.lblDispSensor, form.lblNameSensor,
                      form.lblNameLed})
        QCOMPARE(l->font().pointSize(), 16);
    QCOMPARE(form.lblDispRele->text(), "");
    QCOMPARE(form.lblDispRele->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(form.lblNameRele->text(), "Реле цеха 1");
    QCOMPARE(form.lblNameLed->text(), "Свет");
    QCOMPARE(form.txtSetAdrSensor->text(), "12");
    QCOMPARE(f.state.Devices.AdrLed, "13");
    QCOMPARE(f.state.Devices.NameSensor, "Датчик");
    QVERIFY(form.ComPort->Connected());
    for (QPushButton* b : form.PortDependentButtons())
        QVERIFY(b->isEnabled());
    QVERIFY(!form.Button1->isEnabled());
    QCOMPARE(form.StatusBar1->currentMessage(), "");
    QCOMPARE(
        wd.read("test.ini"),
        "[ComPort]\r\nPort=" + f.pty.slavePath().toUtf8() +
            "\r\nBaudRate=9600\r\nStopBits=1\r\nDataBits=8\r\nParity=None\r\nFlowControl=None\r\n");

    // The loaded address is in use at once.
    QTest::mouseClick(form.btnReleOn, Qt::LeftButton);
    QCOMPARE(f.frames(), QStringList{"!SetR1_11\r"});
}

void TestLifecycle::cancelStillStoresAndOpens() {
    WorkingFolder wd;
    FormFixture f(PortAtStart::Closed);
    QVERIFY(wd.write("test.ini", f.portSettings()));
    int dialogs = 0;
    f.startUp(false, [&](TComSetupFrm& d) {
        ++dialogs;
        d.findChild<QComboBox*>("cbBaudRate")->setCurrentText("115200");
    });
    QCOMPARE(dialogs, 1);
    QVERIFY(f.errors.isEmpty());
    QVERIFY(f.form->ComPort->Connected());
    QCOMPARE(f.form->ComPort->Settings().BaudRate, TBaudRate::br9600);
    QVERIFY(wd.read("test.ini").contains("BaudRate=9600\r\n"));
    // No options.ini: each device's own default, and no file created by loading.
    QCOMPARE(f.state.Devices.AdrRele, "1");
    QCOMPARE(f.state.Devices.AdrSensor, "2");
    QCOMPARE(f.state.Devices.AdrLed, "3");
    QCOMPARE(f.form->lblNameSensor->text(), "РАДИО ДАТЧИК");
    QVERIFY(!QFile::exists(wd.path("options.ini")));
}

// The box comes before the main window; the status bar then says what the panel waits for, and
// a port that may still come free is opened once it does.
void TestLifecycle::portThatCannotBeOpened_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("status");
    QTest::newRow("no such port")
        << "missing"
        << "Unable to open com port (win error code: 2)\nThere is no port %PORT. Check that the "
           "adapter is plugged in, or choose another port."
        << "Устройство не подключено. Ожидание порта %PORT";
    QTest::newRow("held by another program")
        << "held"
        << "Unable to open com port (win error code: 5)\n%PORT is in use by tst_lifecycle "
           "(process %PID). Close that program or choose another port."
        << "Порт занят другой программой. Ожидание порта %PORT";
    QTest::newRow("no port chosen")
        << "blank"
        << "Unable to open com port (win error code: 2)\nNo port is chosen. Choose one in the "
           "\"Setup\" dialog."
        << "Порт не выбран";
}

void TestLifecycle::portThatCannotBeOpened() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(QString, status);
    WorkingFolder wd;
    TestClock time;
    FormFixture f(PortAtStart::Closed, time.Source());
    TComPort other;
    QString port = wd.path("ttyNOSUCH7");
    if (kind == "held") {
        // By a stable name: a pseudo-terminal named as such is never waited for.
        port = wd.path("adapter");
        QVERIFY(AdapterLink::relink(port, f.pty.slavePath()));
        TComPortSettings s;
        s.Port = f.pty.slavePath();
        other.SetSettings(s);
        try {
            other.Open();
        } catch (const EComPort& failure) {
            QFAIL(qPrintable(failure.Message()));
        }
    } else if (kind == "blank") {
        port = "";
    }
    for (QString* text : {&message, &status})
        text->replace("%PORT", port)
            .replace("%PID", QString::number(QCoreApplication::applicationPid()));
    QVERIFY(wd.write("options.ini", kStoredNames));
    QVERIFY(wd.write("test.ini", FormFixture::portSettings(port)));
    f.startUp();
    QCOMPARE(f.errors.size(), 1);
    // No extra full stop: the explanation ends in one.
    QVERIFY2(f.errors[0].endsWith("|" + message), qPrintable(f.errors[0]));
    QCOMPARE(f.form->StatusBar1->currentMessage(), status);
    // Told before the window was on screen: once it is, the message stands alone in the bar.
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    QVERIFY(!f.form->findChild<QLabel*>("StatusPanel")->isVisible());
    QVERIFY(!f.form->ComPort->Connected());
    for (QPushButton* b : f.form->PortDependentButtons())
        QVERIFY(!b->isEnabled());
    QVERIFY(f.form->Button1->isEnabled());
    QVERIFY(f.form->btnLedOn->isEnabled());
    QVERIFY(f.form->isEnabled());
    // The stored names and addresses are loaded all the same.
    QCOMPARE(f.form->txtSetNameRele->text(), "Реле цеха 1");
    QCOMPARE(f.state.Devices.AdrRele, "11");
    QCOMPARE(f.form->lblNameSensor->text(), "Датчик");
    // The chosen settings were stored before the open failed, so the next start offers them.
    QVERIFY(wd.read("test.ini").contains("Port=" + port.toUtf8() + "\r\n"));

    if (kind == "held") {
        // The other program lets go: the port opens without a second box.
        other.Close();
        time.Pass(TPortSession::kLastingRetryMs);
        QTRY_VERIFY(f.form->ComPort->Connected());
        QCOMPARE(f.form->StatusBar1->currentMessage(), "Порт " + port + " снова открыт");
        for (QPushButton* b : f.form->PortDependentButtons())
            QVERIFY(b->isEnabled());
        QCOMPARE(f.errors.size(), 1);
        time.Pass(TForm1::kReopenedMessageMs);
        QTRY_VERIFY(f.form->findChild<QLabel*>("StatusPanel")->isVisible());
        QCOMPARE(f.form->StatusBar1->currentMessage(), "");
    } else {
        QCOMPARE(f.form->Session->State() == TPortSession::TState::Waiting, kind == "missing");
    }
}

void TestLifecycle::readOnlyFolder() {
    WorkingFolder wd;
    FormFixture f(PortAtStart::Closed);
    QVERIFY(wd.write("options.ini", kStoredNames));
    if (QProcess::execute("chattr", {"+i", wd.path()}) != 0)
        QSKIP("this file system cannot make a folder immutable");
    f.startUp();
    QProcess::execute("chattr", {"-i", wd.path()});
    QCOMPARE(f.errors.size(), 1);
    // The component's text, then where and why.
    QVERIFY2(f.errors[0].contains("|Failed to store settings.\n" + wd.path("test.ini") +
                                  ": cannot create a file in the folder: "),
             qPrintable(f.errors[0]));
    QVERIFY(!f.form->ComPort->Connected());
    QCOMPARE(f.form->StatusBar1->currentMessage(),
             "Порт не открыт: " + f.form->Session->Settings().Port);
    QVERIFY(!QFile::exists(wd.path("test.ini")));
    QCOMPARE(f.state.Devices.AdrLed, "13");
}

void TestLifecycle::shutdownDuringRampSendsNothing() {
    WorkingFolder wd;
    QVERIFY(wd.write("options.ini", kStoredNames));
    TestClock time;
    FormFixture f(PortAtStart::Open, time.Source());
    const QByteArray optionsBefore = wd.read("options.ini");
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    QTest::mouseClick(f.form->Button9, Qt::LeftButton);
    time.Pass(2 * LightingController::RampInterval(25));
    QTRY_VERIFY(f.pty.received().contains("!Dac002_3\r"));
    f.form->close();
    QVERIFY(!f.form->Timer1->Enabled());
    f.pty.received();
    f.pty.clearReceived();
    time.Pass(400); // four ramp intervals
    QCOMPARE(f.pty.received(), QByteArray());
    f.form.reset();
    QVERIFY(!QFile::exists(wd.path("test.ini")));
    QCOMPARE(wd.read("options.ini"), optionsBefore);
}

void TestLifecycle::terminationSignalsReachTheLoop_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

// The signal arrives as a Qt signal from the event loop, the process lives on, and the handling
// it had before comes back afterwards.
void TestLifecycle::terminationSignalsReachTheLoop() {
    QFETCH(int, signalNumber);
    struct sigaction before = {};
    sigaction(signalNumber, nullptr, &before);
    {
        TerminationSignals termination;
        QSignalSpy received(&termination, &TerminationSignals::Received);
        QCOMPARE(::raise(signalNumber), 0);
        QCOMPARE(received.size(), 0); // not from inside the handler
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received[0][0].toInt(), signalNumber);
    }
    struct sigaction after = {};
    sigaction(signalNumber, nullptr, &after);
    QCOMPARE(reinterpret_cast<void*>(after.sa_handler), reinterpret_cast<void*>(before.sa_handler));
}

// Without "./test.ini" the dialog opens at the first port the system lists, adapters before
// built-in ports; at "COM1" only where the system has none.
void TestLifecycle::firstStartOffersTheSystemsFirstPort_data() {
    QTest::addColumn<bool>("systemHasPorts");
    QTest::newRow("ports listed") << true;
    QTest::newRow("no port at all") << false;
}

void TestLifecycle::firstStartOffersTheSystemsFirstPort() {
    QFETCH(bool, systemHasPorts);
    WorkingFolder wd;
    FormFixture f(PortAtStart::Closed);
    f.form->Session->SetSettings(TComPortSettings{}); // as the window gives them
    const QString adapter = f.pty.slavePath();
    const ScopedSeam<SerialPortList::SetSystemLister> ports([&]() -> QList<TPortEntry> {
        if (!systemHasPorts)
            return {};
        return {{"/dev/ttyS0", ""}, {adapter, "USB bridge"}};
    });
    QString offered;
    f.startUp(false,
              [&](TComSetupFrm& d) { offered = d.findChild<QComboBox*>("cbPort")->currentText(); });
    QCOMPARE(offered, systemHasPorts ? adapter : QString("COM1"));
    QCOMPARE(f.form->ComPort->Connected(), systemHasPorts);
    QVERIFY(wd.read("test.ini").startsWith("[ComPort]\r\nPort=" + offered.toUtf8() + "\r\n"));
    QCOMPARE(f.errors.size(), systemHasPorts ? 0 : 1);
}

// The adapter unplugged while the panel runs, or missing when it starts, and then plugged in
// (a new pseudo-terminal linked at the same path): while it is away the status bar says that the
// panel waits for it; then the port opens again with its settings, the five buttons come back,
// the status bar says so for a few seconds, and commands reach the new device.
void TestLifecycle::adapterReplugged_data() {
    QTest::addColumn<bool>("missingAtStart");
    QTest::addColumn<TestClock::Kind>("clock");
    QTest::newRow("unplugged while running") << false << TestClock::Kind::Turned;
    QTest::newRow("missing at start-up") << true << TestClock::Kind::Turned;
    QTest::newRow("unplugged while running, on the real clock") << false << TestClock::Kind::Real;
}

void TestLifecycle::adapterReplugged() {
    QFETCH(bool, missingAtStart);
    QFETCH(TestClock::Kind, clock);
    TestClock time(clock);
    WorkingFolder wd;
    AdapterLink adapter(wd.path("adapter"));
    if (missingAtStart)
        QVERIFY(adapter.pointNowhere());
    else
        adapter.plug();
    const QString link = adapter.path();
    FormFixture f(PortAtStart::Closed, time.Source());
    QVERIFY(wd.write("test.ini", FormFixture::portSettings(link, "BaudRate=19200\r\n")));
    f.startUp();
    TForm1& form = *f.form;
    if (!missingAtStart) {
        QVERIFY(form.ComPort->Connected());
        QCOMPARE(form.StatusBar1->currentMessage(), "");
        adapter.unplug();
        QTRY_COMPARE(f.errors.size(), 1);
        // The first line as it always was; the second says that the panel will bring it back.
        QVERIFY2(f.errors[0].endsWith("|ReadFile function failed (win error code: 5)\nThe device "
                                      "of " +
                                      link +
                                      " went away: the adapter was unplugged, or its cable is "
                                      "loose. The panel opens the port again by itself when the "
                                      "device comes back."),
                 qPrintable(f.errors[0]));
    } else {
        QCOMPARE(f.errors.size(), 1);
        QVERIFY(f.errors[0].contains("(win error code: 2)\n"));
    }
    QVERIFY(!form.ComPort->Connected());
    for (QPushButton* b : form.PortDependentButtons())
        QVERIFY(!b->isEnabled());
    QCOMPARE(form.Session->State(), TPortSession::TState::Waiting);
    QCOMPARE(form.StatusBar1->currentMessage(), "Устройство не подключено. Ожидание порта " + link);

    PtyPair& after = adapter.plug();
    time.Pass(TPortWatcher::kLookMs);
    QTRY_VERIFY_WITH_TIMEOUT(form.ComPort->Connected(), 15000);
    for (QPushButton* b : form.PortDependentButtons())
        QVERIFY(b->isEnabled());
    QVERIFY(!form.Button1->isEnabled());
    QCOMPARE(form.StatusBar1->currentMessage(), "Порт " + link + " снова открыт");
    QCOMPARE(form.ComPort->Settings().BaudRate, TBaudRate::br19200);
    QCOMPARE(form.ComPort->Settings().Port, link);
    QCOMPARE(f.errors.size(), 1);

    QTest::mouseClick(form.btnGetRele, Qt::LeftButton);
    QCOMPARE(after.readAtLeast(8), QByteArray("!GetR_1\r"));
    // The message goes after a few seconds; the bar's own text is back.
    time.Pass(TForm1::kReopenedMessageMs);
    QTRY_VERIFY_WITH_TIMEOUT(form.StatusBar1->currentMessage().isEmpty(), 2000);
}

// A pseudo-terminal opened by its own name cannot come back; the next one with its number is
// some other program's, which the panel must not take. The box and the status bar say so.
void TestLifecycle::lostPseudoTerminalIsNotWaitedFor() {
    WorkingFolder wd;
    FormFixture f(PortAtStart::Closed);
    QVERIFY(wd.write("test.ini", f.portSettings()));
    f.startUp();
    QVERIFY(f.form->ComPort->Connected());
    const QString port = f.pty.slavePath();
    f.pty.closeMaster();
    QTRY_COMPARE(f.errors.size(), 1);
    QVERIFY2(f.errors[0].endsWith("|ReadFile function failed (win error code: 5)\nThe device of " +
                                  port +
                                  " went away. A pseudo-terminal does not come back under its "
                                  "name: start the panel again and choose the new one."),
             qPrintable(f.errors[0]));
    QCOMPARE(f.form->Session->State(), TPortSession::TState::Closed);
    QCOMPARE(f.form->StatusBar1->currentMessage(), "Порт не открыт: " + port);
    for (QPushButton* b : f.form->PortDependentButtons())
        QVERIFY(!b->isEnabled());
}

// A cable that drops and returns every few tens of milliseconds, then stays: the session never
// gives up its wait, and the device left behind the link is opened, with the buttons and the
// bar's own text back. Each drop is told at most once, and nothing else is.
void TestLifecycle::looseCable_data() {
    QTest::addColumn<int>("drops");
    QTest::addColumn<int>("shortestMs");
    QTest::addColumn<int>("longestMs");
    QTest::newRow("200 drops, 5 to 30 ms apart") << 200 << 5 << 30;
    QTest::newRow("30 drops, 100 to 300 ms apart") << 30 << 100 << 300;
}

void TestLifecycle::looseCable() {
    QFETCH(int, drops);
    QFETCH(int, shortestMs);
    QFETCH(int, longestMs);
    PanelOnAdapter panel;
    AdapterLink& adapter = panel.adapter;
    TestClock& time = panel.time;
    FormFixture& f = panel.f;
    TForm1& form = *f.form;
    form.show();
    QVERIFY(form.ComPort->Connected());

    QRandomGenerator random(20240);
    // The cable's own pace is real (the devices come and go in the kernel); the panel's clock
    // keeps pace with it.
    auto pause = [&] {
        const int ms = int(random.bounded(shortestMs, longestMs + 1)) / 2;
        QTest::qWait(ms);
        time.Pass(ms);
    };
    for (int i = 0; i < drops; ++i) {
        adapter.unplug();
        pause();
        adapter.plug();
        pause();
    }
    PtyPair& steady = *adapter.device();
    // Generous: on a shared machine a new pseudo-terminal may meet another test's lock for a few
    // seconds; the fault is a wait that never ends. The panel's clock runs on meanwhile, a tenth
    // of a second at each look.
    QTRY_VERIFY_WITH_TIMEOUT((time.Pass(100), form.ComPort->Connected()), 30000);
    QCOMPARE(form.Session->State(), TPortSession::TState::Open);
    for (QPushButton* b : form.PortDependentButtons())
        QVERIFY(b->isEnabled());
    QVERIFY(!form.Button1->isEnabled());
    time.Pass(TForm1::kReopenedMessageMs);
    QTRY_VERIFY(form.StatusBar1->currentMessage().isEmpty());
    QVERIFY(form.findChild<QLabel*>("StatusPanel")->isVisible());

    qInfo("%d drops, %lld loss boxes", drops, qlonglong(f.errors.size()));
    QVERIFY(f.errors.size() <= drops);
    for (const QString& box : f.errors)
        QVERIFY2(box.contains("function failed (win error code: 5)\nThe device of "),
                 qPrintable(box));
    QTest::mouseClick(form.btnGetRele, Qt::LeftButton);
    QCOMPARE(steady.readAtLeast(8), QByteArray("!GetR_1\r"));
}

// The window's reaction to each thing the session tells, with the session's signals alone: the
// five port buttons and Button1, the status bar and the boxes; no other text of the window
// changes.
void TestLifecycle::windowReactsToTheSession_data() {
    QTest::addColumn<QString>("signal");
    QTest::addColumn<int>("awaiting");
    QTest::addColumn<bool>("buttonsEnabled");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("boxes");
    const QStringList none;
    QTest::newRow("opened") << "opened" << 0 << true << "" << none;
    QTest::newRow("open again") << "reopened" << 0 << true << "Порт /dev/ttyUSB0 снова открыт"
                                << none;
    QTest::newRow("not open, waits for nothing")
        << "notopen" << int(TPortAwait::Nothing) << false << "Порт не открыт: /dev/ttyUSB0" << none;
    QTest::newRow("waits for the device")
        << "notopen" << int(TPortAwait::Device) << false
        << "Устройство не подключено. Ожидание порта /dev/ttyUSB0" << none;
    QTest::newRow("waits for permission")
        << "notopen" << int(TPortAwait::Access) << false
        << "Нет прав доступа. Ожидание порта /dev/ttyUSB0" << none;
    QTest::newRow("waits for the other program")
        << "notopen" << int(TPortAwait::Release) << false
        << "Порт занят другой программой. Ожидание порта /dev/ttyUSB0" << none;
    QTest::newRow("waits to try again")
        << "notopen" << int(TPortAwait::Retry) << false
        << "Порт не открывается. Ожидание порта /dev/ttyUSB0" << none;
    QTest::newRow("open failed: the box, nothing else")
        << "openfailed" << 0 << false << "Нет прав доступа. Ожидание порта /dev/ttyUSB0"
        << QStringList{"Unable to open com port (win error code: 5)\nsecond line."};
    QTest::newRow("lost: the box, nothing else")
        << "lost" << 0 << false << "Устройство не подключено. Ожидание порта /dev/ttyUSB0"
        << QStringList{"ReadFile function failed (win error code: 5)\nsecond line."};
}

void TestLifecycle::windowReactsToTheSession() {
    QFETCH(QString, signal);
    QFETCH(int, awaiting);
    QFETCH(bool, buttonsEnabled);
    QFETCH(QString, status);
    QFETCH(QStringList, boxes);
    QStringList shown;
    // A failed check returns early; the presenter must not outlive the list it fills.
    const ScopedSeam<ErrorBox::SetPresenter> recorded(
        [&](const QString&, const QString& text) { shown << text; });
    ModuleState state;
    PanelAssembly panel(state);
    TForm1 form(panel);
    form.show();
    auto texts = [&] {
        QStringList all{form.windowTitle()};
        for (QLabel* l : form.findChildren<QLabel*>())
            all << l->objectName() + "=" + l->text();
        for (QAbstractButton* b : form.findChildren<QAbstractButton*>())
            all << b->objectName() + "=" + b->text();
        for (QLineEdit* e : form.findChildren<QLineEdit*>())
            all << e->objectName() + "=" + e->text();
        return all;
    };
    TPortSession& session = *form.Session;
    const QString port = "/dev/ttyUSB0";
    // Each row starts from the state its signal follows: open before a loss, waiting before an
    // open failure or an opening.
    if (signal == "lost" || signal == "notopen")
        emit session.Opened(port);
    else if (signal == "openfailed")
        emit session.NotOpen(port, TPortAwait::Access);
    else
        emit session.NotOpen(port, TPortAwait::Device);
    if (signal == "lost")
        emit session.NotOpen(port, TPortAwait::Device);
    const QStringList before = texts();

    if (signal == "opened")
        emit session.Opened(port);
    else if (signal == "reopened")
        emit session.Reopened(port);
    else if (signal == "notopen")
        emit session.NotOpen(port, TPortAwait(awaiting));
    else if (signal == "openfailed")
        emit session.OpenFailed(port, "Unable to open com port (win error code: 5)\nsecond line",
                                TPortCause::NoPermission);
    else if (signal == "lost")
        emit session.Lost(port, "ReadFile function failed (win error code: 5)\nsecond line");

    for (QPushButton* b : form.PortDependentButtons())
        QCOMPARE(b->isEnabled(), buttonsEnabled);
    QCOMPARE(form.Button1->isEnabled(), !buttonsEnabled);
    QCOMPARE(form.StatusBar1->currentMessage(), status);
    QCOMPARE(form.findChild<QLabel*>("StatusPanel")->isVisible(), status.isEmpty());
    QCOMPARE(shown, boxes);
    QCOMPARE(texts(), before);
}

// A lighting run follows the port's life, through the session's signals alone: the port's end
// ends a ramp or a delayed switch (its next send could only fail); a change of what the panel
// waits for while the port is not open ends nothing.
void TestLifecycle::aLightingRunFollowsThePortsLife_data() {
    QTest::addColumn<QString>("run");
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("ends");
    QTest::newRow("the port's end ends a ramp") << "ramp"
                                                << "end" << true;
    QTest::newRow("the port's end ends a delayed switch") << "delay"
                                                          << "end" << true;
    QTest::newRow("the wait moving from device to access to release ends nothing")
        << "delay"
        << "wait changes" << false;
}

void TestLifecycle::aLightingRunFollowsThePortsLife() {
    QFETCH(QString, run);
    QFETCH(QString, then);
    QFETCH(bool, ends);
    ModuleState state;
    PanelAssembly panel(state);
    TForm1 form(panel);
    const QString port = "/dev/ttyUSB0";
    if (run == "ramp") {
        emit form.Session->Opened(port);
        form.Lighting.StartTimerMode(tmRamp, 0);
    } else {
        // A delayed switch sends nothing at the press: it can be started while the port is away.
        emit form.Session->NotOpen(port, TPortAwait::Device);
        form.Lighting.SwitchOnAfterDelay();
    }
    QVERIFY(form.Timer1->Enabled());
    if (then == "end") {
        emit form.Session->NoLongerOpen(port);
    } else {
        emit form.Session->NotOpen(port, TPortAwait::Access);
        emit form.Session->NotOpen(port, TPortAwait::Release);
    }
    QCOMPARE(form.Timer1->Enabled(), !ends);
    QCOMPARE(form.Lighting.TimerMode, ends ? tmIdle : tmDelayOn);
}

// A delayed switch pressed while the adapter is away survives the wait's move from the device to
// another program's hold: at its end its frame goes out if the port is open again by then, and
// the write error is shown if it is not. The port, the session and the window's timer are real;
// their clock is turned.
void TestLifecycle::delayedSwitchAcrossAChangeOfTheWait_data() {
    QTest::addColumn<bool>("letGo"); // the other program lets go before the delay ends
    QTest::newRow("the port is open again at the delay's end: the frame goes out") << true;
    QTest::newRow("the port is still held at the delay's end: the write error") << false;
}

void TestLifecycle::delayedSwitchAcrossAChangeOfTheWait() {
    QFETCH(bool, letGo);
    PanelOnAdapter panel;
    AdapterLink& adapter = panel.adapter;
    TestClock& time = panel.time;
    FormFixture& f = panel.f;
    TForm1& form = *f.form;
    QVERIFY(form.ComPort->Connected());
    adapter.unplug();
    QTRY_COMPARE(f.errors.size(), 1); // the loss
    QCOMPARE(form.Session->Awaiting(), TPortAwait::Device);

    // Switch-on after 3: four ticks of a second, the frame on the fourth.
    form.Edit4->setText("3");
    QTest::mouseClick(form.Button5, Qt::LeftButton);
    QCOMPARE(form.Lighting.TimerMode, tmDelayOn);

    // The adapter comes back, but another program has it.
    TComPort holder;
    PtyPair& device = adapter.plug([&](const QString& node) {
        TComPortSettings s;
        s.Port = node;
        holder.SetSettings(s);
        holder.Open();
    });
    time.Pass(1000);
    QCOMPARE(form.Session->Awaiting(), TPortAwait::Release);
    QCOMPARE(form.StatusBar1->currentMessage(),
             "Порт занят другой программой. Ожидание порта " + adapter.path());
    QVERIFY(form.Timer1->Enabled());
    QCOMPARE(form.Edit4->text(), "3");

    if (letGo)
        holder.Close();
    time.Pass(2000);
    QCOMPARE(form.ComPort->Connected(), letGo);
    QCOMPARE(form.Lighting.TimerMode, tmDelayOn);
    QCOMPARE(device.received(), QByteArray());
    time.Pass(1000);
    QCOMPARE(form.Lighting.TimerMode, tmIdle);
    QCOMPARE(form.Edit4->text(), "0");
    if (letGo) {
        QCOMPARE(device.received(), QByteArray("!Dac254_3\r"));
        QCOMPARE(f.errors.size(), 1);
    } else {
        QCOMPARE(f.errors.size(), 2);
        QVERIFY2(f.errors[1].endsWith("|WriteFile function failed (win error code: 6)"),
                 qPrintable(f.errors[1]));
        QCOMPARE(device.received(), QByteArray());
    }
}

// One port box at a time: what the session tells while a box is on screen updates the status
// bar; once the operator has closed the box, a further box is shown, once, if it still holds.
// Through the session's signals alone; the first box's "while on screen" is the recorder's call.
void TestLifecycle::onePortBoxAtATime_data() {
    QTest::addColumn<QString>("first"); // the box on screen: "lost" or "busy"
    QTest::addColumn<QStringList>("meanwhile");
    QTest::addColumn<QStringList>("boxes"); // the first lines of the boxes shown, in order
    QTest::addColumn<QString>("status");    // the bar while the first box is on screen
    const QString lost = "ReadFile function failed (win error code: 5)";
    const QString busy = "Unable to open com port (win error code: 5)";
    QTest::newRow("busy, forbidden, busy again during the loss: the busy box after it, once")
        << "lost" << QStringList{"release", "busy", "access", "denied", "release"}
        << QStringList{lost, busy} << "Порт занят другой программой. Ожидание порта /dev/ttyUSB0";
    QTest::newRow("a cause that no longer holds: no box after it")
        << "lost" << QStringList{"release", "busy", "device"} << QStringList{lost}
        << "Устройство не подключено. Ожидание порта /dev/ttyUSB0";
    QTest::newRow("open again meanwhile: no box after it")
        << "lost" << QStringList{"release", "busy", "access", "denied", "reopened"}
        << QStringList{lost} << "Порт /dev/ttyUSB0 снова открыт";
    QTest::newRow("lost again while the loss is on screen: the same failure")
        << "lost" << QStringList{"reopened", "device", "lost"} << QStringList{lost}
        << "Устройство не подключено. Ожидание порта /dev/ttyUSB0";
    QTest::newRow("lost while a refusal is on screen: the loss after it")
        << "busy" << QStringList{"reopened", "device", "lost"} << QStringList{busy, lost}
        << "Устройство не подключено. Ожидание порта /dev/ttyUSB0";
}

void TestLifecycle::onePortBoxAtATime() {
    QFETCH(QString, first);
    QFETCH(QStringList, meanwhile);
    QFETCH(QStringList, boxes);
    QFETCH(QString, status);
    ModuleState state;
    PanelAssembly panel(state);
    QStringList shown;
    int onScreen = 0, mostAtOnce = 0;
    QString statusMeanwhile;
    std::unique_ptr<TForm1> form;
    const QString port = "/dev/ttyUSB0";
    auto tell = [&](const QString& what) {
        TPortSession& session = *form->Session;
        if (what == "reopened")
            emit session.Reopened(port);
        else if (what == "device")
            emit session.NotOpen(port, TPortAwait::Device);
        else if (what == "release")
            emit session.NotOpen(port, TPortAwait::Release);
        else if (what == "access")
            emit session.NotOpen(port, TPortAwait::Access);
        else if (what == "busy")
            emit session.OpenFailed(port, "Unable to open com port (win error code: 5)\nbusy",
                                    TPortCause::InUse);
        else if (what == "denied")
            emit session.OpenFailed(port, "Unable to open com port (win error code: 5) denied\nno",
                                    TPortCause::NoPermission);
        else if (what == "lost")
            emit session.Lost(port, "ReadFile function failed (win error code: 5)\ngone");
    };
    const ScopedSeam<ErrorBox::SetPresenter> recorded([&](const QString&, const QString& text) {
        shown << text.section('\n', 0, 0);
        mostAtOnce = std::max(mostAtOnce, ++onScreen);
        if (shown.size() == 1) {
            for (const QString& what : meanwhile)
                tell(what);
            statusMeanwhile = form->StatusBar1->currentMessage();
        }
        --onScreen;
    });
    form = std::make_unique<TForm1>(panel);
    emit form->Session->Opened(port);
    if (first == "lost") {
        tell("device");
        tell("lost");
    } else {
        tell("release");
        tell("busy");
    }
    QCOMPARE(statusMeanwhile, status);
    QCOMPARE(shown, boxes);
    QCOMPARE(mostAtOnce, 1);
}

VELORIN_TEST_MAIN(TestLifecycle)
#include "tst_lifecycle.moc"
