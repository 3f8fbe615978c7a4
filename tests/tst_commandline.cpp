// The real program at a terminal: --help and --version, no display, and Qt's own options, each
// run in an empty working folder that must stay empty.
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Path of the program under test, fixed at build time by PANEL_PATH; every Run starts this one
// binary.
const QString kPanel = QStringLiteral(PANEL_PATH);

// An X display number that nothing serves here.
QString unservedDisplay() {
    // /proc/net/unix lists bound Unix sockets, so a server listening on a socket whose file in
    // /tmp is gone still counts as taken; if the list cannot be read it is empty and only the two
    // file checks remain.
    QFile unixSockets(QStringLiteral("/proc/net/unix"));
    const QByteArray sockets = unixSockets.open(QIODevice::ReadOnly) ? unixSockets.readAll() : "";
    // Takes the first number from 4711 to 4799 with no socket file, no lock file and no listed
    // socket.
    for (int n = 4711; n < 4800; ++n) {
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
        // The newline after the path makes the match exact: X4711 is not found inside a listed
        // X47110.
        if (!QFile::exists(socket) && !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) &&
            !sockets.contains(socket.toLatin1() + '\n'))
            return QStringLiteral(":%1").arg(n);
    }
    // Empty when every number in the range is taken; noDisplay then fails with its own message
    // instead of running without DISPLAY.
    return {};
}

// The program in an empty working folder, with the display given: "" for none at all,
// "offscreen" for Qt's offscreen platform, or a DISPLAY value.
struct Run {
    // Declared before process, so the folder is removed only after the destructor has ended the
    // program and process is gone; filesLeft must be called while the Run lives.
    QTemporaryDir folder;
    QProcess process;

    // Starts the program without waiting; callers then use finished() or poll process themselves.
    Run(const QStringList& arguments, const QString& display) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // All three are removed first so the session running the tests cannot lend the program a
        // display; an empty display leaves it with none.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        // "offscreen" is a platform name, so it goes to QT_QPA_PLATFORM; any other non-empty text
        // becomes DISPLAY.
        if (display == QLatin1String("offscreen"))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), display);
        else if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder.path());
        process.start(kPanel, arguments);
    }
    // A test that fails before the program ends leaves it running; it is killed here and given up
    // to 10 s to go.
    ~Run() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    // False if the program has not ended within 60 s.
    bool finished() { return process.waitForFinished(60000); }
    // Hidden entries count too, so a stray dot-file fails the test; "." and ".." are left out so
    // an untouched folder gives an empty list.
    QStringList filesLeft() const {
        return QDir(folder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void helpAndVersion_data();
    void helpAndVersion();
    void noDisplay_data();
    void noDisplay();
    void qtOptionsReachQt();
};

void TestCommandLine::helpAndVersion_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("output"); // the whole output, or "usage"
    // Built from VELORIN_VERSION at compile time, with its newline, because the output is compared
    // whole.
    const QString version = QStringLiteral("velorin-panel " VELORIN_VERSION "\n");
    QTest::newRow("--help, no display") << QStringList{"--help"} << ""
                                        << "usage";
    QTest::newRow("--help, a display") << QStringList{"--help"} << "offscreen"
                                       << "usage";
    QTest::newRow("-h") << QStringList{"-h"} << ""
                        << "usage";
    QTest::newRow("--version, no display") << QStringList{"--version"} << "" << version;
    QTest::newRow("--version, a display") << QStringList{"--version"} << "offscreen" << version;
    // Qt's own option and its value come first, and must not keep --version from being seen.
    QTest::newRow("--version after another argument")
        << QStringList{"-style", "fusion", "--version"} << "" << version;
    // Given both, the usage is expected even with --version first.
    QTest::newRow("both: the usage wins") << QStringList{"--version", "--help"} << ""
                                          << "usage";
}

// Every row must exit normally with code 0, print nothing on stderr and leave the folder empty.
void TestCommandLine::helpAndVersion() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, display);
    QFETCH(QString, output);
    Run run(arguments, display);
    QVERIFY(run.finished());
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 0);
    const QString out = QString::fromUtf8(run.process.readAllStandardOutput());
    // The usage is checked by its opening and a set of phrases, not whole, so the rest of its
    // wording may change.
    if (output == QLatin1String("usage")) {
        QVERIFY2(out.startsWith("Usage: velorin-panel"), qPrintable(out));
        for (const char* part : {"./test.ini", "./options.ini", "~/.local/share/velorin-panel",
                                 "journalctl -t velorin-panel", "velorin-devsim", "-style",
                                 "xvfb-run", "--no-notifications"})
            QVERIFY2(out.contains(QLatin1String(part)), part);
    } else {
        QCOMPARE(out, output);
    }
    QCOMPARE(run.process.readAllStandardError(), QByteArray());
    QCOMPARE(run.filesLeft(), QStringList());
}

void TestCommandLine::noDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("display"); // as for Run, or "unserved" for a number nobody serves
    QTest::addColumn<QString>("message"); // the first line of stderr, %display for the display
    QTest::newRow("DISPLAY not set")
        << QStringList{} << ""
        << "velorin-panel: no display: DISPLAY is not set. Start it in a desktop session, set "
           "DISPLAY (e.g. DISPLAY=:0), or run it with xvfb-run.";
    QTest::newRow("DISPLAY names no X server")
        << QStringList{} << "unserved"
        << "velorin-panel: cannot open display \"%display\" (DISPLAY). Set DISPLAY to a running X "
           "server, or run it with xvfb-run.";
    QTest::newRow("other arguments are still ignored")
        << QStringList{"/dev/ttyUSB0", "--bogus"} << ""
        << "velorin-panel: no display: DISPLAY is not set. Start it in a desktop session, set "
           "DISPLAY (e.g. DISPLAY=:0), or run it with xvfb-run.";
    // -platform reaches Qt: what it names is what could not be started.
    QTest::newRow("a platform that does not exist")
        << QStringList{"-platform", "nosuchplatform"} << ""
        << "velorin-panel: cannot start the window system \"nosuchplatform\" (-platform or "
           "QT_QPA_PLATFORM); Qt says:";
}

void TestCommandLine::noDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, display);
    QFETCH(QString, message);
    // The free number is found at run time, just before the start, so the row data can stay fixed.
    if (display == QLatin1String("unserved")) {
        display = unservedDisplay();
        QVERIFY2(!display.isEmpty(), "no free X display number to point DISPLAY at");
    }
    Run run(arguments, display);
    QVERIFY(run.finished());
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 1);
    const QString err = QString::fromUtf8(run.process.readAllStandardError());
    const QStringList lines = err.split('\n', Qt::SkipEmptyParts);
    QVERIFY2(!lines.isEmpty(), "nothing said");
    // %display becomes the number actually used, e.g. ":4711", before the compare.
    QCOMPARE(lines.first(), QString(message).replace("%display", display));
    QVERIFY2(!err.contains("Reinstalling") && !err.contains("Aborted"), qPrintable(err));
    // A -platform message ends in "Qt says:" with Qt's own lines after it, so only those rows may
    // have more than one line.
    if (arguments.isEmpty() || arguments.first() != "-platform")
        QCOMPARE(lines.size(), 1);
    QCOMPARE(run.process.readAllStandardOutput(), QByteArray());
    QCOMPARE(run.filesLeft(), QStringList());
}

// -platform and -style reach Qt: with no DISPLAY at all the program starts offscreen, and Qt
// names the style it was given. SIGTERM then ends it at its set-up dialog, before any file.
void TestCommandLine::qtOptionsReachQt() {
    Run run({"-platform", "offscreen", "-style", "nosuchstyle"}, "");
    QByteArray err;
    // Reads stderr in 100 ms steps for up to 60 s, keeping all of it, until the style warning
    // shows or the program ends; the text so far is the failure message.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     run.process.waitForReadyRead(100);
                     err += run.process.readAllStandardError();
                     return err.contains("invalid style override 'nosuchstyle'") ||
                            run.process.state() == QProcess::NotRunning;
                 },
                 60000),
             err.constData());
    QVERIFY2(err.contains("invalid style override 'nosuchstyle'"), err.constData());
    // Still running: the unknown style did not stop it.
    QCOMPARE(run.process.state(), QProcess::Running);
    ::kill(pid_t(run.process.processId()), SIGTERM);
    // A normal exit with code 0 after SIGTERM means the program ends itself on the signal; being
    // killed by it would give a crash exit.
    QVERIFY(run.finished());
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 0);
    QCOMPARE(run.filesLeft(), QStringList());
}

VELORIN_TEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
