// Termination signals made for the program's whole run: once the object is gone (the program is
// ending), a burst of SIGTERM, SIGINT and SIGHUP no longer ends the process by signal. Each case
// runs in a child process, since the signals then stay ignored for good.
#include "ChildProcess.h"
#include "platform/system/TerminationSignals.h"

#include <QTest>

#include <csignal>

class TestTerminationSignals : public QObject {
    Q_OBJECT
private slots:
    void burstDuringTheEndIsIgnored_data();
    void burstDuringTheEndIsIgnored();
};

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

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_terminationsignals.moc"
