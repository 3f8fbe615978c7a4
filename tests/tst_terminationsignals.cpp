// Termination signals in a burst: the program is asked to end once, and once the object made for
// the program's whole run is gone (the program is ending), SIGTERM, SIGINT and SIGHUP no longer
// end the process by signal. Those cases run in a child process, since the signals then stay
// ignored for good.
#include "ChildProcess.h"
#include "TestMain.h"
#include "platform/system/TerminationSignals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

class TestTerminationSignals : public QObject {
    Q_OBJECT
private slots:
    void burstIsToldOnce();
    void signalBeforeTheHandlingWaitsForIt();
    void burstDuringTheEndIsIgnored_data();
    void burstDuringTheEndIsIgnored();
};

// All three arrive before the loop looks: the first is told, and only the first.
void TestTerminationSignals::burstIsToldOnce() {
    TerminationSignals termination;
    QSignalSpy received(&termination, &TerminationSignals::Received);
    for (int signalNumber : {SIGHUP, SIGTERM, SIGINT, SIGTERM})
        QCOMPARE(::raise(signalNumber), 0);
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received[0][0].toInt(), SIGHUP);
}

// A signal that comes while the program starts, before its handling exists, is held back and told
// once the handling is there, instead of ending the process by its default. In a child, since the
// signal held back there would otherwise end the test.
void TestTerminationSignals::signalBeforeTheHandlingWaitsForIt() {
    const QString reply =
        ChildProcess::run([] { return true; },
                          [] {
                              TerminationSignals::HoldUntilHandled();
                              ::raise(SIGTERM);
                              TerminationSignals termination;
                              QSignalSpy received(&termination, &TerminationSignals::Received);
                              if (!received.wait(10000))
                                  return QStringLiteral("not told");
                              return QStringLiteral("told %1").arg(received[0][0].toInt());
                          },
                          30000);
    QCOMPARE(reply, QStringLiteral("told %1").arg(SIGTERM));
}

void TestTerminationSignals::burstDuringTheEndIsIgnored_data() {
    QTest::addColumn<QList<int>>("burst");
    QTest::newRow("SIGTERM") << QList<int>{SIGTERM};
    QTest::newRow("SIGINT") << QList<int>{SIGINT};
    QTest::newRow("SIGHUP") << QList<int>{SIGHUP};
    QList<int> mixed;
    for (int i = 0; i < 1000; ++i)
        mixed << QList<int>{SIGTERM, SIGINT, SIGHUP}[i % 3];
    QTest::newRow("a thousand of all three") << mixed;
}

void TestTerminationSignals::burstDuringTheEndIsIgnored() {
    QFETCH(QList<int>, burst);
    const QString reply = ChildProcess::run([] { return true; },
                                            [&] {
                                                {
                                                    TerminationSignals termination(
                                                        TerminationSignals::Afterwards::Ignore);
                                                }
                                                for (int signalNumber : burst)
                                                    ::raise(signalNumber);
                                                return QStringLiteral("still running");
                                            });
    QCOMPARE(reply, "still running");
}

VELORIN_TEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_terminationsignals.moc"
