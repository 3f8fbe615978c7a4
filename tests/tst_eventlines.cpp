// The lines each of the program's events gives in the system log, and the port's events merged
// into a line a second while they come faster.
#include "LogCollector.h"
#include "TestMain.h"
#include "WorkingFolder.h"
#include "app/EventLog.h"
#include "app/PortLog.h"
#include "platform/common/Exception.h"
#include "platform/serial/ComPortStorage.h"

#include <QFile>
#include <QTest>

#include <csignal>
#include <functional>

// This lets QTest::addColumn and QFETCH carry a callable as row data.
Q_DECLARE_METATYPE(std::function<void()>)

class TestEventLines : public QObject {
    Q_OBJECT
private slots:
    void portEventsMerged_data();
    void portEventsMerged();
    void eventLines_data();
    void eventLines();
};

using PortEvents = std::function<void(PortLog&)>;
// PortEvents names a different std::function type from the one above, so it needs a declaration of
// its own.
Q_DECLARE_METATYPE(PortEvents)

// How the port's events are merged: the first after a quiet period at once, the rest of the
// period summed at its end (one as itself), by port. The period's end is called as its timer
// would.
void TestEventLines::portEventsMerged_data() {
    QTest::addColumn<PortEvents>("events");
    QTest::addColumn<QStringList>("expected");
    // The cause holds a line feed. In the log line it becomes "; ", as the expected lost line
    // shows.
    const QString cause = "ReadFile function failed (win error code: 5)\nThe device went away.";
    const QString lost = R"(error: Port "A" lost: ReadFile function failed (win error code: 5); )"
                         "The device went away.";

    // The first event after a quiet period is written at once, as a line of its own.
    QTest::newRow("one event") << PortEvents([=](PortLog& log) { log.Lost("A", cause); })
                               << QStringList{lost};
    // OpenAgain falls inside the period opened by Lost, so it waits for EndPeriod. Being the only
    // one held, it is written as itself.
    QTest::newRow("a second event in the period, written at its end as itself")
        << PortEvents([=](PortLog& log) {
               log.Lost("A", cause);
               log.OpenAgain("A");
               log.EndPeriod();
           })
        << QStringList{lost, R"(notice: Port "A" open again)"};
    // Lost is written at once. Then 3 OpenAgain/Lost pairs make 6, OpenFailed makes 7 and
    // OpenAgain makes 8: 3 lost, 4 open again and 1 failed. The line takes the error level even
    // though the last event was open again.
    QTest::newRow("a loose cable, summed at the gravest level")
        << PortEvents([=](PortLog& log) {
               log.Lost("A", cause);
               for (int i = 0; i < 3; ++i) {
                   log.OpenAgain("A");
                   log.Lost("A", cause);
               }
               log.OpenFailed("A", "Unable to open com port (win error code: 2)");
               log.OpenAgain("A");
               log.EndPeriod();
           })
        << QStringList{lost, R"(error: Port "A": 8 events in the last second (3 lost, 4 open )"
                             R"(again, 1 failed to open), last: open again)"};
    // The first OpenAgain is written at once. The second and the Lost are summed as 2, and the
    // last, being a loss, carries its cause.
    QTest::newRow("the last event summed with its cause")
        << PortEvents([=](PortLog& log) {
               log.OpenAgain("A");
               log.OpenAgain("A");
               log.Lost("A", cause);
               log.EndPeriod();
           })
        << QStringList{R"(notice: Port "A" open again)",
                       R"(error: Port "A": 2 events in the last second (1 lost, 1 open again), )"
                       R"(last: lost: ReadFile function failed (win error code: 5); The device )"
                       "went away."};
    // Each period holds 50 OpenAgain/Lost pairs, which is 100 events. All three periods give this
    // same line.
    const QString summed = R"(error: Port "A": 100 events in the last second (50 lost, 50 open )"
                           R"(again), last: lost: ReadFile function failed (win error code: 5); )"
                           "The device went away.";
    QTest::newRow("every period summed while the storm lasts, then quiet")
        << PortEvents([=](PortLog& log) {
               log.Lost("A", cause);
               for (int period = 0; period < 3; ++period) {
                   for (int i = 0; i < 50; ++i) {
                       log.OpenAgain("A");
                       log.Lost("A", cause);
                   }
                   log.EndPeriod();
               }
               log.EndPeriod(); // a period without events: the next is written at once
               // After the empty period this event is written at once, at notice level.
               log.OpenAgain("A");
           })
        << QStringList{lost, summed, summed, summed, R"(notice: Port "A" open again)"};
    // A new set-up's port: a line never sums two ports' events.
    QTest::newRow("another port's events go on a line of their own")
        << PortEvents([=](PortLog& log) {
               // The expected order puts A's summed line before B's, so A's counts are written no
               // later than B's line.
               log.OpenAgain("A");
               log.Lost("A", cause);
               log.OpenAgain("A");
               log.Opened("B");
               log.EndPeriod();
           })
        << QStringList{R"(notice: Port "A" open again)",
                       R"(error: Port "A": 2 events in the last second (1 lost, 1 open again), )"
                       R"(last: open again)",
                       R"(info: Port "B" opened)"};
    // No EndPeriod is called. The counts are written only when portLog goes out of scope in
    // portEventsMerged.
    QTest::newRow("what was counted is written when the log goes")
        << PortEvents([=](PortLog& log) {
               log.Opened("A");
               log.Lost("A", cause);
               log.OpenAgain("A");
           })
        << QStringList{R"(info: Port "A" opened)",
                       R"(error: Port "A": 2 events in the last second (1 lost, 1 open again), )"
                       R"(last: open again)"};
    // The name keeps its quote escaped inside one quoted field. In the last cause each quote
    // becomes \" and the backslash doubles, so `again \"` is written as `again \\\"`.
    QTest::newRow("quotes in a name and a cause")
        << PortEvents([=](PortLog& log) {
               log.Opened(R"(/tmp/a" opened)");
               log.Lost(R"(/tmp/a" opened)", "The device of /tmp/a\" opened went away.");
               log.Lost(R"(/tmp/a" opened)", R"(Port "/dev/ttyUSB0" open again \")");
               log.EndPeriod();
           })
        << QStringList{R"(info: Port "/tmp/a\" opened" opened)",
                       R"(error: Port "/tmp/a\" opened": 2 events in the last second (2 lost), )"
                       R"(last: lost: Port \"/dev/ttyUSB0\" open again \\\")"};
}

void TestEventLines::portEventsMerged() {
    QFETCH(PortEvents, events);
    QFETCH(QStringList, expected);
    // Declared outside the inner block, so it still collects the line that portLog writes when it
    // is destroyed.
    CollectedLog log;
    {
        PortLog portLog(3600000); // a period that only the calls end
        // Every call goes through this one PortLog, so its period spans all of a row's events.
        events(portLog);
    }
    // This compares only after portLog's block has closed and its last counts are written.
    QCOMPARE(log.lines(), expected);
}

void TestEventLines::eventLines_data() {
    QTest::addColumn<std::function<void()>>("event"); // run in a working folder of its own
    QTest::addColumn<QString>("line");                // %folder for that folder
    const QString cause = "Unable to open com port (win error code: 2)\nThe port /dev/ttyUSB0 "
                          "does not exist: the adapter is unplugged";
    QTest::newRow("port opened") << std::function<void()>([] {
        EventLog::PortOpened("/dev/ttyUSB0");
    }) << R"(info: Port "/dev/ttyUSB0" opened)";
    // As with the port's events, the cause's line feed becomes "; " in the one line.
    QTest::newRow("port lost")
        << std::function<void()>([cause] { EventLog::PortLost("/dev/ttyUSB0", cause); })
        << "error: Port \"/dev/ttyUSB0\" lost: Unable to open com port (win error code: 2); The "
           "port /dev/ttyUSB0 does not exist: the adapter is unplugged";
    QTest::newRow("port open again")
        << std::function<void()>([] { EventLog::PortOpenAgain("/dev/serial/by-id/usb-FTDI"); })
        << R"(notice: Port "/dev/serial/by-id/usb-FTDI" open again)";
    QTest::newRow("port failed to open")
        << std::function<void()>([] {
               // A "\r\n" pair in the cause also becomes a single "; ".
               EventLog::PortOpenFailed("COM1",
                                        "Unable to open com port (win error code: 5)\r\nIn use "
                                        "by cat (process 4242)");
           })
        << "error: Port \"COM1\" failed to open: Unable to open com port (win error code: 5); In "
           "use by cat (process 4242)";
    // A port name is typed or stored text: it stays one quoted field.
    QTest::newRow("port name with a line feed and a quote")
        << std::function<void()>([] { EventLog::PortOpened("/tmp/a\"\nb"); })
        << R"(info: Port "/tmp/a\"\nb" opened)";
    // The cause holds names too: its quotes and backslashes are escaped, so that it cannot
    // hold what reads as another event's line.
    QTest::newRow("cause with quotes and a backslash")
        << std::function<void()>([] {
               // The source's `\\n` is a backslash and an n. In the line it appears as `\\n`,
               // while the real line feed after "code: 2)" becomes "; ".
               EventLog::PortOpenFailed("/tmp/x",
                                        "Unable to open com port (win error code: 2)\nThere is "
                                        "no port /tmp/x; Port \"/dev/ttyUSB0\" open again \\n.");
           })
        << R"(error: Port "/tmp/x" failed to open: Unable to open com port (win error code: 2); )"
           R"(There is no port /tmp/x; Port \"/dev/ttyUSB0\" open again \\n.)";
    // The port settings' store refused for real, and logged as the port's set-up does it.
    QTest::newRow("test.ini refused")
        << std::function<void()>([] {
               // test.ini is written in the row's own working folder and then made read-only, so
               // the store below fails for real.
               QFile file("test.ini");
               if (!file.open(QIODevice::WriteOnly) || file.write("[ComPort]\r\n") < 0 ||
                   !file.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther))
                   QFAIL("no read-only test.ini");
               // Closed before the store tries the file.
               file.close();
               // The refusal's message is logged as the port's set-up logs it. The message holds
               // the file's absolute path, so the expected line uses %folder.
               try {
                   StoreComPortSettings(TComPortSettings{}, "./test.ini");
               } catch (const Exception& refusal) {
                   EventLog::SaveRefused("./test.ini", refusal.Message());
               }
           })
        << "error: Settings not saved to \"./test.ini\": Failed to store settings; "
           "%folder/test.ini: the file is read-only";
    // Each signal is logged by name with its number: SIGTERM 15, SIGINT 2, SIGHUP 1.
    QTest::newRow("SIGTERM") << std::function<void()>([] { EventLog::EndedBySignal(SIGTERM); })
                             << "info: Ended by SIGTERM (15)";
    QTest::newRow("SIGINT") << std::function<void()>([] { EventLog::EndedBySignal(SIGINT); })
                            << "info: Ended by SIGINT (2)";
    QTest::newRow("SIGHUP") << std::function<void()>([] { EventLog::EndedBySignal(SIGHUP); })
                            << "info: Ended by SIGHUP (1)";
    QTest::newRow("started") << std::function<void()>([] {
        EventLog::Started("1.0.0", "/home/op/velorin");
    }) << R"(info: Started, version 1.0.0, working folder "/home/op/velorin")";
}

void TestEventLines::eventLines() {
    QFETCH(std::function<void()>, event);
    QFETCH(QString, line);
    // Constructed before the log and the event, so the relative file names in a row resolve inside
    // this folder.
    WorkingFolder wd;
    CollectedLog log;
    event();
    // Each event must give exactly one line, with %folder replaced by this run's folder path.
    QCOMPARE(log.lines(), QStringList{line.replace("%folder", wd.path())});
}

VELORIN_TEST_GUILESS_MAIN(TestEventLines)
#include "tst_eventlines.moc"
