// The port session as an operator's machine meets it. In process: the signals of each
// transition, in order. As an unprivileged user in a program of its own (the test plays the
// system as root): a node that is root's for a moment before it gets its group, a program that
// holds the port and then lets go, a refusal that lasts. The session's waits run on a clock the
// test turns; a few rows run them on the real one.
#include "AdapterLink.h"
#include "ChildProcess.h"
#include "EnumName.h"
#include "RefusingFile.h"
#include "TestClock.h"
#include "TestMain.h"
#include "WorkingFolder.h"
#include "app/PortSession.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned kRoot = 0;

bool makeRootOnly(const QString& node) {
    const QByteArray path = QFile::encodeName(node);
    return ::chown(path.constData(), kRoot, kRoot) == 0 && ::chmod(path.constData(), 0600) == 0;
}

// What udev does a few milliseconds after the node appeared: the group that may use it.
bool giveGroup(const QString& node) {
    const QByteArray path = QFile::encodeName(node);
    return ::chown(path.constData(), kRoot, ChildProcess::kNobody) == 0 &&
           ::chmod(path.constData(), 0660) == 0;
}

// Every signal of a session, in order, as short lines.
QStringList* record(TPortSession& session) {
    auto* log = new QStringList;
    QObject::connect(&session, &QObject::destroyed, [log] { delete log; });
    QObject::connect(&session, &TPortSession::Opened, [log] { *log << "opened"; });
    QObject::connect(&session, &TPortSession::Reopened, [log] { *log << "reopened"; });
    QObject::connect(&session, &TPortSession::NotOpen, [log](const QString&, TPortAwait a) {
        *log << QStringLiteral("notopen ") + enumName(a);
    });
    QObject::connect(&session, &TPortSession::OpenFailed,
                     [log](const QString&, const QString&, TPortCause) { *log << "openfailed"; });
    QObject::connect(&session, &TPortSession::Lost, [log] { *log << "lost"; });
    return log;
}

// The same, with the end of an open port among them.
QStringList* recordWithEnd(TPortSession& session) {
    QStringList* log = record(session);
    QObject::connect(&session, &TPortSession::NoLongerOpen, [log] { *log << "nolongeropen"; });
    return log;
}

// The session run as nobody in its own program; what it tells arrives as lines. On a turned
// clock time passes there only by pass().
class Probe {
public:
    Probe(const QString& port, const QString& folder, TestClock::Kind clock) {
        m_process.setProgram(QStringLiteral(PORTSESSION_PROBE_PATH));
        m_process.setArguments({port, folder + "/test.ini"});
        if (clock == TestClock::Kind::Turned)
            m_process.setArguments(m_process.arguments() << "turned");
        m_process.setWorkingDirectory(folder);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setChildProcessModifier([] {
            if (!ChildProcess::dropToNobody())
                ::_exit(3);
        });
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                lines << QString::fromUtf8(m_process.readLine()).chopped(1);
        });
        m_process.start();
    }
    ~Probe() {
        if (QTest::currentTestFailed())
            qInfo("the probe said:\n%s", qPrintable(lines.join('\n')));
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }

    // Lets ms pass on the probe's turned clock, and waits until it has.
    void pass(int ms) {
        const qsizetype answers = lines.filter(QRegularExpression("^at ")).size();
        m_process.write(QByteArray("advance ") + QByteArray::number(ms) + "\n");
        QTRY_COMPARE(lines.filter(QRegularExpression("^at ")).size(), answers + 1);
    }

    // The lines since mark(), those starting with the given text.
    QStringList since(const QString& start = {}) const {
        return lines.mid(m_mark).filter(
            QRegularExpression("^" + QRegularExpression::escape(start)));
    }
    void mark() { m_mark = lines.size(); }

    QStringList lines;

private:
    QProcess m_process;
    qsizetype m_mark = 0;
};

// A temporary folder that nobody may enter, and write to when it is theirs: the probe's settings
// file and the adapter's link go there.
struct OpenFolder {
    QTemporaryDir dir;
    explicit OpenFolder(bool nobodys) {
        if (nobodys)
            ChildProcess::giveToNobody(dir.path());
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    }
    QString path() const { return dir.path(); }
    QString filePath(const QString& name) const { return dir.filePath(name); }
};

} // namespace

class TestPortSession : public QObject {
    Q_OBJECT
private slots:
    void transitions_data();
    void transitions();
    void theEndOfAnOpenPortIsToldFirst_data();
    void theEndOfAnOpenPortIsToldFirst();
    void groupGivenLate_data();
    void groupGivenLate();
    void lastingRefusalIsToldOnce_data();
    void lastingRefusalIsToldOnce();
    void refusedStoreKeepsWhatItHad_data();
    void refusedStoreKeepsWhatItHad();
};

// Each way through the session's states, with the signals it sends on the way.
void TestPortSession::transitions_data() {
    QTest::addColumn<QString>("story");
    QTest::addColumn<TestClock::Kind>("clock");
    QTest::addColumn<QStringList>("expected");
    const auto turned = TestClock::Kind::Turned;
    const auto real = TestClock::Kind::Real;
    QTest::newRow("opened") << "open" << turned << QStringList{"opened"};
    QTest::newRow("unplugged, plugged in again")
        << "replug" << turned << QStringList{"opened", "notopen Device", "lost", "reopened"};
    QTest::newRow("unplugged, plugged in again, on the real clock")
        << "replug" << real << QStringList{"opened", "notopen Device", "lost", "reopened"};
    QTest::newRow("missing at start, plugged in later")
        << "late plug" << turned << QStringList{"notopen Device", "openfailed", "reopened"};
    QTest::newRow("a pseudo-terminal by its own name, lost")
        << "pty lost" << turned << QStringList{"opened", "notopen Nothing", "lost"};
    QTest::newRow("another port chosen while waiting")
        << "other port" << turned << QStringList{"notopen Device", "openfailed", "opened"};
    QTest::newRow("no port chosen")
        << "blank" << turned << QStringList{"notopen Nothing", "openfailed"};
    // A modem's carrier drop: the device hangs up, and its node stays and opens again.
    QTest::newRow("hung up, node stays")
        << "hang up" << turned << QStringList{"opened", "notopen Device", "lost", "reopened"};
    QTest::newRow("hung up, node stays, on the real clock")
        << "hang up" << real << QStringList{"opened", "notopen Device", "lost", "reopened"};
    // Hung up again before it settled: the same failure, told once, and tried at the slower pace.
    QTest::newRow("hung up again at once, told once")
        << "hang up twice" << turned << QStringList{"opened",   "notopen Device", "lost",
                                                    "reopened", "notopen Device", "reopened"};
}

void TestPortSession::transitions() {
    QFETCH(QString, story);
    QFETCH(TestClock::Kind, clock);
    QFETCH(QStringList, expected);
    WorkingFolder wd;
    AdapterLink adapter(wd.path("adapter"));
    PtyPair other;
    TestClock time(clock);
    TPortSession session(wd.path("test.ini"), time.Source());
    const QStringList& log = *record(session);
    TComPortSettings settings;
    settings.Port = adapter.path();

    if (story == "open" || story == "replug") {
        adapter.plug();
        session.Apply(settings);
        if (story == "replug") {
            adapter.unplug();
            QTRY_COMPARE(session.State(), TPortSession::TState::Waiting);
            adapter.plug();
            time.Pass(TPortWatcher::kLookMs);
        }
    } else if (story == "late plug" || story == "other port") {
        QVERIFY(adapter.pointNowhere());
        session.Apply(settings);
        QCOMPARE(session.State(), TPortSession::TState::Waiting);
        if (story == "late plug") {
            adapter.plug();
            time.Pass(TPortWatcher::kLookMs);
        } else {
            settings.Port = other.slavePath();
            session.Apply(settings);
            adapter.plug(); // the port given up: not opened behind the operator's back
        }
    } else if (story == "pty lost") {
        settings.Port = other.slavePath();
        session.Apply(settings);
        other.closeMaster();
    } else if (story == "blank") {
        settings.Port = " ";
        session.Apply(settings);
    } else if (story == "hang up" || story == "hang up twice") {
        PtyPair& device = adapter.plug();
        session.Apply(settings);
        QVERIFY(device.hangUp());
        QTRY_COMPARE(session.State(), TPortSession::TState::Waiting);
        QCOMPARE(PortAccess::Resolve(adapter.path()), session.Port().OpenedDevice());
        time.Pass(TPortSession::kSettlingRetryMs);
        if (story == "hang up twice") {
            QTRY_COMPARE(session.State(), TPortSession::TState::Open);
            QVERIFY(device.hangUp());
            QTRY_COMPARE(session.State(), TPortSession::TState::Waiting);
            time.Pass(TPortSession::kSettlingRetryMs);
            QCOMPARE(session.State(), TPortSession::TState::Waiting);
            time.Pass(TPortSession::kLastingRetryMs - TPortSession::kSettlingRetryMs);
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(log, expected, 15000);
    // The watcher's ticks and the retries: nothing further happens.
    time.Pass(time.Turned() ? 3 * TPortSession::kLastingRetryMs : 1500);
    QCOMPARE(log, expected);
    const bool open = expected.last().endsWith("opened");
    QCOMPARE(session.Port().Connected(), open);
    QCOMPARE(session.State(), open ? TPortSession::TState::Open
                              : expected.contains("notopen Nothing")
                                  ? TPortSession::TState::Closed
                                  : TPortSession::TState::Waiting);
}

// What runs on the port (a lighting run) ends with it: the end of an open port is told once,
// before anything else about it, and a change of what the session waits for while the port is not
// open is no end.
void TestPortSession::theEndOfAnOpenPortIsToldFirst_data() {
    QTest::addColumn<QString>("story");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("unplugged") << "unplug"
                               << QStringList{"opened", "nolongeropen", "notopen Device", "lost"};
    QTest::newRow("hung up") << "hang up"
                             << QStringList{"opened", "nolongeropen", "notopen Device", "lost"};
    QTest::newRow("a new set-up while open")
        << "set up again" << QStringList{"opened", "nolongeropen", "opened"};
    QTest::newRow("the wait moves from device to release and back, then it opens")
        << "wait changes" << QStringList{"notopen Device", "openfailed",      "notopen Release",
                                         "notopen Device", "notopen Release", "reopened"};
}

void TestPortSession::theEndOfAnOpenPortIsToldFirst() {
    QFETCH(QString, story);
    QFETCH(QStringList, expected);
    WorkingFolder wd;
    AdapterLink adapter(wd.path("adapter"));
    ManualTime time;
    TPortSession session(wd.path("test.ini"), time);
    const QStringList& log = *recordWithEnd(session);
    TComPortSettings settings;
    settings.Port = adapter.path();

    if (story == "wait changes") {
        QVERIFY(adapter.pointNowhere());
        session.Apply(settings);
        // Plugged in, but another program has it; gone; back, still held; let go.
        TComPort holder;
        auto plugHeld = [&] {
            adapter.plug([&](const QString& node) {
                TComPortSettings s;
                s.Port = node;
                holder.SetSettings(s);
                holder.Open();
            });
            time.Advance(TPortWatcher::kLookMs);
        };
        plugHeld();
        QCOMPARE(session.Awaiting(), TPortAwait::Release);
        holder.Close();
        adapter.unplug();
        time.Advance(TPortWatcher::kLookMs);
        QCOMPARE(session.Awaiting(), TPortAwait::Device);
        plugHeld();
        holder.Close();
        time.Advance(TPortSession::kSettlingRetryMs);
    } else {
        PtyPair& device = adapter.plug();
        session.Apply(settings);
        if (story == "unplug") {
            adapter.unplug();
        } else if (story == "hang up") {
            QVERIFY(device.hangUp());
        } else {
            PtyPair other;
            settings.Port = other.slavePath();
            session.Apply(settings);
        }
    }
    QTRY_COMPARE(log, expected);
}

// A real replug, and a late plug: the kernel makes the node root's alone, and udev gives it its
// group a few milliseconds later (or only after the panel has met it root-only). The panel, run
// as a user of that group, shows no box meanwhile, opens the port, and never advises joining a
// group.
void TestPortSession::groupGivenLate_data() {
    QTest::addColumn<bool>("missingAtStart");
    QTest::addColumn<int>("delayMs"); // -1: once the panel has found the node root-only
    QTest::newRow("replug, group after 10 ms") << false << 10;
    QTest::newRow("replug, group after 300 ms") << false << 300;
    QTest::newRow("replug, group after the panel met it") << false << -1;
    QTest::newRow("late plug, group after 10 ms") << true << 10;
    QTest::newRow("late plug, group after 300 ms") << true << 300;
    QTest::newRow("late plug, group after the panel met it") << true << -1;
}

void TestPortSession::groupGivenLate() {
    QFETCH(bool, missingAtStart);
    QFETCH(int, delayMs);
    OpenFolder links(false);
    OpenFolder settings(true);
    AdapterLink adapter(links.filePath("adapter"));
    if (missingAtStart)
        QVERIFY(adapter.pointNowhere());
    else
        adapter.plug([](const QString& node) { QVERIFY(giveGroup(node)); });
    Probe probe(adapter.path(), settings.path(), TestClock::Kind::Real);
    QTRY_VERIFY(!probe.lines.isEmpty());
    QCOMPARE(probe.lines.first(), QString("uid %1").arg(ChildProcess::kNobody));
    if (missingAtStart) {
        QTRY_COMPARE(probe.since("openfailed Missing").size(), 1);
    } else {
        QTRY_COMPARE(probe.since("opened").size(), 1);
        adapter.unplug();
        QTRY_COMPARE(probe.since("lost").size(), 1);
    }
    QCOMPARE(probe.since("notopen").last(), "notopen Device");
    probe.mark();

    QString node;
    adapter.plug([&](const QString& n) {
        node = n;
        QVERIFY(makeRootOnly(n));
    });
    if (delayMs >= 0) {
        QTimer::singleShot(delayMs, [&] { QVERIFY(giveGroup(node)); });
    } else {
        QTRY_COMPARE(probe.since("notopen Access").size(), 1);
        QVERIFY(giveGroup(node));
    }
    QTRY_COMPARE_WITH_TIMEOUT(probe.since("reopened").size(), 1, 20000);
    QCOMPARE(probe.since("openfailed"), QStringList());
    QCOMPARE(probe.lines.filter("group"), QStringList());
}

// A refusal that lasts past the settling time is told once, with its cause, and the wait goes
// on: the port opens once the cause is gone.
void TestPortSession::lastingRefusalIsToldOnce_data() {
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("awaiting");
    QTest::newRow("no permission") << "NoPermission"
                                   << "Access";
    QTest::newRow("held by another program") << "InUse"
                                             << "Release";
    QTest::newRow("not a serial port") << "NotSerial"
                                       << "Retry";
}

void TestPortSession::lastingRefusalIsToldOnce() {
    QFETCH(QString, cause);
    QFETCH(QString, awaiting);
    OpenFolder links(false);
    OpenFolder settings(true);
    AdapterLink adapter(links.filePath("adapter"));
    QVERIFY(adapter.pointNowhere());
    Probe probe(adapter.path(), settings.path(), TestClock::Kind::Turned);
    QTRY_COMPARE(probe.since("openfailed Missing").size(), 1);
    probe.mark();

    TComPort holder;
    QString holdFailure;
    QString node;
    if (cause == "NotSerial") {
        // The name now leads to a plain file, as a mistyped link would.
        node = links.filePath("not-a-port");
        QFile file(node);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(AdapterLink::relink(adapter.path(), node));
    } else {
        node = adapter
                   .plug([&](const QString& n) {
                       if (cause == "NoPermission") {
                           QVERIFY(makeRootOnly(n));
                           return;
                       }
                       QVERIFY(giveGroup(n));
                       TComPortSettings s;
                       s.Port = n;
                       holder.SetSettings(s);
                       try {
                           holder.Open();
                       } catch (const EComPort& failure) {
                           holdFailure = failure.Message();
                       }
                   })
                   .slavePath();
    }
    QVERIFY2(holdFailure.isEmpty(), qPrintable(holdFailure));
    // The probe's clock from the plug on: it meets the device at its next look at the latest.
    int sincePlug = TPortWatcher::kLookMs;
    probe.pass(sincePlug);
    QTRY_COMPARE(probe.since("notopen ").size(), 1);
    QCOMPARE(probe.since("notopen ").first(), "notopen " + awaiting);
    constexpr int kStepMs = 250;
    while (probe.since("openfailed").isEmpty() && sincePlug < TPortSession::kSettleMs + 10000) {
        probe.pass(kStepMs);
        sincePlug += kStepMs;
    }
    QCOMPARE(probe.since("openfailed").size(), 1);
    // Not before the refusal has lasted the settling time, and at the first retry after it.
    QVERIFY2(sincePlug >= TPortSession::kSettleMs,
             qPrintable(QString("told %1 ms after the plug").arg(sincePlug)));
    QVERIFY2(sincePlug <= TPortSession::kSettleMs + TPortWatcher::kLookMs + kStepMs,
             qPrintable(QString("told %1 ms after the plug").arg(sincePlug)));
    QVERIFY(probe.since("openfailed").first().startsWith("openfailed " + cause + "\t"));
    // Tried again at a slower pace, and not told again.
    probe.pass(2 * TPortSession::kLastingRetryMs + 500);
    QCOMPARE(probe.since("openfailed").size(), 1);

    if (cause == "NoPermission")
        QVERIFY(giveGroup(node));
    else if (cause == "InUse")
        holder.Close();
    else
        adapter.plug([](const QString& n) { QVERIFY(giveGroup(n)); });
    probe.pass(TPortSession::kLastingRetryMs);
    QTRY_COMPARE(probe.since("reopened").size(), 1);
    QCOMPARE(probe.since("openfailed").size(), 1);
}

// The set-up chose port B while port A was open (or waited for), and the settings file refused
// the store: nothing of B is taken. The session's settings, the open port, the loss message, the
// status and the reopen all still name A.
void TestPortSession::refusedStoreKeepsWhatItHad_data() {
    QTest::addColumn<QString>("how"); // what makes ./test.ini refuse the store
    QTest::addColumn<bool>("open");   // A open when B is chosen; else A is waited for
    QTest::newRow("a refused store while open keeps A in the session's settings and in Lost")
        << "chattr +i" << true;
    QTest::newRow("the same with test.ini read-only, even for root") << "chmod 444" << true;
    QTest::newRow("a refused store while waiting for A names A, and the wait ends")
        << "chattr +i" << false;
}

void TestPortSession::refusedStoreKeepsWhatItHad() {
    QFETCH(QString, how);
    QFETCH(bool, open);
    WorkingFolder wd;
    OpenFolder links(false);
    AdapterLink adapterA(links.filePath("adapterA"));
    PtyPair portB;
    TComPortSettings a;
    a.Port = adapterA.path();
    a.BaudRate = TBaudRate::br19200;
    TComPortSettings b;
    b.Port = portB.slavePath();
    b.BaudRate = TBaudRate::br115200;

    ManualTime time;
    TPortSession session(kPortSettingsFile, time);
    if (open)
        adapterA.plug();
    else
        QVERIFY(adapterA.pointNowhere());
    session.Apply(a);
    QCOMPARE(session.State(), open ? TPortSession::TState::Open : TPortSession::TState::Waiting);
    const QByteArray stored = wd.read("test.ini");
    QVERIFY(stored.contains("Port=" + a.Port.toUtf8() + "\r\n"));

    QStringList told;
    QObject::connect(&session, &TPortSession::NotOpen, [&](const QString& port, TPortAwait w) {
        told << "notopen " + port + " " + enumName(w);
    });
    QObject::connect(&session, &TPortSession::Lost, [&](const QString& port, const QString& m) {
        told << "lost " + port + " " + m.section('\n', 1);
    });
    QObject::connect(&session, &TPortSession::Reopened,
                     [&](const QString& port) { told << "reopened " + port; });
    QObject::connect(&session, &TPortSession::Opened,
                     [&](const QString& port) { told << "opened " + port; });
    QObject::connect(&session, &TPortSession::StoreRefused,
                     [&](const QString& file, const QString&) { told << "storerefused " + file; });

    RefusingFile refusing(wd.path("test.ini"), how);
    if (refusing.unsupported())
        QSKIP("this file system cannot make a file immutable");
    QVERIFY(refusing.made());
    QString refusal;
    try {
        session.Apply(b);
    } catch (const EComPort& failure) {
        refusal = failure.Message();
    }
    QVERIFY2(refusal.startsWith("Failed to store settings\n"), qPrintable(refusal));
    QCOMPARE(wd.read("test.ini"), stored);
    QCOMPARE(session.Settings(), a);
    QCOMPARE(session.Port().Connected(), open);
    if (!open) {
        // A port that was not open is not waited for after a refused set-up: said under A.
        QCOMPARE(told, QStringList({"storerefused ./test.ini", "notopen " + a.Port + " Nothing"}));
        QCOMPARE(session.State(), TPortSession::TState::Closed);
        adapterA.plug();
        time.Advance(TPortSession::kLastingRetryMs); // the watcher's ticks: nothing is opened
        QCOMPARE(told.size(), 2);
        QVERIFY(!session.Port().Connected());
        return;
    }
    QCOMPARE(told, QStringList{"storerefused ./test.ini"});
    QCOMPARE(session.State(), TPortSession::TState::Open);
    QCOMPARE(session.Port().Settings(), a);

    // A goes away and comes back: the loss, the wait and the reopen are A's, with A's settings.
    adapterA.unplug();
    QTRY_COMPARE(told.size(), 3);
    QCOMPARE(told[1], "notopen " + a.Port + " Device");
    QCOMPARE(told[2], "lost " + a.Port + " The device of " + a.Port +
                          " went away: the adapter was unplugged, or its cable is loose. The "
                          "panel opens the port again by itself when the device comes back.");
    adapterA.plug();
    time.Advance(TPortWatcher::kLookMs);
    QTRY_COMPARE(told.size(), 4);
    QCOMPARE(told[3], "reopened " + a.Port);
    QVERIFY(session.Port().Connected());
    QCOMPARE(session.Port().Settings(), a);
    QCOMPARE(session.Settings(), a);
}

VELORIN_TEST_GUILESS_MAIN(TestPortSession)
#include "tst_portsession.moc"
