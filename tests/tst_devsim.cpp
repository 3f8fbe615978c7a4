// velorin-devsim as a process, driven through its pseudo-terminal like the panel drives the port.
#include "DevSimProcess.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <QTest>
#include <optional>

namespace {

// This matches a temperature reply of "!TEMP0", then 15 to 45, then CR. 1[5-9] covers 15–19,
// [23][0-9] covers 20–39 and 4[0-5] covers 40–45. So "!TEMP023\r" matches and "!TEMP046\r" does
// not.
const QString kTempLine = QStringLiteral("!TEMP0(1[5-9]|[23][0-9]|4[0-5])\r");

// The pattern is anchored, so the whole line must match, CR included. Latin-1 turns each byte into
// one character, so any byte value can be compared.
bool matches(const QString& pattern, const QByteArray& bytes) {
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern))
        .match(QString::fromLatin1(bytes))
        .hasMatch();
}

} // namespace

// What a --link path holds when a second simulator is started on it.
enum class LinkHolder { RunningSimulator, KilledSimulator, LockOfAnotherLiveProcess };

// This is needed for QTest::addColumn<LinkHolder> and QFETCH to accept the enum as a column type.
Q_DECLARE_METATYPE(LinkHolder)

class TestDevSim : public QObject {
    Q_OBJECT
private slots:
    void queries_data();
    void queries();
    void switchingShowsInTheNextState();
    void levelsAreLogged();
    void otherAddressesAreIgnored();
    void alarms_data();
    void alarms();
    void replyDelay();
    void byteGap();
    void lineStyles_data();
    void lineStyles();
    void dropEvery();
    void floodStillAnswers();
    void floodCarriesAlarmsUnlessTold();
    void garbage_data();
    void garbage();
    void portClosedAndOpenedAgain();
    void badOptions_data();
    void badOptions();
    void helpNamesEveryOption();
    void versionIsTheProjects();
    void stops_data();
    void stops();
    void linkOfAnotherSimulator_data();
    void linkOfAnotherSimulator();
};

// Each row gives the simulator's arguments, the raw frame to send, and a pattern for the one reply
// line. State replies are fixed text. Temperature replies vary, so they are matched against
// kTempLine.
void TestDevSim::queries_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("reply");
    QTest::newRow("relay state") << QStringList{} << QByteArray("!GetR_1\r") << "!LEDOFF\r";
    QTest::newRow("relay temperature") << QStringList{} << QByteArray("!GetC_1\r") << kTempLine;
    QTest::newRow("sensor state") << QStringList{} << QByteArray("!GetR_2\r") << "!LEDOFF\r";
    QTest::newRow("sensor temperature") << QStringList{} << QByteArray("!GetC_2\r") << kTempLine;
    QTest::newRow("controller temperature")
        << QStringList{} << QByteArray("!GetC_3\r") << kTempLine;
    // With "--relay 1_2", the frame "!GetC_1_2" is still answered: the address is everything after
    // the first underscore, underscores included.
    QTest::newRow("address runs from the first underscore")
        << QStringList{"--relay", "1_2"} << QByteArray("!GetC_1_2\r") << kTempLine;
    // The string is split after \xC6 because "\xC67" would be read as one hex escape and swallow
    // the 7.
    QTest::newRow("cyrillic address in Windows-1251") << QStringList{"--sensor", "Ж7"}
                                                      << QByteArray("!GetR_\xC6"
                                                                    "7\r")
                                                      << "!LEDOFF\r";
    // An empty address given on the command line still matches a frame that ends right after the
    // underscore.
    QTest::newRow("empty address")
        << QStringList{"--led", ""} << QByteArray("!GetC_\r") << kTempLine;
}

void TestDevSim::queries() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, frame);
    QFETCH(QString, reply);
    DevSimProcess sim(arguments);
    QVERIFY(sim.openSlave());
    QVERIFY(sim.send(frame));
    const QByteArray line = sim.takeLine();
    // On a mismatch, the received bytes are printed in hex so that CR and any stray bytes can be
    // seen.
    QVERIFY2(matches(reply, line), line.toHex(' ').constData());
    QVERIFY(sim.waitForLog("  rx +!Get").hasMatch());
}

void TestDevSim::switchingShowsInTheNextState() {
    DevSimProcess sim;
    QVERIFY(sim.openSlave());
    // A switch sends nothing back: the first line after it is the state query's answer.
    QVERIFY(sim.send("!SetR1_1\r!GetR_1\r"));
    QCOMPARE(sim.takeLine(), QByteArray("!LEDON\r"));
    QVERIFY(sim.send("!GetR_2\r"));
    QCOMPARE(sim.takeLine(), QByteArray("!LEDOFF\r"));
    // This switches sensor 2 on and relay 1 off, so the two state queries now answer LEDOFF and
    // then LEDON. The log names each kind: "relay on" for the relay and "led on" for the sensor.
    QVERIFY(sim.send("!SetR1_2\r!SetR0_1\r!GetR_1\r!GetR_2\r"));
    QCOMPARE(sim.takeLine(), QByteArray("!LEDOFF\r"));
    QCOMPARE(sim.takeLine(), QByteArray("!LEDON\r"));
    QVERIFY(sim.waitForLog(R"(state +relay 1: relay on$)").hasMatch());
    QVERIFY(sim.waitForLog(R"(state +sensor 2: led on$)").hasMatch());
    QVERIFY(sim.waitForLog(R"(state +relay 1: relay off$)").hasMatch());
}

void TestDevSim::levelsAreLogged() {
    DevSimProcess sim;
    QVERIFY(sim.openSlave());
    // Neither Dac frame is answered: 100 is taken as a level and 300 is refused with a note. Only
    // the GetC_3 reply arrives, and received() being empty after it shows nothing else was sent.
    QVERIFY(sim.send("!Dac100_3\r!Dac300_3\r!GetC_3\r"));
    QVERIFY(matches(kTempLine, sim.takeLine()));
    QVERIFY(sim.waitForLog(R"(state +led 3: level 100$)").hasMatch());
    QVERIFY(sim.waitForLog(R"(note +led 3: invalid level "Dac300"$)").hasMatch());
    QVERIFY(sim.received().isEmpty());
}

void TestDevSim::otherAddressesAreIgnored() {
    // With the addresses moved to 7, 8 and 9, the default addresses 1, 2 and 3 are foreign. Each
    // of the three frames for them is logged as "not for us", and only GetR_7 is answered.
    DevSimProcess sim({"--relay", "7", "--sensor", "8", "--led", "9"});
    QVERIFY(sim.openSlave());
    // Answers to the first three would come before the last one's.
    QVERIFY(sim.send("!GetC_1\r!GetR_2\r!GetC_3\r!GetR_7\r"));
    QCOMPARE(sim.takeLine(), QByteArray("!LEDOFF\r"));
    QVERIFY(sim.received().isEmpty());
    const QString log = sim.log();
    QCOMPARE(log.count("not for us"), 3);
}

void TestDevSim::alarms_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("trigger"); // "stdin:<text>", "SIGUSR1" or "wait"
    QTest::addColumn<QByteArray>("expected");
    // An alarm frame is "!SENSOR" followed by a sensor digit and a board digit. Without --sensor,
    // a bare "alarm" gives 1 and 2. With "--sensor 15" and "alarm 3", the board is 5. With
    // "--sensor 4" and SIGUSR1, it is 14.
    QTest::newRow("stdin, sensor and board") << QStringList{} << "stdin:alarm 1 2\n"
                                             << QByteArray("!SENSOR12\r");
    QTest::newRow("stdin, board from the sensor board's address")
        << QStringList{"--sensor", "15"} << "stdin:alarm 3\n"
        << QByteArray("!SENSOR35\r");
    QTest::newRow("stdin, bare word") << QStringList{} << "stdin:alarm\n"
                                      << QByteArray("!SENSOR12\r");
    // "alarm 12 3" and "hello" give no frame, so the first bytes are the alarm from "alarm 5 6".
    QTest::newRow("stdin, bad lines skipped")
        << QStringList{} << "stdin:alarm 12 3\nhello\nalarm 5 6\n"
        << QByteArray("!SENSOR56\r");
    QTest::newRow("SIGUSR1") << QStringList{"--sensor", "4"} << "SIGUSR1"
                             << QByteArray("!SENSOR14\r");
    // "wait" sends nothing; at a 0.1 interval, --alarm-every alone must produce at least three
    // alarms.
    QTest::newRow("periodic") << QStringList{"--alarm-every", "0.1"} << "wait"
                              << QByteArray("!SENSOR12\r!SENSOR12\r!SENSOR12\r");
}

void TestDevSim::alarms() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, trigger);
    QFETCH(QByteArray, expected);
    DevSimProcess sim(arguments);
    QVERIFY(sim.openSlave());
    if (trigger.startsWith("stdin:"))
        QVERIFY(sim.sendStdin(trigger.mid(6).toUtf8()));
    else if (trigger == "SIGUSR1")
        QVERIFY(sim.signal(SIGUSR1));
    QVERIFY(sim.readUntil([&](const QByteArray& got) { return got.size() >= expected.size(); }));
    // Only the first expected.size() bytes are compared, since periodic alarms keep coming.
    QCOMPARE(sim.received().left(expected.size()), expected);
    QVERIFY(sim.waitForLog("alarm +").hasMatch());
}

void TestDevSim::replyDelay() {
    DevSimProcess sim({"--reply-delay", "400"});
    QVERIFY(sim.openSlave());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(sim.send("!GetR_1\r"));
    QCOMPARE(sim.takeLine(), QByteArray("!LEDOFF\r"));
    // 400 ms were asked for; 350 leaves room for timer slack.
    QVERIFY2(clock.elapsed() >= 350, qPrintable(QString::number(clock.elapsed())));
}

void TestDevSim::byteGap() {
    DevSimProcess sim({"--byte-gap", "40"});
    QVERIFY(sim.openSlave());
    QVERIFY(sim.send("!GetR_1\r"));
    QCOMPARE(sim.takeLine(), QByteArray("!LEDOFF\r"));
    const auto& reads = sim.reads();
    // At least three separate reads show that the bytes did not arrive in one chunk. Each entry's
    // first member is the time of that read.
    QVERIFY2(reads.size() >= 3, qPrintable(QString::number(reads.size())));
    const qint64 spread = reads.last().first - reads.first().first;
    // Eight bytes, seven gaps of 40 ms; loosely.
    QVERIFY2(spread >= 200, qPrintable(QString::number(spread)));
}

void TestDevSim::lineStyles_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("expected");
    // --crlf adds LF after each CR, and --no-bang drops the leading '!'. Both apply to replies and
    // to alarms alike.
    QTest::newRow("crlf") << QStringList{"--crlf"} << QByteArray("!LEDOFF\r\n!SENSOR12\r\n");
    QTest::newRow("no bang") << QStringList{"--no-bang"} << QByteArray("LEDOFF\rSENSOR12\r");
    QTest::newRow("both") << QStringList{"--no-bang", "--crlf"}
                          << QByteArray("LEDOFF\r\nSENSOR12\r\n");
}

void TestDevSim::lineStyles() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, expected);
    DevSimProcess sim(arguments);
    QVERIFY(sim.openSlave());
    QVERIFY(sim.send("!GetR_1\r"));
    QVERIFY(sim.readUntil([](const QByteArray& got) { return got.contains("LEDOFF\r"); }));
    // The alarm is asked for only after the reply has arrived, so the order of the expected bytes
    // is fixed.
    QVERIFY(sim.sendStdin("alarm 1 2\n"));
    QVERIFY(sim.readUntil([&](const QByteArray& got) { return got.size() >= expected.size(); }));
    QCOMPARE(sim.received(), expected);
}

void TestDevSim::dropEvery() {
    // With --drop-every 2, every second query goes unanswered. GetC_1 is query 1 and is answered.
    // The GetR_1 after the switch is query 2 and is dropped. The next GetR_1 is query 3 and sees
    // LEDON. GetC_2 is query 4 and is dropped. GetC_3 is query 5 and is answered.
    DevSimProcess sim({"--drop-every", "2"});
    QVERIFY(sim.openSlave());
    QVERIFY(sim.send("!GetC_1\r"));
    QVERIFY(matches(kTempLine, sim.takeLine()));
    // A switch is no query and does not count.
    QVERIFY(sim.send("!SetR1_1\r!GetR_1\r"));
    QVERIFY(sim.waitForLog("note +query 2 left unanswered").hasMatch());
    QVERIFY(sim.send("!GetR_1\r"));
    QCOMPARE(sim.takeLine(), QByteArray("!LEDON\r"));
    QVERIFY(sim.send("!GetC_2\r"));
    QVERIFY(sim.waitForLog("note +query 4 left unanswered").hasMatch());
    QVERIFY(sim.send("!GetC_3\r"));
    QVERIFY(matches(kTempLine, sim.takeLine()));
    // An empty buffer at the end shows that no dropped query was answered late.
    QVERIFY(sim.received().isEmpty());
}

void TestDevSim::floodStillAnswers() {
    DevSimProcess sim({"--flood", "20000", "--flood-no-alarms"});
    QVERIFY(sim.openSlave());
    // The flood is running before the query is sent. With --flood-no-alarms, it holds no SENSOR
    // line.
    QVERIFY(sim.readUntil([](const QByteArray& got) { return got.size() >= 4000; }));
    QVERIFY(!sim.received().contains("SENSOR"));

    // The answer is one of the flood's kind of lines; the log tells which one it was.
    const qsizetype before = sim.received().size();
    QVERIFY(sim.send("!GetC_1\r"));
    const QRegularExpressionMatch sent =
        sim.waitForLog(R"(rx +!GetC_1\\r\n.* tx +(!TEMP0\d\d)\\r$)");
    QVERIFY(sent.hasMatch());
    const QByteArray answer = sent.captured(1).toLatin1() + '\r';
    // The search starts at `before`, so a flood line that arrived before the query cannot count as
    // the answer.
    QVERIFY(sim.readUntil([&](const QByteArray& got) { return got.indexOf(answer, before) >= 0; }));

    // An alarm asked for during the flood arrives whole among it.
    QVERIFY(sim.sendStdin("alarm 7 8\n"));
    QVERIFY(sim.readUntil([](const QByteArray& got) { return got.contains("!SENSOR78\r"); }));
    // Exactly one SENSOR line shows that the flood itself carries no alarm and that the asked-for
    // one came once.
    QCOMPARE(sim.received().count("SENSOR"), 1);
    QVERIFY(sim.waitForLog(R"(flood +\d+ bytes queued: \d+ replies, 0 alarms)").hasMatch());
}

void TestDevSim::floodCarriesAlarmsUnlessTold() {
    DevSimProcess sim({"--flood", "20000", "--sensor", "5"});
    QVERIFY(sim.openSlave());
    // Without --flood-no-alarms, the flood carries alarms for any sensor from 1 to 4, with the
    // board taken from "--sensor 5".
    QVERIFY(sim.readUntil([](const QByteArray& got) {
        return QRegularExpression("!SENSOR[1-4]5\r").match(QString::fromLatin1(got)).hasMatch();
    }));
}

void TestDevSim::garbage_data() {
    QTest::addColumn<QByteArray>("junk");
    QTest::addColumn<QString>("logged");
    QByteArray random(64 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same 64 KiB every run, so a failure can be repeated.
    QRandomGenerator generator(42);
    for (char& c : random)
        c = static_cast<char>(generator.bounded(256));
    QTest::newRow("random bytes") << random << "junk +";
    // Neither junk nor an over-long frame is kept whole in the log: only the first 64 bytes are
    // quoted, followed by "...".
    QTest::newRow("endless junk without a line end")
        << QByteArray(200 * 1024, 'x') << R"(junk +\d+ bytes: x{64}\.\.\.$)";
    QTest::newRow("endless frame") << "!" + QByteArray(200 * 1024, 'y')
                                   << R"(note +frame longer than 256 bytes dropped: !y{64}\.\.\.$)";
    QTest::newRow("broken frames")
        << QByteArray("!!!\r\r_\r!_\r!GetC\r!\xff\xfe_\x01\r\n") << "malformed frame";
}

void TestDevSim::garbage() {
    QFETCH(QByteArray, junk);
    QFETCH(QString, logged);
    DevSimProcess sim;
    QVERIFY(sim.openSlave());
    QVERIFY(sim.send(junk));
    // The leading "\r" ends whatever partial frame the junk left. A valid query must then still be
    // answered, as the last thing received.
    QVERIFY(sim.send("\r!GetC_1\r"));
    QVERIFY(sim.readUntil([](const QByteArray& got) {
        return QRegularExpression(kTempLine + "$").match(QString::fromLatin1(got)).hasMatch();
    }));
    QVERIFY(sim.waitForLog(logged).hasMatch());
    // The simulator must survive every kind of junk and keep running.
    QCOMPARE(sim.process().state(), QProcess::Running);
}

void TestDevSim::portClosedAndOpenedAgain() {
    DevSimProcess sim;
    QVERIFY(sim.openSlave());
    QVERIFY(sim.send("!SetR1_1\r!GetR_1\r"));
    QCOMPARE(sim.takeLine(), QByteArray("!LEDON\r"));
    // The simulator keeps running while the test has no side of the port open.
    sim.closeSlave();
    // While nobody has the port open, frames from nowhere cannot come; an alarm still goes out.
    QVERIFY(sim.signal(SIGUSR1));
    QVERIFY(sim.waitForLog("tx +!SENSOR12").hasMatch());
    QVERIFY(sim.openSlave());
    QVERIFY(sim.send("!GetR_1\r"));
    // The relay switched on before the close is still on after the reopen.
    QVERIFY(sim.readUntil([](const QByteArray& got) { return got.endsWith("!LEDON\r"); }));
    QVERIFY(!sim.log().contains("reading the pseudo-terminal failed"));
}

void TestDevSim::badOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "bogus";
    QTest::newRow("delay not a number") << QStringList{"--reply-delay", "abc"} << "reply-delay";
    QTest::newRow("negative count") << QStringList{"--drop-every", "-1"} << "drop-every";
    QTest::newRow("missing value") << QStringList{"--flood"} << "flood";
    QTest::newRow("stray argument") << QStringList{"/dev/ttyS0"} << "/dev/ttyS0";
}

void TestDevSim::badOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, mentions);
    QProcess process;
    process.start(QStringLiteral(DEVSIM_PATH), arguments);
    // The timeout is 20000 ms.
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Every bad option gives exit code 2 and names the offending item on stderr. No "PTY" on
    // stdout shows that no pseudo-terminal was announced.
    QCOMPARE(process.exitCode(), 2);
    const QString error = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(error.contains(mentions), qPrintable(error));
    QVERIFY(!process.readAllStandardOutput().contains("PTY"));
}

void TestDevSim::helpNamesEveryOption() {
    QProcess process;
    process.start(QStringLiteral(DEVSIM_PATH), {"--help"});
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 0);
    const QString help = QString::fromUtf8(process.readAllStandardOutput());
    for (const char* option :
         {"--relay", "--sensor", "--led", "--seed", "--alarm-every", "SIGUSR1", "alarm [S [B]]",
          "--reply-delay", "--byte-gap", "--crlf", "--drop-every", "--no-bang", "--flood",
          "--flood-no-alarms", "--link", "--quiet", "--version"})
        QVERIFY2(help.contains(QLatin1String(option)), option);
}

void TestDevSim::versionIsTheProjects() {
    QProcess process;
    process.start(QStringLiteral(DEVSIM_PATH), {"--version"});
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // VELORIN_VERSION comes from the build, so the output is exactly one line with nothing on
    // stderr.
    QCOMPARE(process.readAllStandardOutput(), QByteArray("velorin-devsim " VELORIN_VERSION "\n"));
    QCOMPARE(process.readAllStandardError(), QByteArray());
}

void TestDevSim::stops_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("staleLink");
    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGINT") << int(SIGINT) << false;
    // In this row, a symlink to the missing "gone" is already in place, and the simulator must
    // replace it.
    QTest::newRow("SIGTERM, stale link replaced") << int(SIGTERM) << true;
}

void TestDevSim::stops() {
    QFETCH(int, signal);
    QFETCH(bool, staleLink);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath("ttyDEVSIM");
    if (staleLink)
        QVERIFY(QFile::link(dir.filePath("gone"), link));

    // --link points a symlink at the pseudo-terminal, and the test then opens the port through
    // that link.
    DevSimProcess sim({"--link", link, "--quiet"});
    QVERIFY(!sim.ptyPath().isEmpty());
    QCOMPARE(QFileInfo(link).symLinkTarget(), sim.ptyPath());
    QVERIFY(sim.openSlave(link));
    QVERIFY(sim.send("!GetR_2\r"));
    QCOMPARE(sim.takeLine(), QByteArray("!LEDOFF\r"));
    QCOMPARE(sim.log().count('\n'), 1); // --quiet: the PTY line only

    QVERIFY(sim.signal(signal));
    QVERIFY(sim.process().waitForFinished(20000));
    QCOMPARE(sim.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.process().exitCode(), 0);
    // exists() follows the link, so a dangling link would pass it; isSymLink() catches a link left
    // behind.
    QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
}

void TestDevSim::linkOfAnotherSimulator_data() {
    QTest::addColumn<LinkHolder>("holder");
    QTest::addColumn<bool>("refused");
    QTest::newRow("running simulator: refused, the first keeps working")
        << LinkHolder::RunningSimulator << true;
    QTest::newRow("simulator killed, link and lock left: replaced")
        << LinkHolder::KilledSimulator << false;
    // The lock file names a process that is alive but holds no lock: a reused pid is not alive.
    QTest::newRow("lock file names a live process that holds nothing: replaced")
        << LinkHolder::LockOfAnotherLiveProcess << false;
}

void TestDevSim::linkOfAnotherSimulator() {
    QFETCH(LinkHolder, holder);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath("ttyDEVSIM");
    const QString lock = link + ".lock";

    std::optional<DevSimProcess> first;
    if (holder == LinkHolder::LockOfAnotherLiveProcess) {
        QVERIFY(QFile::link(dir.filePath("gone"), link));
        QFile file(lock);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The lock names the test's own pid, a process that is alive but holds no lock, so the
        // second simulator must take over.
        file.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
    } else {
        first.emplace(QStringList{"--link", link});
        QVERIFY(!first->ptyPath().isEmpty());
        QVERIFY(QFileInfo::exists(lock));
        if (holder == LinkHolder::KilledSimulator) {
            // kill() gives the simulator no chance to clean up, so both the link and the lock
            // remain.
            first->process().kill();
            QVERIFY(first->process().waitForFinished(10000));
            QVERIFY(QFileInfo(link).isSymLink() && QFileInfo::exists(lock));
        }
    }

    DevSimProcess second({"--link", link});
    if (refused) {
        // The refused simulator may already have exited, and waitForFinished() returns false for a
        // process that is not running, so it is called only while the process still runs.
        if (second.process().state() != QProcess::NotRunning)
            QVERIFY(second.process().waitForFinished(20000));
        QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process().exitCode(), 1);
        const QString error = QString::fromLocal8Bit(second.process().readAllStandardError());
        // The refusal names the link, says "still running" and gives the first simulator's pid.
        QVERIFY2(error.contains(link) && error.contains("still running") &&
                     error.contains(QString::number(first->process().processId())),
                 qPrintable(error));
        QVERIFY(second.ptyPath().isEmpty());
        // The first one's link, lock and devices are untouched.
        QCOMPARE(QFileInfo(link).symLinkTarget(), first->ptyPath());
        QVERIFY(QFileInfo::exists(lock));
        QVERIFY(first->openSlave(link));
        QVERIFY(first->send("!GetR_2\r"));
        QCOMPARE(first->takeLine(), QByteArray("!LEDOFF\r"));
        QVERIFY(first->signal(SIGTERM));
        QVERIFY(first->process().waitForFinished(20000));
        QCOMPARE(first->process().exitCode(), 0);
        // A SIGTERM stop removes both the link and the lock.
        QVERIFY(!QFileInfo(link).isSymLink() && !QFileInfo::exists(lock));
    } else {
        QVERIFY2(!second.ptyPath().isEmpty(), second.process().readAllStandardError().constData());
        QCOMPARE(QFileInfo(link).symLinkTarget(), second.ptyPath());
        QVERIFY(second.openSlave(link));
        QVERIFY(second.send("!GetR_2\r"));
        QCOMPARE(second.takeLine(), QByteArray("!LEDOFF\r"));
    }
}

VELORIN_TEST_GUILESS_MAIN(TestDevSim)
#include "tst_devsim.moc"
