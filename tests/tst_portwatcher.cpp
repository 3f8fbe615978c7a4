// Watching for a port to come back: a link whose pseudo-terminal goes away and another one that
// is linked at the same path, as an adapter unplugged and plugged in again.
#include "CpuTime.h"
#include "PtyPair.h"
#include "TestMain.h"
#include "platform/serial/PortWatcher.h"

#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Points the link at a path, replacing what it pointed at.
bool relink(const QString& link, const QString& target) {
    QFile::remove(link);
    return QFile::link(target, link);
}

} // namespace

class TestPortWatcher : public QObject {
    Q_OBJECT
private slots:
    void reportsAPortThatComes_data();
    void reportsAPortThatComes();
    void theLostDeviceStillThereDoesNotCount();
    void watchingAMissingPortCostsNoProcessorTime();
};

void TestPortWatcher::reportsAPortThatComes_data() {
    QTest::addColumn<bool>("wasOpenBefore");
    QTest::newRow("missing at start-up") << false;
    QTest::newRow("unplugged and plugged in again") << true;
}

void TestPortWatcher::reportsAPortThatComes() {
    QFETCH(bool, wasOpenBefore);
    QTemporaryDir folder;
    const QString link = folder.filePath("adapter");
    auto before = std::make_unique<PtyPair>();
    TPortDevice lost;
    if (wasOpenBefore) {
        QVERIFY(relink(link, before->slavePath()));
        lost = PortAccess::Resolve(link);
        QVERIFY(lost.Exists());
        // Unplugged. The link goes first: the pseudo-terminal number that closing frees may be
        // taken at once by a test running beside this one, which the link must not lead to.
        QVERIFY(QFile::remove(link));
        before->closeMaster();
    } else {
        QVERIFY(relink(link, "/dev/ttyNOSUCH9"));
    }
    TPortWatcher watcher;
    QSignalSpy returned(&watcher, &TPortWatcher::Returned);
    watcher.Watch(link, lost);
    QTest::qWait(300);
    QCOMPARE(returned.count(), 0);
    QVERIFY(watcher.Watching());

    PtyPair after; // plugged in
    QVERIFY(relink(link, after.slavePath()));
    QTRY_COMPARE_WITH_TIMEOUT(returned.count(), 1, 3000);
    QVERIFY(!watcher.Watching());
    QTest::qWait(1200);
    QCOMPARE(returned.count(), 1); // reported once
}

// Right after a loss the device may still be under its name for a moment; that is not the
// device coming back.
void TestPortWatcher::theLostDeviceStillThereDoesNotCount() {
    PtyPair lingering;
    QTemporaryDir folder;
    const QString link = folder.filePath("adapter");
    QVERIFY(relink(link, lingering.slavePath()));
    TPortWatcher watcher;
    QSignalSpy returned(&watcher, &TPortWatcher::Returned);
    watcher.Watch(link, PortAccess::Resolve(link));
    QTest::qWait(1500);
    QCOMPARE(returned.count(), 0);

    PtyPair other;
    QVERIFY(relink(link, other.slavePath()));
    QTRY_COMPARE_WITH_TIMEOUT(returned.count(), 1, 3000);
}

// Ten seconds of watching for a port that is not there: the process's processor time stays flat
// (a busy loop would spend the ten seconds; the limit is a tenth of it). Measured as CPU time, not
// wall time, so that a loaded machine does not change the figure. What it costs is measured by
// bench_live window, through the window.
void TestPortWatcher::watchingAMissingPortCostsNoProcessorTime() {
    QTemporaryDir folder;
    TPortWatcher watcher;
    QSignalSpy returned(&watcher, &TPortWatcher::Returned);
    watcher.Watch(folder.filePath("adapter"));
    QEventLoop loop;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    const double before = ProcessCpuSeconds();
    loop.exec();
    const double spent = ProcessCpuSeconds() - before;
    qInfo("CPU time while watching a missing port for 10 s: %.1f ms", spent * 1000);
    QVERIFY2(spent < 1.0, qPrintable(QString("%1 ms of CPU in 10 s").arg(spent * 1000)));
    QCOMPARE(returned.count(), 0);
    QVERIFY(watcher.Watching());
}

VELORIN_TEST_GUILESS_MAIN(TestPortWatcher)
#include "tst_portwatcher.moc"
