// Watching for a port to come (back): a link whose pseudo-terminal goes away and another one that
// is linked at the same path, as an adapter unplugged and plugged in again; a device that refused
// and then changes; the port's folder busy with other files. The watcher's looks run on a clock
// the test turns, except where the real timer's cost is measured.
#include "AdapterLink.h"
#include "CpuTime.h"
#include "ManualTime.h"
#include "PtyPair.h"
#include "TestMain.h"
#include "platform/serial/PortWatcher.h"

#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

// Runs the event loop for the given time and returns the processor time that the calling thread
// spent meanwhile, in seconds.
double threadCpuDuring(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    const double before = ThreadCpuSeconds();
    loop.exec();
    return ThreadCpuSeconds() - before;
}

// The system's coarse clock, which stamps a file's changes, in nanoseconds.
qint64 coarseNowNs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Makes and removes files in a folder, about `rate` a second, until it is destroyed.
class FolderChurn {
public:
    FolderChurn(const QString& folder, int rate)
        : m_thread([this, path = QFile::encodeName(folder).toStdString(), rate] {
              long made = 0;
              while (!m_stop) {
                  for (int i = 0; i < rate / 100; ++i, ++made) {
                      const std::string name = path + "/churn." + std::to_string(made % 100);
                      const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                      if (fd >= 0)
                          ::close(fd);
                      ::unlink(name.c_str());
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          }) {}
    ~FolderChurn() {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

class TestPortWatcher : public QObject {
    Q_OBJECT
private slots:
    void reportsAPortThatComes_data();
    void reportsAPortThatComes();
    void theKnownDeviceCountsOnlyOnceChanged();
    void aBusyFolderNeitherHidesThePortNorHoldsTheThread();
    void watchingAMissingPortDoesNotSpin();
};

void TestPortWatcher::reportsAPortThatComes_data() {
    QTest::addColumn<bool>("wasOpenBefore");
    QTest::newRow("missing at start-up") << false;
    QTest::newRow("unplugged and plugged in again") << true;
}

void TestPortWatcher::reportsAPortThatComes() {
    QFETCH(bool, wasOpenBefore);
    QTemporaryDir folder;
    AdapterLink adapter(folder.filePath("adapter"));
    TPortDevice lost;
    if (wasOpenBefore) {
        adapter.plug();
        lost = PortAccess::Resolve(adapter.path());
        QVERIFY(lost.Exists());
        adapter.unplug();
    } else {
        QVERIFY(adapter.pointNowhere());
    }
    ManualTime time;
    TPortWatcher watcher(time);
    QSignalSpy returned(&watcher, &TPortWatcher::Returned);
    watcher.Watch(adapter.path(), lost);
    time.Advance(3 * TPortWatcher::kLookMs);
    QCOMPARE(returned.count(), 0);
    QVERIFY(watcher.Watching());

    adapter.plug();
    time.Advance(TPortWatcher::kLookMs);
    QTRY_COMPARE(returned.count(), 1);
    QVERIFY(!watcher.Watching());
    time.Advance(3 * TPortWatcher::kLookMs);
    QCOMPARE(returned.count(), 1); // reported once
}

// Right after a loss the device may still be under its name for a moment, and a device that
// refused stays as it was until something changes it; neither is the port coming. A change of
// the device itself (a group given, another mode) or another device counts.
void TestPortWatcher::theKnownDeviceCountsOnlyOnceChanged() {
    QTemporaryDir folder;
    AdapterLink adapter(folder.filePath("adapter"));
    const QString node = adapter.plug().slavePath();
    ManualTime time;
    TPortWatcher watcher(time);
    QSignalSpy returned(&watcher, &TPortWatcher::Returned);
    watcher.Watch(adapter.path(), PortAccess::Resolve(adapter.path()));
    time.Advance(3 * TPortWatcher::kLookMs);
    QCOMPARE(returned.count(), 0);

    // A node's time stamps move with the system's coarse clock: a change within the tick the node
    // was made in would not show.
    QTRY_VERIFY(coarseNowNs() > PortAccess::Resolve(adapter.path()).ChangedNs);
    QCOMPARE(::chmod(QFile::encodeName(node).constData(), 0660), 0);
    time.Advance(TPortWatcher::kLookMs);
    QTRY_COMPARE(returned.count(), 1);

    watcher.Watch(adapter.path(), PortAccess::Resolve(adapter.path()));
    time.Advance(3 * TPortWatcher::kLookMs);
    QCOMPARE(returned.count(), 1);
    adapter.plug();
    time.Advance(TPortWatcher::kLookMs);
    QTRY_COMPARE(returned.count(), 2);
}

// Thousands of other files a second coming and going in the port's folder: the port is still
// seen when it comes, and the watching thread stays mostly idle. A freeze guard only, ten times
// above what the benchmark holds (1% of a core); the figure itself is measured in bench/.
void TestPortWatcher::aBusyFolderNeitherHidesThePortNorHoldsTheThread() {
    QTemporaryDir folder;
    AdapterLink adapter(folder.filePath("adapter"));
    QVERIFY(adapter.pointNowhere());
    TPortWatcher watcher;
    QSignalSpy returned(&watcher, &TPortWatcher::Returned);
    watcher.Watch(adapter.path());
    FolderChurn churn(folder.path(), 2000);
    const double spent = threadCpuDuring(3000);
    qInfo("CPU time of the watching thread, 3 s of 2,000 files a second: %.1f ms", spent * 1000);
    QVERIFY2(spent < 0.300, qPrintable(QString("%1 ms of CPU in 3 s").arg(spent * 1000)));
    QCOMPARE(returned.count(), 0);

    adapter.plug();
    QTRY_COMPARE_WITH_TIMEOUT(returned.count(), 1, 3000);
}

// Watching for a port that is not there costs next to nothing; a busy loop would spend most of
// the time. A freeze guard, ten times above what the benchmark holds (50 ms in 10 s).
// Measured as CPU time, not wall time, so that a loaded machine does not change the figure.
void TestPortWatcher::watchingAMissingPortDoesNotSpin() {
    QTemporaryDir folder;
    TPortWatcher watcher;
    QSignalSpy returned(&watcher, &TPortWatcher::Returned);
    watcher.Watch(folder.filePath("adapter"));
    const double spent = threadCpuDuring(3000);
    qInfo("CPU time while watching a missing port for 3 s: %.1f ms", spent * 1000);
    QVERIFY2(spent < 0.150, qPrintable(QString("%1 ms of CPU in 3 s").arg(spent * 1000)));
    QCOMPARE(returned.count(), 0);
    QVERIFY(watcher.Watching());
}

VELORIN_TEST_GUILESS_MAIN(TestPortWatcher)
#include "tst_portwatcher.moc"
