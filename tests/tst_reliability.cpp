// Faults from outside the program: the device lost in every state, ports that cannot be used,
// settings files that are damaged or cannot be written, and the program killed while it saves.
// Real window offscreen, real pseudo-terminals, real files in temporary folders.
#include "Bytes.h"
#include "ChildProcess.h"
#include "CpuTime.h"
#include "DialogDriver.h"
#include "FormFixture.h"
#include "RecordingDisplay.h"
#include "ScratchFolder.h"
#include "TestMain.h"
#include "WorkingFolder.h"
#include "app/DeviceSettings.h"
#include "app/PortLine.h"
#include "link/DeviceLink.h"
#include "platform/files/IniFile.h"
#include "platform/serial/ComPortStorage.h"
#include "platform/system/Timer.h"
#include "platform/widgets/ComSetupDialog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct stat statOf(const QString& path) {
    struct stat st = {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

QByteArray portLine(const FormFixture& f) {
    return "Port=" + f.pty.slavePath().toUtf8() + "\r\n";
}

// A pseudo-terminal refuses the modem-line requests; checked, so that the test below is about
// lines that really cannot be set.
bool ptyRefusesModemLines(const QString& slave) {
    const int fd = ::open(QFile::encodeName(slave).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int bits = TIOCM_DTR | TIOCM_RTS;
    const bool refused = ioctl(fd, TIOCMBIS, &bits) != 0;
    ::close(fd);
    return refused;
}

QString openError(TComPort& port) {
    try {
        port.Open();
    } catch (const EComPort& e) {
        return e.Message();
    }
    return QStringLiteral("opened");
}

QStringList leftovers(const QString& folder, const QString& keep) {
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll(keep);
    return names;
}

} // namespace

class TestReliability : public QObject {
    Q_OBJECT
private slots:
    void deviceLost_data();
    void deviceLost();
    void modemLinesThatCannotBeSet_data();
    void modemLinesThatCannotBeSet();
    void portThatCannotBeUsed_data();
    void portThatCannotBeUsed();
    void damagedOptionsFile_data();
    void damagedOptionsFile();
    void damagedPortSettingsFile_data();
    void damagedPortSettingsFile();
    void readOnlySettingsFiles_data();
    void readOnlySettingsFiles();
    void writeFailingHalfwayKeepsOldFile_data();
    void writeFailingHalfwayKeepsOldFile();
    void killedDuringSave_data();
    void killedDuringSave();
};

// The device goes away in each state the program can be in. Every time: one message, the port
// closed, the port buttons disabled, the processor idle, nothing more sent, and a normal close.
void TestReliability::deviceLost_data() {
    QTest::addColumn<QString>("state");
    QTest::newRow("while idle") << "idle";
    QTest::newRow("during a query") << "query";
    QTest::newRow("during a ramp") << "ramp";
    QTest::newRow("during a delayed switch-on") << "delay";
}

void TestReliability::deviceLost() {
    QFETCH(QString, state);
    WorkingFolder wd;
    FormFixture f(false);
    QVERIFY(wd.write("test.ini", f.portSettings()));
    f.startUp();
    QVERIFY(f.form->ComPort->Connected());
    TForm1& form = *f.form;
    form.show();

    if (state == "query") {
        QTest::mouseClick(form.btnGetTempR, Qt::LeftButton);
        QTRY_VERIFY(f.pty.received().contains("!GetC_1\r"));
    } else if (state == "ramp") {
        QTest::mouseClick(form.Button9, Qt::LeftButton);
        QTRY_VERIFY(f.pty.received().contains("!Dac002_3\r"));
    } else if (state == "delay") {
        QTest::mouseClick(form.Button5, Qt::LeftButton); // switches on after a second
        QVERIFY(form.Timer1->Enabled());
    }

    f.pty.closeMaster();
    QTRY_COMPARE(f.errors.size(), 1);
    // Found by the reader, or by a ramp step's write if that comes first; the second line says
    // what became of the port.
    const QString firstLine = f.errors[0].section('\n', 0, 0);
    QVERIFY2(firstLine.endsWith("|ReadFile function failed (win error code: 5)") ||
                 firstLine.endsWith("|WriteFile function failed (win error code: 5)"),
             qPrintable(f.errors[0]));
    QVERIFY(!form.ComPort->Connected());
    for (QPushButton* b : form.PortDependentButtons())
        QVERIFY(!b->isEnabled());
    QVERIFY(!form.Timer1->Enabled());
    QCOMPARE(form.Lighting.TimerMode, tmIdle);

    // Longer than the delayed switch-on, and ten ramp steps: nothing more is tried or reported.
    const double before = ProcessCpuSeconds();
    QTest::qWait(1200);
    const double spent = ProcessCpuSeconds() - before;
    QVERIFY2(f.errors.size() == 1, qPrintable(f.errors.join("\n")));
    // A busy loop would spend the whole 1.2 s; the limit is a tenth of it.
    QVERIFY2(spent < 0.12, qPrintable(QString("CPU %1 s in 1.2 s").arg(spent)));

    // Still usable: a lighting command reports the closed port and nothing else happens.
    QTest::mouseClick(form.Button7, Qt::LeftButton);
    QCOMPARE(f.errors.size(), 2);
    QVERIFY(f.errors[1].endsWith("|WriteFile function failed (win error code: 6)"));

    form.close();
    f.form.reset();
    QCOMPARE(f.errors.size(), 2);
}

// Every combination of modem lines the settings can ask for, on a port that refuses them: the
// port still opens and carries frames both ways.
void TestReliability::modemLinesThatCannotBeSet_data() {
    QTest::addColumn<int>("dtr");
    QTest::addColumn<int>("rts");
    QTest::newRow("DTR and RTS raised")
        << int(TDTRFlowControl::dtrEnable) << int(TRTSFlowControl::rtsEnable);
    QTest::newRow("DTR and RTS dropped")
        << int(TDTRFlowControl::dtrDisable) << int(TRTSFlowControl::rtsDisable);
    QTest::newRow("DTR raised, RTS toggled")
        << int(TDTRFlowControl::dtrEnable) << int(TRTSFlowControl::rtsToggle);
}

void TestReliability::modemLinesThatCannotBeSet() {
    QFETCH(int, dtr);
    QFETCH(int, rts);
    PtyPair pty;
    QVERIFY(ptyRefusesModemLines(pty.slavePath()));
    TComPort port;
    DeviceTable devices;
    RecordingDisplay display;
    TPortLine line(port);
    DeviceLink link(line, devices);
    QObject::connect(&port, &TComPort::RxChar, &port,
                     [&](int n) { link.ComPortRxChar(n, display); });
    QSignalSpy failed(&port, &TComPort::Failed);
    TComPortSettings s;
    s.Port = pty.slavePath();
    s.FlowControl.ControlDTR = TDTRFlowControl(dtr);
    s.FlowControl.ControlRTS = TRTSFlowControl(rts);
    port.SetSettings(s);

    QCOMPARE(openError(port), "opened");
    link.SendCommand("1", "GetC");
    QCOMPARE(pty.readAtLeast(8), QByteArray("!GetC_1\r"));
    QVERIFY(pty.write("!TEMP031\r"));
    QTRY_VERIFY(display.ops.contains("rele:Тепература платы реле: 031C"));
    QVERIFY(port.Connected());
    QCOMPARE(failed.count(), 0);
}

// Ports that cannot be used beyond those a plain open already covers: a port the operator may not
// open, and the link a simulator left behind.
void TestReliability::portThatCannotBeUsed_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("no permission (code 5)") << "denied"
                                            << "Unable to open com port (win error code: 5)";
    QTest::newRow("link to a vanished port (code 2)")
        << "stale link"
        << "Unable to open com port (win error code: 2)";
}

void TestReliability::portThatCannotBeUsed() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    TComPortSettings s;
    if (kind == "denied") {
        PtyPair pty;
        QVERIFY(::chmod(QFile::encodeName(pty.slavePath()).constData(), 0600) == 0);
        s.Port = pty.slavePath();
        const QString result = ChildProcess::run(ChildProcess::dropToNobody, [&] {
            TComPort port;
            port.SetSettings(s);
            return openError(port);
        });
        // The explanation on the second line is checked with the port layer's own tests.
        QCOMPARE(result.section('\n', 0, 0), message);
        return;
    }
    s.Port = dir.filePath("ttyVELORIN");
    QString target;
    {
        PtyPair gone;
        target = gone.slavePath();
    }
    QVERIFY(QFile::link(target, s.Port));
    TComPort port;
    port.SetSettings(s);
    QCOMPARE(openError(port).section('\n', 0, 0), message);
    QVERIFY(!port.Connected());
}

// "./options.ini" damaged in the ways a disk or an editor can: the names and addresses that can
// still be found are used, the rest take their defaults, and a save keeps every damaged byte.
void TestReliability::damagedOptionsFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("adrRele");
    QTest::addColumn<QString>("adrLed");
    const QByteArray junk = bytes("\xFF\xFE\x00\x01\x1A\x9C\x80[\x00]=\r\r\x98;\x00");
    QTest::newRow("binary junk only") << junk << "1"
                                      << "3";
    QTest::newRow("binary junk around the keys")
        << junk + "\r\n[Edits]\r\ntxtSetAdrRele=11\r\n" + junk + "\r\ntxtSetAdrLed=13\r\n"
        << "11"
        << "13";
    QTest::newRow("NUL bytes in lines and in a name")
        << bytes("\0\0\0\r\n[Edits]\0\r\ntxtSetAdrRele=11\r\ntxtSetNameLed=a\0b\r\n") << "11"
        << "3";
    QTest::newRow("a 10 MB line") << "[Edits]\r\ntxtSetAdrRele=11\r\n;" +
                                         QByteArray(10 << 20, 'x') + "\r\ntxtSetAdrLed=13\r\n"
                                  << "11"
                                  << "13";
    QTest::newRow("no section") << QByteArray("txtSetAdrRele=11\r\ntxtSetAdrLed=13\r\n") << "1"
                                << "3";
    QTest::newRow("section repeated")
        << QByteArray(
               "[Edits]\r\ntxtSetAdrRele=11\r\n[Edits]\r\ntxtSetAdrRele=21\r\ntxtSetAdrLed=23\r\n")
        << "11"
        << "3";
}

void TestReliability::damagedOptionsFile() {
    QFETCH(QByteArray, content);
    QFETCH(QString, adrRele);
    QFETCH(QString, adrLed);
    WorkingFolder wd;
    FormFixture f(false);
    QVERIFY(wd.write("options.ini", content));
    QVERIFY(wd.write("test.ini", f.portSettings()));
    f.startUp();
    QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join("\n")));
    QVERIFY(f.form->ComPort->Connected());
    QCOMPARE(f.state.Devices.AdrRele, adrRele);
    QCOMPARE(f.state.Devices.AdrLed, adrLed);
    QCOMPARE(f.form->txtSetAdrRele->text(), adrRele);

    // A save writes the three devices and leaves every other byte of the damaged file alone.
    f.form->txtSetAdrSensor->setText("42");
    QTest::mouseClick(f.form->Button8, Qt::LeftButton);
    QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join("\n")));
    const QByteArray saved = wd.read("options.ini");
    for (const QByteArray& line : content.split('\n')) {
        if (!line.contains("txtSet"))
            QVERIFY2(saved.contains(line), line.left(40).toPercentEncoding().constData());
    }
    QCOMPARE(TIniFile("./options.ini").ReadString("Edits", "txtSetAdrSensor", ""), "42");
    QCOMPARE(TIniFile("./options.ini").ReadString("Edits", "txtSetAdrRele", ""), adrRele);
}

// "./test.ini" damaged the same ways: the port that can be found is used, every other setting is
// valid, the port opens, and the store that follows keeps the damaged bytes.
void TestReliability::damagedPortSettingsFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("portFound");
    QTest::addColumn<QString>("baudRate");
    const QByteArray junk = bytes("\xFF\xFE\x00\x01\x1A\x9C\x80[\x00]=\r\r\x98;\x00");
    QTest::newRow("binary junk only") << junk << false << "9600";
    QTest::newRow("binary junk around the keys")
        << junk + "\r\n[ComPort]\r\n%PORT%" + junk + "=\r\nBaudRate=19200\r\n"
        << true << "19200";
    QTest::newRow("NUL bytes in keys and values")
        << bytes("[ComPort]\r\n%PORT%Baud\0Rate=300\r\nParity=No\0ne\r\nStopBits=2\r\n") << true
        << "9600";
    QTest::newRow("a 10 MB line") << "[ComPort]\r\n" + QByteArray(10 << 20, '7') +
                                         "\r\n%PORT%BaudRate=19200\r\n"
                                  << true << "19200";
    QTest::newRow("a 10 MB value")
        << "[ComPort]\r\n%PORT%BaudRate=" + QByteArray(10 << 20, '7') + "\r\n"
        << true << "9600";
    QTest::newRow("no section") << QByteArray("%PORT%BaudRate=300\r\n") << false << "9600";
    QTest::newRow("section repeated")
        << QByteArray("[ComPort]\r\n%PORT%[ComPort]\r\nPort=/dev/ttyNOSUCH\r\nBaudRate=300\r\n")
        << true << "9600";
}

void TestReliability::damagedPortSettingsFile() {
    QFETCH(QByteArray, content);
    QFETCH(bool, portFound);
    QFETCH(QString, baudRate);
    WorkingFolder wd;
    FormFixture f(false);
    // Where the port is not found, the port already set (the same pseudo-terminal) stays.
    content.replace("%PORT%", portLine(f));
    QVERIFY(wd.write("test.ini", content));
    f.startUp();
    QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join("\n")));
    QVERIFY(f.form->ComPort->Connected());
    const TComPortSettings& s = f.form->ComPort->Settings();
    QCOMPARE(s.Port, f.pty.slavePath());
    QCOMPARE(ComPortTexts::BaudRates().at(int(s.BaudRate)), baudRate);
    QCOMPARE(s.DataBits, TDataBits::dbEight);

    const QByteArray stored = wd.read("test.ini");
    for (const QByteArray& line : content.split('\n')) {
        const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
        const qsizetype eq = text.indexOf('=');
        const QByteArray key = eq < 0 ? QByteArray() : text.left(eq);
        // Lines of keys that are stored are replaced by the stored values; the rest stay.
        static const QList<QByteArray> stored_keys{"Port",     "BaudRate", "StopBits",
                                                   "DataBits", "Parity",   "FlowControl"};
        if (!portFound || !stored_keys.contains(key))
            QVERIFY2(stored.contains(line), line.left(40).toPercentEncoding().constData());
    }
    TComPortSettings again;
    LoadComPortSettings(again, "./test.ini");
    QCOMPARE(again, s);
}

// Settings files and folders that cannot be written: each refusal is one message, the file stays
// as it was, and the program goes on with what it had loaded.
void TestReliability::readOnlySettingsFiles_data() {
    QTest::addColumn<QString>("frozen");
    QTest::addColumn<QString>("startMessage");
    QTest::addColumn<QString>("saveMessage");
    QTest::newRow("read-only options.ini") << "options.ini"
                                           << ""
                                           << "Unable to write to ./options.ini.";
    QTest::newRow("read-only test.ini") << "test.ini"
                                        << "Failed to store settings."
                                        << "";
    // The files themselves stay writable, and are written in place, as on the original platform.
    QTest::newRow("read-only folder") << "."
                                      << ""
                                      << "";
}

void TestReliability::readOnlySettingsFiles() {
    QFETCH(QString, frozen);
    QFETCH(QString, startMessage);
    QFETCH(QString, saveMessage);
    WorkingFolder wd;
    FormFixture f(false);
    const QByteArray options = win1251("[Edits]\r\ntxtSetNameRele=Реле\r\ntxtSetAdrRele=11\r\n");
    const QByteArray portSettings = f.portSettings(QByteArray(
        "BaudRate=9600\r\nStopBits=1\r\nDataBits=8\r\nParity=None\r\nFlowControl=None\r\n"));
    QVERIFY(wd.write("options.ini", options));
    QVERIFY(wd.write("test.ini", portSettings));
    const QString target = wd.path(frozen);
    if (QProcess::execute("chattr", {"+i", target}) != 0)
        QSKIP("this file system cannot make files immutable");
    auto thaw = qScopeGuard([&] { QProcess::execute("chattr", {"-i", target}); });

    f.startUp();
    QCOMPARE(f.errors.size(), startMessage.isEmpty() ? 0 : 1);
    // The component's text on the first line; the file's full path and why on the second.
    if (!startMessage.isEmpty())
        QVERIFY2(f.errors[0].contains("|" + startMessage + "\n" + wd.path("test.ini") + ": "),
                 qPrintable(f.errors[0]));
    QCOMPARE(f.form->ComPort->Connected(), startMessage.isEmpty());
    QCOMPARE(f.state.Devices.AdrRele, "11");

    f.errors.clear();
    f.form->txtSetAdrRele->setText("77");
    QTest::mouseClick(f.form->Button8, Qt::LeftButton);
    if (saveMessage.isEmpty()) {
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join("\n")));
        QVERIFY(wd.read("options.ini").contains("txtSetAdrRele=77\r\n"));
        QCOMPARE(f.state.Devices.AdrRele, "77");
    } else {
        // One write for the whole save: one message, not three.
        QCOMPARE(f.errors.size(), 1);
        QVERIFY2(f.errors[0].contains("|" + saveMessage + "\n" + wd.path("options.ini") + ": "),
                 qPrintable(f.errors[0]));
        QCOMPARE(wd.read("options.ini"), options);
        QCOMPARE(f.state.Devices.AdrRele, "11");
    }
    QCOMPARE(wd.read("test.ini"), portSettings);
    QCOMPARE(leftovers(wd.path(), "options.ini"), QStringList{"test.ini"});
}

// A write that stops halfway (the file-size limit reached) through each way the program saves:
// the old file stays whole and no partial file is left.
void TestReliability::writeFailingHalfwayKeepsOldFile_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("port settings store") << "test.ini"
                                         << "Failed to store settings";
    QTest::newRow("device settings save") << "options.ini"
                                          << "Unable to write to ./options.ini.";
}

void TestReliability::writeFailingHalfwayKeepsOldFile() {
    QFETCH(QString, file);
    QFETCH(QString, message);
    WorkingFolder wd;
    FormFixture f(false);
    // Larger than the limit below, so that rewriting it fails after a part has been written.
    const QByteArray padding = "; " + QByteArray(3000, '#') + "\r\n";
    const QByteArray old = file == "test.ini"
                               ? "[ComPort]\r\n" + padding + portLine(f) + "BaudRate=300\r\n"
                               : "[Edits]\r\n" + padding + "txtSetAdrRele=11\r\n";
    QVERIFY(wd.write(file, old));
    if (file == "options.ini")
        LoadDeviceSettings(*f.form);

    const QString result = ChildProcess::run(
        [] {
            // Past the limit a write fails with EFBIG instead of killing the process.
            const rlimit limit{2048, 2048};
            return std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && setrlimit(RLIMIT_FSIZE, &limit) == 0;
        },
        [&] {
            if (file == "test.ini") {
                try {
                    TComPortSettings s;
                    s.Port = f.pty.slavePath();
                    s.BaudRate = TBaudRate::br19200;
                    StoreComPortSettings(s, "./test.ini");
                    return QStringLiteral("stored");
                } catch (const EComPort& e) {
                    return e.Message();
                }
            }
            f.form->txtSetAdrRele->setText("77");
            f.form->Button8->click();
            return f.errors.isEmpty() ? QStringLiteral("saved") : f.errors.join("\n");
        });
    const QString detail = "\n" + wd.path(file) + ": File too large";
    QVERIFY2(result.endsWith(message + detail + (file == "options.ini" ? "." : "")),
             qPrintable(result));
    QCOMPARE(wd.read(file), old);
    QCOMPARE(leftovers(wd.path(), file), QStringList{});
}

// A child saves in a loop, a new value each time, and is killed at random moments. Each time the
// file afterwards holds the last save reported done or the one after it: never a mixture, never
// cut short, never gone. Kills: VELORIN_KILL_SAVES (50 by default; the in-place row at least 200).
//
// "replaced": a large file, replaced through a temporary file; byte for byte old or new.
// "in place": a hard-linked settings-sized file, which is written in place; the values grow and
// shrink. A kill between the write and the cut may leave the new text followed by blanks, which
// read as nothing; any other byte out of place is a torn file.
void TestReliability::killedDuringSave_data() {
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("replaced") << false;
    QTest::newRow("in place") << true;
}

void TestReliability::killedDuringSave() {
    QFETCH(bool, inPlace);
    int kills = qEnvironmentVariableIntValue("VELORIN_KILL_SAVES") > 0
                    ? qEnvironmentVariableIntValue("VELORIN_KILL_SAVES")
                    : 50;
    if (inPlace)
        kills = std::max(kills, 200);
    const quint32 seed = QRandomGenerator::system()->generate();
    QRandomGenerator random(seed);
    qInfo("seed %u, %d kills", seed, kills);
    ScratchFolder folder;
    const QString path = folder.filePath();
    // Replaced: large enough that a save takes a while, so that kills land inside one.
    const QByteArray head = inPlace
                                ? QByteArray("; kept\r\n[Edits]\r\ntxtSetNameRele=")
                                : "; " + QByteArray(50000, '~') + "\r\n[Edits]\r\ntxtSetNameRele=";
    const QByteArray tail = inPlace ? QByteArray("txtSetAdrRele=1\r\n") : QByteArray();
    auto valueOf = [&](qint64 n) {
        return inPlace ? QString::number(n).repeated(int(n % 5) * 7 + 1) : QString::number(n);
    };
    auto contentOf = [&](qint64 n) { return head + valueOf(n).toLatin1() + "\r\n" + tail; };
    auto isSave = [&](const QByteArray& now, qint64 n) {
        const QByteArray text = contentOf(n);
        if (now == text)
            return true;
        if (!inPlace || !now.startsWith(text))
            return false;
        const QByteArray rest = now.sliced(text.size());
        return rest.count(' ') == rest.size();
    };
    if (inPlace) {
        QVERIFY(folder.put(contentOf(0)));
        QVERIFY(::link(QFile::encodeName(path).constData(),
                       QFile::encodeName(folder.path() + "/second-name.ini").constData()) == 0);
    }

    qint64 done = 0; // saves the children have reported complete
    int killedMidSave = 0;
    int killedAfterWrite = 0;
    int padded = 0;
    int leftBehind = 0;
    for (int k = 0; k < kills; ++k) {
        QVERIFY(folder.put(contentOf(done)));
        int fds[2];
        QVERIFY(pipe(fds) == 0);
        const pid_t pid = fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            // "b" as a save begins, "e" once it has returned.
            ::close(fds[0]);
            TIniFile ini(path);
            for (qint64 n = done + 1;; ++n) {
                if (::write(fds[1], "b", 1) != 1)
                    _exit(1);
                ini.WriteString("Edits", "txtSetNameRele", valueOf(n));
                if (::write(fds[1], "e", 1) != 1)
                    _exit(1);
            }
        }
        ::close(fds[1]);
        // The first save is timed; the kill comes at a random moment within the next two.
        char first[2] = {};
        QElapsedTimer saveTime;
        QVERIFY(::read(fds[0], first, 1) == 1);
        saveTime.start();
        QVERIFY(::read(fds[0], first + 1, 1) == 1);
        QThread::usleep(
            random.bounded(quint64(1), quint64(2 * saveTime.nsecsElapsed() / 1000 + 2)));
        ::kill(pid, SIGKILL);
        int status = 0;
        QVERIFY(waitpid(pid, &status, 0) == pid);
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        QByteArray marks(first, 2);
        char buffer[4096];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
            marks.append(buffer, n);
        ::close(fds[0]);

        const QByteArray now = folder.bytes();
        done += marks.count('e');
        const bool inSave = marks.endsWith('b');
        killedMidSave += inSave ? 1 : 0;
        if (inSave && isSave(now, done + 1)) {
            ++done; // written, killed before it returned
            ++killedAfterWrite;
        } else {
            QVERIFY2(isSave(now, done),
                     qPrintable(QString("kill %1: the file is neither save %2 nor %3 (%4 bytes)")
                                    .arg(k)
                                    .arg(done)
                                    .arg(done + 1)
                                    .arg(now.size())));
        }
        padded += now == contentOf(done) ? 0 : 1;
        if (inPlace)
            QCOMPARE(statOf(path).st_nlink, nlink_t(2));
        // A save cut short may leave its temporary file (where the file system has no unnamed
        // ones); the real file is never touched by it.
        QStringList left = leftovers(folder.path(), "options.ini");
        left.removeAll("second-name.ini");
        leftBehind += int(left.size());
        for (const QString& name : left)
            QFile::remove(QDir(folder.path()).filePath(name));
    }
    qInfo("%d kills, %d of them inside a save (%d after its write); %lld saves completed; "
          "%d left with blanks after the new text; %d temporary files left behind",
          kills, killedMidSave, killedAfterWrite, done, padded, leftBehind);
    // The kills must have hit saves, or the loop above showed nothing.
    QVERIFY(killedMidSave > kills / 2);
    QVERIFY(done > kills);
}

VELORIN_TEST_MAIN(TestReliability)
#include "tst_reliability.moc"
