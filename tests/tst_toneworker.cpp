// The tone worker where no sound device plays the tones: the player returns at once, and still a
// tone takes its whole length, so that a flood of asks costs one tone per length.
#include "TestMain.h"
#include "platform/system/ToneWorker.h"

#include <QTest>

#include <atomic>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

} // namespace

class TestToneWorker : public QObject {
    Q_OBJECT
private slots:
    void unheardTonesStillTakeTheirLength();
    void endingDoesNotWaitOutAnUnheardTone();
};

// Asked for as fast as one thread can, tones start one length apart at the soonest: the fifth
// cannot start before four lengths have passed, however many asks came meanwhile. A worker that
// took the next tone as soon as the player returned would play five in a moment.
void TestToneWorker::unheardTonesStillTakeTheirLength() {
    constexpr int lengthMs = 50;
    constexpr int tones = 5;
    std::atomic<int> played{0};
    ToneWorker worker([&](int, int) { ++played; });
    const Clock::time_point start = Clock::now();
    long asks = 0;
    while (played < tones && msSince(start) < 60000) {
        worker.Play(1000, lengthMs);
        ++asks;
    }
    const long long elapsedMs = msSince(start);
    QCOMPARE(played.load(), tones);
    QVERIFY2(elapsedMs >= (tones - 1) * lengthMs,
             qPrintable(QStringLiteral("%1 tones in %2 ms").arg(tones).arg(elapsedMs)));
    qInfo("%d tones played for %ld asks in %lld ms", tones, asks, elapsedMs);
}

// The worker goes with the window; the rest of a tone that nobody hears is not waited for.
void TestToneWorker::endingDoesNotWaitOutAnUnheardTone() {
    constexpr int lengthMs = 60000;
    std::atomic<int> played{0};
    Clock::time_point start;
    {
        ToneWorker worker([&](int, int) { ++played; });
        worker.Play(1000, lengthMs);
        QTRY_COMPARE(played.load(), 1);
        worker.Play(1000, lengthMs); // waits as the next tone, and is dropped
        QVERIFY(!worker.Idle());
        start = Clock::now();
    }
    const long long endMs = msSince(start);
    QCOMPARE(played.load(), 1);
    // Ten times short of the tone's length.
    QVERIFY2(endMs < lengthMs / 10, qPrintable(QString::number(endMs)));
}

VELORIN_TEST_GUILESS_MAIN(TestToneWorker)
#include "tst_toneworker.moc"
