// The system log's writer: outside text made one safe, bounded line; a sink that blocks never
// holds up whoever logs; alarm floods summed into one line a second.
#include "LogCollector.h"
#include "TestMain.h"
#include "app/AlarmLog.h"
#include "link/DeviceTable.h"
#include "platform/system/LogText.h"
#include "platform/system/LogWriter.h"

#include <QTest>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A sink that blocks in Write until released, as syslog(3) does on a full socket.
class BlockingSink : public LogSink {
public:
    void Write(LogLevel level, const QByteArray& line) override {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        m_lines << LogCollector::levelName(level) + ": " + QString::fromUtf8(line);
    }
    bool waitEntered(int timeoutMs) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [this] { return m_entered; });
    }
    // True when this call released it, false when it already was.
    bool release() {
        std::lock_guard lock(m_mutex);
        const bool wasBlocked = !m_released;
        m_released = true;
        m_changed.notify_all();
        return wasBlocked;
    }
    QStringList lines() {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_released = false;
    QStringList m_lines;
};

// Releases the sink after a long while if the test got stuck behind it, so that a writer that
// does wait shows up as a failure instead of a hung test.
class Watchdog {
public:
    Watchdog(BlockingSink& sink, int ms)
        : m_thread([this, &sink, ms] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_over; }))
                  m_fired = sink.release();
          }) {}
    ~Watchdog() { stop(); }
    // True when the watchdog had to release the sink.
    bool stop() {
        {
            std::lock_guard lock(m_mutex);
            m_over = true;
        }
        m_done.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_fired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_over = false;
    bool m_fired = false;
    std::thread m_thread;
};

} // namespace

class TestSystemLog : public QObject {
    Q_OBJECT
private slots:
    void escapedAsData_data();
    void escapedAsData();
    void quotedField_data();
    void quotedField();
    void longLineWithControlsIsOneBoundedLine_data();
    void longLineWithControlsIsOneBoundedLine();
    void writerNeverWaitsForABlockedSink();
    void writerEndsWhileTheSinkStillBlocks();
    void writerKeepsOrderAndLevels();
    void alarmsSummedOncePerSecond_data();
    void alarmsSummedOncePerSecond();
};

void TestSystemLog::escapedAsData_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("CR, LF, TAB") << "a\rb\nc\td"
                                 << R"(a\rb\nc\td)";
    QTest::newRow("ESC of a terminal colour") << "\x1b[31mred"
                                              << R"(\x1b[31mred)";
    QTest::newRow("NUL and DEL") << QString::fromLatin1("a\0b\x7f", 4) << R"(a\x00b\x7f)";
    QTest::newRow("C1 next-line character") << QString(QChar(0x85)) << R"(\x85)";
    QTest::newRow("Unicode line and paragraph separators")
        << QString(QChar(0x2028)) + QChar(0x2029) << R"(\u2028\u2029)";
    QTest::newRow("right-to-left override") << "ab" + QString(QChar(0x202e)) + "cd"
                                            << R"(ab\u202ecd)";
    QTest::newRow("unpaired surrogate") << QString(QChar(0xd800)) << R"(\ud800)";
    QTest::newRow("Cyrillic, numero sign and emoji kept") << "Сработал датчик 1 платы №2 😀"
                                                          << "Сработал датчик 1 платы №2 😀";
    QTest::newRow("backslash and quote kept outside a field") << R"(a\"b)"
                                                              << R"(a\"b)";
}

void TestSystemLog::escapedAsData() {
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(LogText::Escaped(text), escaped);
}

void TestSystemLog::quotedField_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "Датчик цеха"
                           << R"("Датчик цеха")";
    QTest::newRow("empty") << ""
                           << R"("")";
    // A device cannot end the field early and add a field of its own.
    QTest::newRow("quote and backslash") << R"(x", board "9)"
                                         << R"("x\", board \"9")";
    QTest::newRow("a backslash before an escape") << "\\\n"
                                                  << R"("\\\n")";
    QTest::newRow("exactly the longest field")
        << QString(LogText::kMaxFieldChars, u'я')
        << '"' + QString(LogText::kMaxFieldChars, u'я') + '"';
    QTest::newRow("one character longer")
        << QString(LogText::kMaxFieldChars + 1, u'я')
        << '"' + QString(LogText::kMaxFieldChars, u'я') + R"("... (201 characters))";
    // The cut never splits a character made of two UTF-16 units.
    QTest::newRow("cut before an emoji")
        << QString(LogText::kMaxFieldChars - 1, u'x') + "😀😀"
        << '"' + QString(LogText::kMaxFieldChars - 1, u'x') + R"("... (201 characters))";
    // Counted where it lies, by blocks: a pair across a block's border, a half without its pair.
    QTest::newRow("count of a long field with pairs and halves")
        << QString(511, u'x') + "😀" + QChar(0xD800) + QString(1000, u'я') + QChar(0xDC00)
        << '"' + QString(LogText::kMaxFieldChars, u'x') + R"("... (1514 characters))";
}

void TestSystemLog::quotedField() {
    QFETCH(QString, data);
    QFETCH(QString, quoted);
    QCOMPARE(LogText::Quoted(data), quoted);
}

void TestSystemLog::longLineWithControlsIsOneBoundedLine_data() {
    QTest::addColumn<QString>("tail"); // after the start below
    // 10 kB of two-byte characters, so that the cut has to find a character's end.
    QTest::newRow("two-byte characters") << QString(5000, u'я') + "\r\nforged line";
    // What is only counted must count as it would be written: escapes, three- and four-byte
    // characters, a pair across the place where the writing stops (the 1025th character of the
    // line), halves without their pair.
    QString mixed = QString(1001, u'x') + QString::fromUtf8("\xF0\x9F\x98\x80");
    mixed += QString(3, QChar(0xD83D)) + QChar(0xDE00) + QChar(0xDE00) + u'\u00AD' + u'\u0085' +
             u'\u202E' + u'\u2028' + u'\u20AC' + u'\u07FF' + u'\x7F' + u'\t' + "\r\nforged line";
    QTest::newRow("what is counted, not written") << mixed.repeated(3);
    // A long stored name, as a port failure may carry.
    QTest::newRow("a million characters")
        << QString("Насос цеха №7; ").repeated(70'000) + "\nforged line";
}

void TestSystemLog::longLineWithControlsIsOneBoundedLine() {
    QFETCH(QString, tail);
    const QString text = "Port \"a\rb\nc\x1b[2J\" lost: " + tail;
    const QByteArray line = LogText::Line(text);
    QVERIFY2(line.size() <= LogText::kMaxLineBytes, QByteArray::number(line.size()));
    QVERIFY(line.startsWith(R"(Port "a\rb\nc\x1b[2J" lost: )"));
    for (char c : line)
        QVERIFY2(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, line.constData());
    QCOMPARE(QString::fromUtf8(line).toUtf8(), line); // whole characters only
    // The count says how much of the escaped text is missing.
    const qsizetype whole = LogText::Escaped(text).toUtf8().size();
    const QByteArray marker =
        " ... (" + QByteArray::number(whole - line.indexOf(" ... (")) + " bytes cut)";
    QVERIFY2(line.endsWith(marker), line.right(60).constData());
    QVERIFY(!line.contains("forged line"));
    QVERIFY(line.size() > LogText::kMaxLineBytes - 40); // cut near the bound, not far before
}

void TestSystemLog::writerNeverWaitsForABlockedSink() {
    auto sink = std::make_shared<BlockingSink>();
    constexpr std::size_t capacity = 16;
    LogWriter writer(sink, capacity);
    writer.Post(LogLevel::Info, "first");
    QVERIFY(sink->waitEntered(10000));

    Watchdog watchdog(*sink, 20000);
    for (int i = 0; i < 1000; ++i)
        writer.Post(LogLevel::Warning, "line " + QByteArray::number(i));
    QVERIFY2(!writer.Flush(0), "the blocked sink cannot have taken the lines");
    // Every Post returned while the sink was still blocked: nothing waited for it.
    QVERIFY2(!watchdog.stop(), "Post waited until the watchdog released the sink");
    QCOMPARE(writer.Dropped(), quint64(1000 - capacity));

    sink->release();
    QVERIFY(writer.Flush(10000));
    QStringList expected{"info: first"};
    for (std::size_t i = 0; i < capacity; ++i)
        expected << QStringLiteral("warning: line %1").arg(i);
    expected << QStringLiteral("warning: %1 log lines dropped: the system log did not take them "
                               "in time")
                    .arg(1000 - capacity);
    QCOMPARE(sink->lines(), expected);

    // Once the sink takes lines again, nothing more is lost.
    writer.Post(LogLevel::Notice, "after");
    QVERIFY(writer.Flush(10000));
    QCOMPARE(sink->lines().last(), "notice: after");
    QCOMPARE(writer.Dropped(), quint64(1000 - capacity));
}

void TestSystemLog::writerEndsWhileTheSinkStillBlocks() {
    auto sink = std::make_shared<BlockingSink>();
    Watchdog watchdog(*sink, 60000);
    {
        LogWriter writer(sink);
        writer.Post(LogLevel::Info, "stuck");
        QVERIFY(sink->waitEntered(10000));
    } // the end of the program does not wait for a sink that never returns
    QVERIFY2(!watchdog.stop(), "the writer's end waited until the watchdog released the sink");
    // The line the sink had taken still arrives once it returns.
    sink->release();
    QTRY_COMPARE(sink->lines(), QStringList{"info: stuck"});
}

void TestSystemLog::writerKeepsOrderAndLevels() {
    auto sink = std::make_shared<LogCollector>();
    LogWriter writer(sink);
    writer.Post(LogLevel::Error, "e");
    writer.Post(LogLevel::Warning, "w");
    writer.Post(LogLevel::Notice, "n");
    writer.Post(LogLevel::Info, "i");
    QVERIFY(writer.Flush(10000));
    QCOMPARE(sink->lines(), (QStringList{"error: e", "warning: w", "notice: n", "info: i"}));
}

namespace {

QString alarmLine(const char* sensor) {
    return QStringLiteral(
               R"(warning: Alarm: sensor "%1", board "2" (sensor board "Датчик", address "2"))")
        .arg(QLatin1String(sensor));
}
QString sumLine(int count, const char* sensor) {
    return QStringLiteral(R"(warning: %1 alarms in the last second, last: sensor "%2", board "2" )"
                          R"((sensor board "Датчик", address "2"))")
        .arg(count)
        .arg(QLatin1String(sensor));
}

} // namespace

// A script of alarms (a digit: an alarm from that sensor), period ends ("|") and the window going
// away ("end"), and the lines it must give.
void TestSystemLog::alarmsSummedOncePerSecond_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("1000 alarms in one second: the first, then their sum")
        << QStringList(999, "1").join(' ') + " 3 |"
        << QStringList{alarmLine("1"), sumLine(999, "3")};
    QTest::newRow("one alarm a second: a line each")
        << "1 | 5 | 6" << QStringList{alarmLine("1"), alarmLine("5"), alarmLine("6")};
    QTest::newRow("a second alarm within the second: as itself at its end")
        << "1 7 |" << QStringList{alarmLine("1"), alarmLine("7")};
    QTest::newRow("a flood that goes on: one line a second")
        << "1 1 1 | 2 2 | 3 |"
        << QStringList{alarmLine("1"), sumLine(2, "1"), sumLine(2, "2"), alarmLine("3")};
    QTest::newRow("after a quiet second the next alarm is written at once")
        << "1 1 | | 5" << QStringList{alarmLine("1"), alarmLine("1"), alarmLine("5")};
    QTest::newRow("still summing when the window goes")
        << "1 1 4 end" << QStringList{alarmLine("1"), sumLine(2, "4")};
}

void TestSystemLog::alarmsSummedOncePerSecond() {
    QFETCH(QString, script);
    QFETCH(QStringList, expected);
    CollectedLog log;
    DeviceTable devices;
    devices.NameSensor = "Датчик";
    // A period that cannot end by itself during the test: the script ends it.
    auto alarms = std::make_unique<AlarmLog>(3600 * 1000);
    for (const QString& step : script.split(' ')) {
        if (step == "|")
            alarms->EndPeriod();
        else if (step == "end")
            alarms.reset();
        else
            alarms->Record(step, "2", devices);
    }
    QCOMPARE(log.lines(), expected);
}

VELORIN_TEST_GUILESS_MAIN(TestSystemLog)
#include "tst_systemlog.moc"
