// Start-up, the error box, a device lost while running, and shutdown, with the real window in a
// temporary working folder and the port on a pseudo-terminal.
#include "Bytes.h"
#include "DialogDriver.h"
#include "FormFixture.h"
#include "TestMain.h"
#include "WorkingFolder.h"
#include "app/PortReconnect.h"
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
    FormFixture f(false);
    QVERIFY(wd.write("options.ini", kStoredNames));
    QVERIFY(wd.write("test.ini", "[ComPort]\r\nPort=" + f.pty.slavePath().toUtf8() + "\r\n"));
    DialogDriver<TComSetupFrm> dialog(true);
    TForm1& form = *f.form;
    QVERIFY(!form.isVisible());
    form.FormCreate();

    QCOMPARE(dialog.shown, 1);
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
    FormFixture f(false);
    QVERIFY(wd.write("test.ini", "[ComPort]\r\nPort=" + f.pty.slavePath().toUtf8() + "\r\n"));
    DialogDriver<TComSetupFrm> dialog(false, [](TComSetupFrm& d) {
        d.findChild<QComboBox*>("cbBaudRate")->setCurrentText("115200");
    });
    f.form->FormCreate();
    QCOMPARE(dialog.shown, 1);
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

void TestLifecycle::portThatCannotBeOpened_data() {
    QTest::addColumn<bool>("heldByAnother");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("watched");
    QTest::newRow("no such port")
        << false
        << "Unable to open com port (win error code: 2)\nThere is no port %PORT. Check that the "
           "adapter is plugged in, or choose another port."
        << true;
    QTest::newRow("held by another program")
        << true
        << "Unable to open com port (win error code: 5)\n%PORT is in use by tst_lifecycle "
           "(process %PID). Close that program or choose another port."
        << false;
}

void TestLifecycle::portThatCannotBeOpened() {
    QFETCH(bool, heldByAnother);
    QFETCH(QString, message);
    QFETCH(bool, watched);
    WorkingFolder wd;
    FormFixture f(false);
    TComPort other;
    QByteArray port = "/dev/ttyNOSUCH7";
    if (heldByAnother) {
        TComPortSettings s;
        s.Port = f.pty.slavePath();
        other.SetSettings(s);
        other.Open();
        port = f.pty.slavePath().toUtf8();
    }
    message.replace("%PORT", port)
        .replace("%PID", QString::number(QCoreApplication::applicationPid()));
    QVERIFY(wd.write("options.ini", kStoredNames));
    QVERIFY(wd.write("test.ini", "[ComPort]\r\nPort=" + port + "\r\n"));
    DialogDriver<TComSetupFrm> dialog(true);
    f.form->FormCreate();
    QCOMPARE(f.errors.size(), 1);
    // No extra full stop: the explanation ends in one.
    QVERIFY2(f.errors[0].endsWith("|" + message), qPrintable(f.errors[0]));
    // A missing port is waited for; one that another program holds is not tried again.
    QCOMPARE(f.form->Reconnect->Watcher().Watching(), watched);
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
    QVERIFY(wd.read("test.ini").contains("Port=" + port + "\r\n"));
}

void TestLifecycle::readOnlyFolder() {
    WorkingFolder wd;
    FormFixture f(false);
    QVERIFY(wd.write("options.ini", kStoredNames));
    if (QProcess::execute("chattr", {"+i", wd.dir.path()}) != 0)
        QSKIP("this file system cannot make a folder immutable");
    DialogDriver<TComSetupFrm> dialog(true);
    f.form->FormCreate();
    QProcess::execute("chattr", {"-i", wd.dir.path()});
    QCOMPARE(f.errors.size(), 1);
    // The component's text, then where and why.
    QVERIFY2(f.errors[0].contains("|Failed to store settings.\n" + wd.path("test.ini") +
                                  ": cannot create a file in the folder: "),
             qPrintable(f.errors[0]));
    QVERIFY(!f.form->ComPort->Connected());
    QVERIFY(!QFile::exists(wd.path("test.ini")));
    QCOMPARE(f.state.Devices.AdrLed, "13");
}

void TestLifecycle::shutdownDuringRampSendsNothing() {
    WorkingFolder wd;
    QVERIFY(wd.write("options.ini", kStoredNames));
    FormFixture f;
    const QByteArray optionsBefore = wd.read("options.ini");
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    QTest::mouseClick(f.form->Button9, Qt::LeftButton);
    QTRY_VERIFY(f.pty.received().contains("!Dac002_3\r"));
    f.form->close();
    QVERIFY(!f.form->Timer1->Enabled());
    f.pty.received();
    f.pty.clearReceived();
    QTest::qWait(400); // four ramp intervals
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
    FormFixture f(false);
    f.form->ComPort->SetSettings(TComPortSettings{}); // as the window gives them
    const QString adapter = f.pty.slavePath();
    SerialPortList::SetSystemLister([&]() -> QList<TPortEntry> {
        if (!systemHasPorts)
            return {};
        return {{"/dev/ttyS0", ""}, {adapter, "USB bridge"}};
    });
    QString offered;
    DialogDriver<TComSetupFrm> dialog(false, [&](TComSetupFrm& d) {
        offered = d.findChild<QComboBox*>("cbPort")->currentText();
    });
    f.form->FormCreate();
    SerialPortList::SetSystemLister({});
    QCOMPARE(offered, systemHasPorts ? adapter : QString("COM1"));
    QCOMPARE(f.form->ComPort->Connected(), systemHasPorts);
    QVERIFY(wd.read("test.ini").startsWith("[ComPort]\r\nPort=" + offered.toUtf8() + "\r\n"));
    QCOMPARE(f.errors.size(), systemHasPorts ? 0 : 1);
}

// The adapter unplugged while the panel runs, or missing when it starts, and then plugged in
// (a new pseudo-terminal linked at the same path): the port opens again with its settings, the
// five buttons come back, the status bar says so, and commands reach the new device.
void TestLifecycle::adapterReplugged_data() {
    QTest::addColumn<bool>("missingAtStart");
    QTest::newRow("unplugged while running") << false;
    QTest::newRow("missing at start-up") << true;
}

void TestLifecycle::adapterReplugged() {
    QFETCH(bool, missingAtStart);
    WorkingFolder wd;
    const QString link = wd.dir.filePath("adapter");
    auto before = std::make_unique<PtyPair>();
    QVERIFY(QFile::link(missingAtStart ? "/dev/ttyNOSUCH9" : before->slavePath(), link));
    FormFixture f(false);
    QVERIFY(wd.write("test.ini", "[ComPort]\r\nPort=" + link.toUtf8() + "\r\nBaudRate=19200\r\n"));
    {
        DialogDriver<TComSetupFrm> dialog(true);
        f.form->FormCreate();
    }
    TForm1& form = *f.form;
    if (!missingAtStart) {
        QVERIFY(form.ComPort->Connected());
        // Unplugged. The link goes first: the pseudo-terminal number that closing frees may be
        // taken at once by a test running beside this one, which the link must not lead to.
        QVERIFY(QFile::remove(link));
        before->closeMaster();
        QTRY_COMPARE(f.errors.size(), 1);
        QVERIFY(f.errors[0].endsWith("|ReadFile function failed (win error code: 5)"));
    } else {
        QCOMPARE(f.errors.size(), 1);
        QVERIFY(f.errors[0].contains("(win error code: 2)\n"));
    }
    QVERIFY(!form.ComPort->Connected());
    for (QPushButton* b : form.PortDependentButtons())
        QVERIFY(!b->isEnabled());
    QVERIFY(form.Reconnect->Watcher().Watching());
    QTest::qWait(300);
    QVERIFY(form.StatusBar1->currentMessage().isEmpty());

    PtyPair after;       // plugged in again
    QFile::remove(link); // the missing-at-start link
    QVERIFY(QFile::link(after.slavePath(), link));
    QTRY_VERIFY_WITH_TIMEOUT(form.ComPort->Connected(), 3000);
    for (QPushButton* b : form.PortDependentButtons())
        QVERIFY(b->isEnabled());
    QVERIFY(!form.Button1->isEnabled());
    QCOMPARE(form.StatusBar1->currentMessage(), "Порт " + link + " снова открыт");
    QCOMPARE(form.ComPort->Settings().BaudRate, TBaudRate::br19200);
    QCOMPARE(form.ComPort->Settings().Port, link);
    QCOMPARE(f.errors.size(), 1);

    QTest::mouseClick(form.btnGetRele, Qt::LeftButton);
    QCOMPARE(after.readAtLeast(8), QByteArray("!GetR_1\r"));
    // The message goes after a few seconds; the status panel is back.
    QTRY_VERIFY_WITH_TIMEOUT(form.StatusBar1->currentMessage().isEmpty(),
                             TPortReconnect::kMessageMs + 2000);
}

// A pseudo-terminal opened by its own name cannot come back; the next one with its number is
// some other program's, which the panel must not take.
void TestLifecycle::lostPseudoTerminalIsNotWaitedFor() {
    WorkingFolder wd;
    FormFixture f(false);
    QVERIFY(wd.write("test.ini", "[ComPort]\r\nPort=" + f.pty.slavePath().toUtf8() + "\r\n"));
    {
        DialogDriver<TComSetupFrm> dialog(true);
        f.form->FormCreate();
    }
    QVERIFY(f.form->ComPort->Connected());
    f.pty.closeMaster();
    QTRY_COMPARE(f.errors.size(), 1);
    QVERIFY(!f.form->Reconnect->Watcher().Watching());
}

VELORIN_TEST_MAIN(TestLifecycle)
#include "tst_lifecycle.moc"
