// The real main window in process (offscreen) on a real pseudo-terminal: reply and send latency,
// ramp and delay timing taken on the master by its own thread, and the simulator's flood.
// Prints one JSON object with the raw samples; scripts/bench.sh turns them into figures.
//
//   bench_live io    --count N
//   bench_live ramp  --runs N
//   bench_live delay --runs N
//   bench_live flood --seconds S --devsim PATH [--alarm-every SECONDS] [--clicks on|off]
//                    [--flood-alarms on|off]
//   bench_live window --runs N
#include "Bytes.h"
#include "CpuTime.h"
#include "MasterTap.h"
#include "PtyPair.h"

#include "app/ModuleState.h"
#include "app/PanelAssembly.h"
#include "app/Unit1.h"
#include "platform/serial/ComPort.h"
#include "platform/system/Tone.h"
#include "platform/widgets/ErrorBox.h"
#include "platform/widgets/UpDown.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <random>
#include <sstream>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

double ms(std::int64_t ns) {
    return double(ns) / 1e6;
}

QJsonArray toJson(const std::vector<double>& v) {
    QJsonArray a;
    for (double x : v)
        a.append(x);
    return a;
}

// Runs the event loop for a while, so that queued work (painting, port notifications) goes on.
void spin(int msecs) {
    QEventLoop loop;
    QTimer::singleShot(msecs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until done() holds, looking every pollMs; false when the time is up.
template <typename F> bool spinUntil(F done, int timeoutMs, int pollMs = 1) {
    const std::int64_t end = nowNs() + std::int64_t(timeoutMs) * 1'000'000;
    while (!done()) {
        if (nowNs() > end)
            return false;
        spin(pollMs);
    }
    return true;
}

long rssKb(pid_t pid = 0) {
    std::ifstream in(pid ? "/proc/" + std::to_string(pid) + "/status" : "/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            in >> kb;
            return kb;
        }
        in.ignore(1 << 16, '\n');
    }
    return -1;
}

double cpuSecondsOf(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The window as the program builds it, with its port on the given device and error boxes
// recorded instead of shown.
struct Window {
    ModuleState state;
    PanelAssembly panel{state};
    std::unique_ptr<TForm1> form;
    QStringList errors;
    std::int64_t createdNs = nowNs();
    double firstErrorS = -1; // seconds after the window was made

    explicit Window(const QString& port) {
        ErrorBox::SetPresenter([this](const QString& title, const QString& text) {
            if (errors.isEmpty())
                firstErrorS = ms(nowNs() - createdNs) / 1000.0;
            errors << title + "|" + text;
        });
        form = std::make_unique<TForm1>(panel);
        TComPortSettings s;
        s.Port = port;
        panel.Session.SetSettings(s);
        panel.Session.Open();
        form->show();
        form->PageControl1->setCurrentWidget(form->TabSheet1);
        spin(50);
    }
    ~Window() {
        form.reset();
        ErrorBox::SetPresenter({});
    }
};

// A click on the relay temperature button and the frame on the master; then the reply written
// on the master, its last byte alone, and the label set.
QJsonObject runIo(int count) {
    PtyPair pty;
    if (!pty.isValid())
        return {{"error", "no pseudo-terminal"}};
    Window w(pty.slavePath());
    MasterTap tap(pty.masterFd());

    // Connected after the window's own handler, so it runs once the label has been set.
    std::int64_t labelSetNs = 0;
    QString expected;
    QEventLoop* waiting = nullptr;
    QObject::connect(w.form->ComPort, &TComPort::RxChar, w.form.get(), [&](int) {
        if (!labelSetNs && w.form->lblDispRele->text() == expected) {
            labelSetNs = nowNs();
            if (waiting)
                waiting->quit();
        }
    });

    // The floor for the send: the same frame written straight to a second pseudo-terminal from
    // this thread and read by a tap thread alike, so the machine's own wake-up delays show.
    PtyPair rawPty;
    const int rawSlave = ::open(rawPty.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    MasterTap rawTap(rawPty.masterFd());

    std::vector<double> send, rawSend, reply;
    int badFrames = 0, unanswered = 0;
    std::mt19937 rng(11);
    for (int i = 0; i < count; ++i) {
        if (rawSlave >= 0) {
            rawTap.clear();
            const std::int64_t rawNs = nowNs();
            if (::write(rawSlave, "!GetC_1\r", 8) == 8 && rawTap.waitFrames(1, 1000))
                rawSend.push_back(ms(rawTap.frames()[0].ns - rawNs));
        }
        tap.clear();
        const std::int64_t clickNs = nowNs();
        w.form->btnGetTempR->click();
        if (!tap.waitFrames(1, 1000) || tap.frames()[0].bytes != "!GetC_1\r") {
            ++badFrames;
            continue;
        }
        send.push_back(ms(tap.frames()[0].ns - clickNs));

        const int temperature = 10 + i % 90;
        const QByteArray digits = QByteArray::number(temperature).rightJustified(3, '0');
        expected = QStringLiteral("Тепература платы реле: ") + QString::fromLatin1(digits) + "C";
        labelSetNs = 0;
        // All but the last byte first, taken in by the window, then the line end alone.
        const QByteArray head = "!TEMP" + digits;
        if (::write(pty.masterFd(), head.constData(), size_t(head.size())) != head.size()) {
            ++unanswered;
            continue;
        }
        spin(2);
        if (::write(pty.masterFd(), "\r", 1) != 1) {
            ++unanswered;
            continue;
        }
        const std::int64_t lastByteNs = nowNs();
        {
            // Blocked in the event loop as the program is, woken only by the port.
            QEventLoop loop;
            waiting = &loop;
            QTimer::singleShot(1000, &loop, &QEventLoop::quit);
            if (!labelSetNs)
                loop.exec();
            waiting = nullptr;
        }
        if (!labelSetNs) {
            ++unanswered;
            continue;
        }
        reply.push_back(ms(labelSetNs - lastByteNs));
        spin(1 + int(rng() % 3)); // painting and idle time between replies
    }
    if (rawSlave >= 0)
        ::close(rawSlave);
    return {{"send_ms", toJson(send)},
            {"raw_send_ms", toJson(rawSend)},
            {"reply_ms", toJson(reply)},
            {"count", count},
            {"bad_frames", badFrames},
            {"unanswered", unanswered},
            {"errors", QJsonArray::fromStringList(w.errors)}};
}

// The ramp with duration 25: every level frame stamped on the master; and the end of the run
// (the 256th tick, which sends nothing) seen in the window.
QJsonObject runRamp(int runs) {
    PtyPair pty;
    if (!pty.isValid())
        return {{"error", "no pseudo-terminal"}};
    Window w(pty.slavePath());
    MasterTap tap(pty.masterFd());
    w.form->PageControl1->setCurrentWidget(w.form->TabSheet3);
    std::int64_t lastTickNs = 0;
    QObject::connect(w.form->Edit3, &QLineEdit::textChanged, w.form.get(), [&](const QString& t) {
        if (t == QLatin1String("256"))
            lastTickNs = nowNs();
    });
    QJsonArray out;
    for (int r = 0; r < runs; ++r) {
        w.form->UpDown1->SetPosition(25);
        tap.clear();
        lastTickNs = 0;
        const std::int64_t pressNs = nowNs();
        w.form->Button9->click();
        const int interval = LightingController::RampInterval(25);
        spinUntil([&] { return w.form->Lighting.TimerMode == tmIdle; }, 256 * interval + 5000, 100);
        tap.waitFrames(255, 1000);
        std::vector<double> at; // ms after the first frame
        QJsonArray bad;
        const auto frames = tap.frames();
        for (std::size_t k = 0; k < frames.size(); ++k) {
            const QByteArray want = "!Dac" + QByteArray::number(k).rightJustified(3, '0') + "_3\r";
            if (frames[k].bytes != want)
                bad.append(QString::fromLatin1(frames[k].bytes));
            at.push_back(ms(frames[k].ns - frames[0].ns));
        }
        out.append(QJsonObject{
            {"interval_ms", interval},
            {"frame_ms", toJson(at)},
            {"first_frame_after_press_ms", frames.empty() ? -1.0 : ms(frames[0].ns - pressNs)},
            {"end_ms", lastTickNs && !frames.empty() ? ms(lastTickNs - frames[0].ns) : -1.0},
            {"unexpected_frames", bad}});
        spin(300);
    }
    return {{"runs", out}, {"errors", QJsonArray::fromStringList(w.errors)}};
}

// Delayed switch-on of 10: from the press to the full-level frame on the master.
QJsonObject runDelay(int runs) {
    PtyPair pty;
    if (!pty.isValid())
        return {{"error", "no pseudo-terminal"}};
    Window w(pty.slavePath());
    MasterTap tap(pty.masterFd());
    w.form->PageControl1->setCurrentWidget(w.form->TabSheet3);
    std::vector<double> delays;
    int missing = 0;
    for (int r = 0; r < runs; ++r) {
        w.form->UpDown2->SetPosition(10);
        tap.clear();
        const std::int64_t pressNs = nowNs();
        w.form->Button5->click();
        spinUntil([&] { return w.form->Lighting.TimerMode == tmIdle; }, 14000, 100);
        tap.waitFrames(1, 1000);
        const auto frames = tap.frames();
        if (frames.size() != 1 || frames[0].bytes != "!Dac254_3\r") {
            ++missing;
            continue;
        }
        delays.push_back(ms(frames[0].ns - pressNs));
        spin(200);
    }
    return {{"delay_ms", toJson(delays)},
            {"missing", missing},
            {"errors", QJsonArray::fromStringList(w.errors)}};
}

// The simulator's flood on the window for a while: clicks posted from another thread as the
// event loop would get them, a relay temperature query every tenth click, memory and CPU, and the
// CPU of the thread that plays the alarm tones. With floodAlarms the flood itself carries alarm
// lines, as fast as the pseudo-terminal takes them.
QJsonObject runFlood(double seconds, const QString& devsim, const QString& alarmEvery, bool clicks,
                     bool floodAlarms) {
    QProcess sim;
    QStringList args{"--flood", "100000000", "--quiet", "--seed", "7"};
    if (!floodAlarms)
        args << "--flood-no-alarms";
    if (!alarmEvery.isEmpty())
        args << "--alarm-every" << alarmEvery;
    sim.start(devsim, args);
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000))
        return {{"error", "simulator did not start"}};
    const QByteArray first = sim.readLine().trimmed();
    if (!first.startsWith("PTY "))
        return {{"error", "simulator said: " + QString::fromLatin1(first)}};

    Window w(QString::fromLocal8Bit(first.mid(4)));
    TForm1& form = *w.form;
    // The tone thread's own CPU clock, taken at its first tone. Shared with the player, which
    // may still be playing when this function returns.
    struct ToneCount {
        std::atomic<long> tones{0};
        std::atomic<clockid_t> clock{0};
        std::atomic<bool> clockSet{false};
    };
    const auto toneCount = std::make_shared<ToneCount>();
    form.Tones.SetPlayer([toneCount](int frequencyHz, int durationMs) {
        clockid_t clock{};
        if (!toneCount->clockSet && pthread_getcpuclockid(pthread_self(), &clock) == 0) {
            toneCount->clock = clock;
            toneCount->clockSet = true;
        }
        ++toneCount->tones;
        PlayTone(frequencyHz, durationMs);
    });
    auto toneCpuSeconds = [&] {
        timespec t{};
        if (!toneCount->clockSet || clock_gettime(toneCount->clock, &t) != 0)
            return 0.0;
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    const QString answerPrefix = QStringLiteral("Тепература платы реле: ");

    std::int64_t received = 0, notifications = 0;
    long alarmsShown = 0;
    std::vector<double> click, answer;
    int queries = 0, answered = 0;
    std::int64_t queryHandledNs = 0;
    std::atomic<bool> queryOpen{false};
    QString sensorBefore;

    QObject::connect(form.ComPort, &TComPort::RxChar, &form, [&](int count) {
        received += count;
        ++notifications;
        if (queryOpen && form.lblDispRele->text().startsWith(answerPrefix)) {
            answer.push_back(ms(nowNs() - queryHandledNs));
            ++answered;
            queryOpen = false;
        }
        const QString sensor = form.lblDispSensor->text();
        if (sensor != sensorBefore && sensor.startsWith(QStringLiteral("Сработал датчик"))) {
            ++alarmsShown;
            form.lblDispSensor->clear();
        }
        sensorBefore = form.lblDispSensor->text();
    });

    // Memory sampled from its own thread; the first samples are the warm-up.
    std::atomic<bool> stop{false};
    std::vector<std::pair<double, long>> rss;
    std::mutex rssMutex;
    const std::int64_t startNs = nowNs();
    std::thread sampler([&] {
        while (!stop) {
            const long kb = rssKb();
            {
                std::lock_guard lock(rssMutex);
                rss.emplace_back(ms(nowNs() - startNs) / 1000.0, kb);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    });

    // Clicks come from another thread, queued on the event loop like input would be, at random
    // moments 50..150 ms apart; one in ten is a query whose answer must show.
    std::thread clicker([&] {
        std::mt19937 rng(5);
        for (int i = 0; !stop; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50 + rng() % 101));
            if (!clicks)
                continue;
            if (stop)
                break;
            const bool query = i % 10 == 0;
            if (!query && queryOpen)
                continue; // a command now would replace the query before its answer
            const std::int64_t postedNs = nowNs();
            QMetaObject::invokeMethod(
                &form,
                [&, query, postedNs, i] {
                    QPushButton* b =
                        query ? form.btnGetTempR : (i % 2 ? form.btnLedOn : form.btnLedOff);
                    if (query) {
                        if (queryOpen) // the last one never showed an answer
                            queryOpen = false;
                        form.lblDispRele->clear();
                        ++queries;
                    }
                    b->click();
                    const std::int64_t handledNs = nowNs();
                    click.push_back(ms(handledNs - postedNs));
                    if (query) {
                        queryHandledNs = handledNs;
                        queryOpen = true;
                    }
                },
                Qt::QueuedConnection);
        }
    });

    const double cpuStart = ProcessCpuSeconds();
    const double toneCpuStart = toneCpuSeconds();
    const long tonesStart = toneCount->tones;
    const double simCpuStart = cpuSecondsOf(sim.processId());
    const std::int64_t windowStart = nowNs();
    spin(int(seconds * 1000));
    stop = true;
    clicker.join();
    sampler.join();
    spin(300); // the last queued clicks and answers
    const double wall = ms(nowNs() - windowStart) / 1000.0;
    const double cpu = ProcessCpuSeconds() - cpuStart;
    const double toneCpu = toneCpuSeconds() - toneCpuStart;
    const long tonesPlayed = toneCount->tones - tonesStart;
    const double simCpu = cpuSecondsOf(sim.processId()) - simCpuStart;
    if (queryOpen)
        queryOpen = false; // counted as unanswered

    sim.terminate();
    sim.waitForFinished(3000);

    QJsonArray rssJson;
    for (const auto& [t, kb] : rss)
        rssJson.append(QJsonArray{t, double(kb)});
    return {{"seconds", seconds},
            {"wall_s", wall},
            {"alarm_every", alarmEvery},
            {"flood_alarms", floodAlarms},
            {"tone_cpu_s", toneCpu},
            {"tones", double(tonesPlayed)},
            {"bytes", double(received)},
            {"notifications", double(notifications)},
            {"cpu_s", cpu},
            {"sim_cpu_s", simCpu},
            {"click_ms", toJson(click)},
            {"answer_ms", toJson(answer)},
            {"queries", queries},
            {"answered", answered},
            {"alarms_shown", double(alarmsShown)},
            {"rss_kb", rssJson},
            {"first_error_s", w.firstErrorS},
            {"errors", QJsonArray::fromStringList(w.errors.mid(0, 20))},
            {"error_count", int(w.errors.size())}};
}

// A sound device that takes each tone's time, or holdMs, and counts the tones.
struct CountingTone {
    std::shared_ptr<std::atomic<int>> played = std::make_shared<std::atomic<int>>(0);
    int holdMs = 0;
    void operator()(int, int durationMs) const {
        ++*played;
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs ? holdMs : durationMs));
    }
};

// A left click on b as the mouse gives it, through the window's event filters.
void mouseClick(QPushButton* b) {
    const QPointF at = QRectF(b->rect()).center();
    QMouseEvent down(QEvent::MouseButtonPress, at, b->mapToGlobal(at), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(b, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, b->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(b, &up);
}

// What the unit tests only guard against freezes, measured: a burst of a thousand alarms taken
// and a click answered while the tones sound; closing while a 1 s tone plays; the moment a page
// brought forward by a line takes presses again, on the real clock; and the processor time once
// the device is lost, and while the window waits for a lost adapter to come back.
QJsonObject runWindow(int runs) {
    const QString lastAlarm = QStringLiteral("Сработал датчик 3 платы №4");
    std::vector<double> burst, click, close, hold, cpuLost, cpuWaiting;
    QJsonArray tones;
    QStringList errors;
    for (int r = 0; r < runs; ++r) {
        {
            PtyPair pty;
            Window w(pty.slavePath());
            MasterTap tap(pty.masterFd());
            CountingTone tone;
            w.form->Tones.SetPlayer(tone);
            w.form->btnGetTempR->click();
            const std::int64_t sentNs = nowNs();
            if (!pty.write(alarmBurst(1000)) ||
                !spinUntil([&] { return w.form->lblDispSensor->text() == lastAlarm; }, 60000))
                return {{"error", "the alarm burst was not shown"}};
            burst.push_back(ms(nowNs() - sentNs));
            w.form->PageControl1->setCurrentWidget(w.form->TabSheet1);
            tap.clear();
            const std::int64_t clickNs = nowNs();
            w.form->btnReleOn->click();
            if (!tap.waitFrames(1, 5000))
                return {{"error", "the click sent nothing"}};
            click.push_back(ms(tap.frames()[0].ns - clickNs));
            spinUntil([&] { return w.form->Tones.Idle(); }, 10000, 10);
            tones.append(int(*tone.played));
            errors += w.errors;
        }
        {
            PtyPair pty;
            auto w = std::make_unique<Window>(pty.slavePath());
            CountingTone tone;
            tone.holdMs = 1000;
            w->form->Tones.SetPlayer(tone);
            if (!pty.write(alarmBurst(400)) ||
                !spinUntil([&] { return w->form->lblDispSensor->text() == lastAlarm; }, 60000))
                return {{"error", "the alarm burst was not shown"}};
            const std::int64_t closeNs = nowNs();
            w->form->close();
            w.reset();
            close.push_back(ms(nowNs() - closeNs));
        }
        {
            PtyPair pty;
            Window w(pty.slavePath());
            w.form->Tones.SetPlayer({});
            MasterTap tap(pty.masterFd());
            const std::int64_t lineNs = nowNs();
            if (!pty.write("!SENSOR12\r") ||
                !spinUntil(
                    [&] { return w.form->PageControl1->currentWidget() == w.form->TabSheet2; },
                    5000))
                return {{"error", "the alarm did not bring its page forward"}};
            tap.clear();
            const bool sent = spinUntil(
                [&] {
                    mouseClick(w.form->btnLedOn);
                    return !tap.frames().empty();
                },
                10000);
            if (!sent)
                return {{"error", "presses stayed held"}};
            hold.push_back(ms(tap.frames()[0].ns - lineNs));
        }
        {
            // The port by a link, as an adapter's stable name is: the window waits for it. The
            // link goes with the device, as the system removes a stable name when the adapter is
            // unplugged, so that a terminal of another program under the same number is not
            // taken for the adapter come back.
            PtyPair pty;
            QTemporaryDir folder;
            const QString link = folder.filePath("adapter");
            QFile::link(pty.slavePath(), link);
            Window w(link);
            pty.closeMaster();
            QFile::remove(link);
            if (!spinUntil([&] { return !w.errors.isEmpty(); }, 10000))
                return {{"error", "the device loss was not reported"}};
            double before = ProcessCpuSeconds();
            spin(1200);
            cpuLost.push_back((ProcessCpuSeconds() - before) * 1000);
            before = ProcessCpuSeconds();
            spin(10000);
            cpuWaiting.push_back((ProcessCpuSeconds() - before) * 1000);
            errors += w.errors.mid(1);
        }
    }
    return {{"burst_ms", toJson(burst)},
            {"click_during_tones_ms", toJson(click)},
            {"tones_played", tones},
            {"close_ms", toJson(close)},
            {"hold_ms", toJson(hold)},
            {"cpu_after_loss_ms", toJson(cpuLost)},
            {"cpu_waiting_ms", toJson(cpuWaiting)},
            {"errors", QJsonArray::fromStringList(errors)}};
}

} // namespace

int main(int argc, char** argv) {
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const QStringList args = [&] {
        QStringList a;
        for (int i = 1; i < argc; ++i)
            a << QString::fromLocal8Bit(argv[i]);
        return a;
    }();
    auto value = [&](const char* name, const QString& fallback) {
        const int i = int(args.indexOf(QLatin1String(name)));
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };
    const QString mode = args.value(0);
    QJsonObject result;
    if (mode == "io")
        result = runIo(value("--count", "1000").toInt());
    else if (mode == "ramp")
        result = runRamp(value("--runs", "2").toInt());
    else if (mode == "delay")
        result = runDelay(value("--runs", "3").toInt());
    else if (mode == "flood")
        result = runFlood(value("--seconds", "60").toDouble(), value("--devsim", ""),
                          value("--alarm-every", ""), value("--clicks", "on") == "on",
                          value("--flood-alarms", "off") == "on");
    else if (mode == "window")
        result = runWindow(value("--runs", "3").toInt());
    else {
        std::fprintf(stderr, "usage: bench_live io|ramp|delay|flood|window [options]\n");
        return 2;
    }
    result["mode"] = mode;
    std::fputs(QJsonDocument(result).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    return result.contains("error") ? 1 : 0;
}
