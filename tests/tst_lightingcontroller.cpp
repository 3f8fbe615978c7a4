// The lighting controller's timed runs through its controls seam, with a small fake of the page:
// the order of what it does to the controls and the line, and how a failed send ends a run.
#include "TestMain.h"
#include "panels/LightingController.h"
#include "platform/common/Exception.h"

#include <QStringList>
#include <QTest>

namespace {

// The lighting page as the controller sees it: every call is written into one journal, sends
// included, so that a test reads what happened in which order. The spin readings take the
// number shown in their edit when it lies in the spin's range, as the window's spins do.
class FakeLightingPage : public LightingControls {
public:
    QStringList journal;
    int level = 0;
    QString rampText = QStringLiteral("25");
    QString delayOnText = QStringLiteral("0");
    QString delayOffText = QStringLiteral("0");
    bool timerEnabled = false;
    int timerInterval = 1000;
    // The next sends fail with this message; empty: they go out.
    QString failSends;

    void send(const QString& address, const QString& command) {
        if (!failSends.isEmpty())
            throw Exception(failSends);
        journal << "send " + command + "_" + address;
    }
    // The sends only, without the address.
    QStringList sent() const {
        QStringList frames;
        for (const QString& line : journal)
            if (line.startsWith("send "))
                frames << line.mid(5).section(u'_', 0, 0);
        return frames;
    }
    QStringList take() { return std::exchange(journal, {}); }

    int LevelPosition() const override { return level; }
    void SetLevelPositionQuietly(int p) override {
        level = qBound(0, p, 254);
        journal << QStringLiteral("level %1").arg(level);
    }
    int RampDuration() const override { return spin(rampText, 25, 255, m_ramp); }
    int DelayOn() const override { return spin(delayOnText, 0, 10, m_on); }
    int DelayOff() const override { return spin(delayOffText, 0, 10, m_off); }
    void SetRampText(const QString& text) override {
        rampText = text;
        journal << "ramp text " + text;
    }
    void SetDelayOnText(const QString& text) override {
        delayOnText = text;
        journal << "on text " + text;
    }
    void SetDelayOffText(const QString& text) override {
        delayOffText = text;
        journal << "off text " + text;
    }
    void SetTimerEnabled(bool enabled) override {
        timerEnabled = enabled;
        journal << (enabled ? "timer on" : "timer off");
    }
    void SetTimerInterval(int ms) override {
        timerInterval = ms;
        journal << QStringLiteral("interval %1").arg(ms);
    }

private:
    static int spin(const QString& text, int min, int max, int& last) {
        bool ok = false;
        const int value = text.toInt(&ok);
        if (ok && value >= min && value <= max)
            last = value;
        return last;
    }
    mutable int m_ramp = 25;
    mutable int m_on = 0;
    mutable int m_off = 0;
};

// The page and the controller on it, sending to address "3" unless told otherwise.
struct Lighting {
    FakeLightingPage page;
    QString address = QStringLiteral("3");
    LightingController controller{page,
                                  [this](const QString& a, const QString& c) { page.send(a, c); },
                                  [this] { return address; }};

    void ticks(int n) {
        for (int i = 0; i < n; ++i)
            controller.Tick();
    }
    // The state of a controller at rest after a run.
    void verifyAtRest() const {
        QCOMPARE(controller.TimerMode, tmIdle);
        QCOMPARE(controller.RampStep, 0u);
        QVERIFY(!page.timerEnabled);
        QCOMPARE(page.timerInterval, 1000);
        QCOMPARE(page.rampText, "25");
    }
};

// The end of every run, in its order.
const QStringList kEndOfRun{"timer off", "interval 1000", "ramp text 25"};

} // namespace

class TestLightingController : public QObject {
    Q_OBJECT
private slots:
    void levelFrames_data();
    void levelFrames();
    void rampStartAndCourse();
    void rampIntervals_data();
    void rampIntervals();
    void rampFromALevelAlreadyReached();
    void delayedSwitch_data();
    void delayedSwitch();
    void startReplacesARun_data();
    void startReplacesARun();
    void failedSend_data();
    void failedSend();
    void stop_data();
    void stop();
    void temperatureGoesToTheAddressOfTheMoment();
};

void TestLightingController::levelFrames_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("frame");
    QTest::newRow("off") << 0 << "send Dac000_3";
    QTest::newRow("one digit") << 7 << "send Dac007_3";
    QTest::newRow("two digits") << 99 << "send Dac099_3";
    QTest::newRow("full") << 254 << "send Dac254_3";
}

// The level frame reads the bar and touches nothing else.
void TestLightingController::levelFrames() {
    QFETCH(int, level);
    QFETCH(QString, frame);
    Lighting l;
    l.page.level = level;
    l.controller.SendDacLevel();
    QCOMPARE(l.page.take(), QStringList{frame});
    QCOMPARE(l.controller.TimerMode, tmIdle);
}

// "Dac000" first, then the interval, then the timer; each tick moves the bar before it shows the
// step; 256 ticks in all, the last two send nothing.
void TestLightingController::rampStartAndCourse() {
    Lighting l;
    l.controller.StartRamp();
    QCOMPARE(l.page.take(), (QStringList{"send Dac000_3", "interval 98", "timer on"}));
    QCOMPARE(l.controller.TimerMode, tmRamp);
    QCOMPARE(l.controller.TimerCount, 255u);

    l.controller.Tick();
    QCOMPARE(l.page.take(), (QStringList{"level 1", "send Dac001_3", "ramp text 1"}));
    l.ticks(253);
    const QStringList course = l.page.take();
    QCOMPARE(course.size(), 253 * 3);
    for (int step = 2; step <= 254; ++step) {
        const QString n = QString::number(step);
        const QStringList tick{"level " + n, "send Dac" + n.rightJustified(3, u'0') + "_3",
                               "ramp text " + n};
        QCOMPARE(course.mid((step - 2) * 3, 3), tick);
    }
    QCOMPARE(l.controller.TimerCount, 1u);

    // Full level is reached; two more ticks show their step and end the run, sending nothing.
    l.controller.Tick();
    QCOMPARE(l.page.take(), (QStringList{"level 254", "ramp text 255"}));
    QVERIFY(l.page.timerEnabled);
    l.controller.Tick();
    QCOMPARE(l.page.take(), (QStringList{"level 254", "ramp text 256"} + kEndOfRun));
    l.verifyAtRest();
    QCOMPARE(l.page.level, 254);
}

void TestLightingController::rampIntervals_data() {
    QTest::addColumn<QString>("duration");
    QTest::addColumn<int>("interval");
    for (int p : {25, 50, 100, 128, 200, 254, 255})
        QTest::addRow("%d", p) << QString::number(p) << p * 1000 / 255;
    QTest::newRow("below the range: the last good duration") << "24" << 98;
    QTest::newRow("above the range: the last good duration") << "256" << 98;
}

void TestLightingController::rampIntervals() {
    QFETCH(QString, duration);
    QFETCH(int, interval);
    Lighting l;
    l.page.rampText = duration;
    l.controller.StartRamp();
    QCOMPARE(l.page.timerInterval, interval);
    QCOMPARE(LightingController::RampInterval(l.page.RampDuration()), interval);
}

// The bar already at 1: the first step does not move it, so nothing goes out until step 2.
void TestLightingController::rampFromALevelAlreadyReached() {
    Lighting l;
    l.page.level = 1;
    l.controller.StartRamp();
    l.page.take();
    l.controller.Tick();
    QCOMPARE(l.page.take(), (QStringList{"level 1", "ramp text 1"}));
    l.controller.Tick();
    QCOMPARE(l.page.sent(), QStringList{"Dac002"});
}

void TestLightingController::delayedSwitch_data() {
    QTest::addColumn<bool>("switchOn");
    QTest::addColumn<int>("delay");
    QTest::newRow("on after 0") << true << 0;
    QTest::newRow("on after 10") << true << 10;
    QTest::newRow("off after 0") << false << 0;
    QTest::newRow("off after 3") << false << 3;
}

// Nothing at the press and the interval untouched; the edit counts down from the delay to 0 over
// delay + 1 ticks; the last tick sends the switch and ends the run; the bar keeps its level.
void TestLightingController::delayedSwitch() {
    QFETCH(bool, switchOn);
    QFETCH(int, delay);
    Lighting l;
    l.page.level = 40;
    (switchOn ? l.page.delayOnText : l.page.delayOffText) = QString::number(delay);
    switchOn ? l.controller.SwitchOnAfterDelay() : l.controller.SwitchOffAfterDelay();
    QCOMPARE(l.page.take(), QStringList{"timer on"});
    QCOMPARE(l.controller.TimerMode, switchOn ? tmDelayOn : tmDelayOff);

    const QString text = switchOn ? "on text " : "off text ";
    for (int shown = delay; shown > 0; --shown) {
        l.controller.Tick();
        QCOMPARE(l.page.take(), QStringList{text + QString::number(shown)});
    }
    l.controller.Tick();
    const QStringList last{text + "0", switchOn ? "send Dac254_3" : "send Dac000_3"};
    QCOMPARE(l.page.take(), last + kEndOfRun);
    l.verifyAtRest();
    QCOMPARE(l.page.level, 40);
}

// A start during a run replaces it without the old run's end: its frame never goes out, and the
// interval stays unless the new start is a ramp.
void TestLightingController::startReplacesARun_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("ticks"); // of the first run before the second start
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("interval");     // of the second run
    QTest::addColumn<QStringList>("sent"); // by the second run, start to end
    QTest::newRow("switch-on during a ramp counts at the ramp's interval")
        << "ramp" << 30 << "on" << 98 << QStringList{"Dac254"};
    QTest::newRow("ramp during a switch-off drops the switch")
        << "off" << 1 << "ramp" << 98 << QStringList{"Dac000"};
    QTest::newRow("ramp again takes the step shown as its duration")
        << "ramp" << 30 << "ramp" << 30 * 1000 / 255 << QStringList{"Dac000"};
    QTest::newRow("switch-off during a switch-on sends only the switch-off")
        << "on" << 1 << "off" << 1000 << QStringList{"Dac000"};
}

void TestLightingController::startReplacesARun() {
    QFETCH(QString, first);
    QFETCH(int, ticks);
    QFETCH(QString, second);
    QFETCH(int, interval);
    QFETCH(QStringList, sent);
    Lighting l;
    l.page.delayOnText = "2";
    l.page.delayOffText = "2";
    auto start = [&](const QString& run) {
        if (run == "ramp")
            l.controller.StartRamp();
        else if (run == "on")
            l.controller.SwitchOnAfterDelay();
        else
            l.controller.SwitchOffAfterDelay();
    };
    start(first);
    l.ticks(ticks);
    const int levelBefore = l.page.level;
    l.page.take();

    start(second);
    QCOMPARE(l.page.timerInterval, interval);
    // The second run to its end: a ramp sends its first frame at the start.
    if (second == "ramp") {
        QCOMPARE(l.page.sent(), sent);
    } else {
        l.ticks(3);
        QCOMPARE(l.page.sent(), sent);
        QCOMPARE(l.page.level, levelBefore); // the bar stopped following the ramp
    }
    if (second != "ramp")
        l.verifyAtRest();
}

// A send that fails: at a ramp's start nothing changes and a run in progress goes on; inside a
// tick the run ends as its end would, without the frames that would follow; the failure always
// reaches the caller.
void TestLightingController::failedSend_data() {
    QTest::addColumn<QString>("run");    // in progress when the send fails: "", "ramp", "on"
    QTest::addColumn<QString>("action"); // what fails: "ramp start", "tick", "temperature"
    QTest::addColumn<bool>("endsTheRun");
    QTest::newRow("ramp start at rest") << ""
                                        << "ramp start" << false;
    QTest::newRow("ramp start during a switch-on") << "on"
                                                   << "ramp start" << false;
    QTest::newRow("ramp step") << "ramp"
                               << "tick" << true;
    QTest::newRow("end of a switch-on") << "on"
                                        << "tick" << true;
    QTest::newRow("temperature during a ramp") << "ramp"
                                               << "temperature" << false;
}

void TestLightingController::failedSend() {
    QFETCH(QString, run);
    QFETCH(QString, action);
    QFETCH(bool, endsTheRun);
    Lighting l;
    l.page.delayOnText = "0"; // the switch-on ends on its first tick
    if (run == "ramp")
        l.controller.StartRamp();
    else if (run == "on")
        l.controller.SwitchOnAfterDelay();
    const TTimerMode mode = l.controller.TimerMode;
    const int interval = l.page.timerInterval;
    l.page.take();

    l.page.failSends = QStringLiteral("WriteFile function failed (win error code: 6)");
    try {
        if (action == "ramp start")
            l.controller.StartRamp();
        else if (action == "tick")
            l.controller.Tick();
        else
            l.controller.AskTemperature();
        QFAIL("the failure did not reach the caller");
    } catch (const Exception& e) {
        QCOMPARE(e.Message(), l.page.failSends);
    }
    if (endsTheRun) {
        l.verifyAtRest();
        QCOMPARE(l.page.take().last(kEndOfRun.size()), kEndOfRun);
    } else {
        QCOMPARE(l.page.take(), QStringList{});
        QCOMPARE(l.controller.TimerMode, mode);
        QCOMPARE(l.page.timerInterval, interval);
        QCOMPARE(l.page.timerEnabled, mode != tmIdle);
    }
    // Sends work again: a run that went on carries on.
    l.page.failSends.clear();
    if (!endsTheRun && mode != tmIdle) {
        l.controller.Tick();
        QVERIFY(!l.page.take().isEmpty());
    }
}

void TestLightingController::stop_data() {
    QTest::addColumn<QString>("run");
    QTest::newRow("at rest: the duration shown stays") << "";
    QTest::newRow("during a ramp") << "ramp";
    QTest::newRow("during a switch-off") << "off";
}

// Stop ends a run as its end would, sending nothing; at rest it changes nothing.
void TestLightingController::stop() {
    QFETCH(QString, run);
    Lighting l;
    l.page.rampText = "40";
    l.page.delayOffText = "5";
    if (run == "ramp")
        l.controller.StartRamp();
    else if (run == "off")
        l.controller.SwitchOffAfterDelay();
    l.ticks(run.isEmpty() ? 0 : 2);
    l.page.take();
    l.controller.Stop();
    if (run.isEmpty()) {
        QCOMPARE(l.page.take(), QStringList{});
        QCOMPARE(l.page.rampText, "40");
        return;
    }
    QCOMPARE(l.page.take(), kEndOfRun);
    l.verifyAtRest();
    l.controller.Tick(); // a tick already queued finds nothing to do
    QCOMPARE(l.page.sent(), QStringList{});
}

// The controller's address is read at each send, so that a saved address applies at once.
void TestLightingController::temperatureGoesToTheAddressOfTheMoment() {
    Lighting l;
    l.controller.AskTemperature();
    l.address = "17";
    l.controller.AskTemperature();
    QCOMPARE(l.page.take(), (QStringList{"send GetC_3", "send GetC_17"}));
}

VELORIN_TEST_APPLESS_MAIN(TestLightingController)
#include "tst_lightingcontroller.moc"
