// The receive core in process, without I/O: framing and reply interpretation on a realistic
// stream, the reply checks line by line, and the alarm tone's cost on this machine.
#include "app/PortLine.h"
#include "link/DeviceLink.h"
#include "link/Frames.h"
#include "link/ParseReply.h"
#include "link/RxFraming.h"
#include "platform/common/Win1251.h"
#include "platform/serial/ComPort.h"
#include "platform/system/Tone.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// A display that shows nothing but counts what it was asked, so the work cannot be optimised away
// and the stream can be checked for what it holds.
class CountingDisplay : public DeviceDisplay {
public:
    void ShowReleStatus(const QString& t) override {
        ++shown;
        chars += t.size();
    }
    void ShowSensorStatus(const QString& t) override {
        ++shown;
        chars += t.size();
    }
    void ShowLedTemperature(const QString& t) override {
        ++shown;
        chars += t.size();
    }
    void ShowRelePage() override { ++pages; }
    void ShowSensorPage() override { ++pages; }
    void Beep(int, int) override { ++beeps; }
    long shown = 0, pages = 0, beeps = 0, chars = 0;
};

// One piece of the stream: the frame pending when it arrives (none for unsolicited traffic) and
// the bytes as they come off the line.
struct Segment {
    QString pending;
    QByteArray bytes;
    QString text; // the bytes decoded, for the variant that leaves decoding out
};

// Replies to pending queries, unsolicited state and temperature replies, alarms, line ends with
// "\r\n", and noise without "!" or "\r", in the proportions of a busy line.
std::vector<Segment> makeStream(std::size_t lines) {
    const DeviceTable devices;
    const QString queries[5] = {
        BuildFrame(devices.AdrRele, QStringLiteral("GetC")),
        BuildFrame(devices.AdrLed, QStringLiteral("GetC")),
        BuildFrame(devices.AdrRele, QStringLiteral("GetR")),
        BuildFrame(devices.AdrSensor, QStringLiteral("GetR")),
        BuildFrame(devices.AdrSensor, QStringLiteral("GetC")),
    };
    std::mt19937 rng(7);
    auto reply = [&rng] {
        switch (rng() % 3) {
        case 0:
            return QByteArray("!LEDON");
        case 1:
            return QByteArray("!LEDOFF");
        default:
            return "!TEMP" + QByteArray::number(15 + rng() % 31).rightJustified(3, '0');
        }
    };
    std::vector<Segment> out;
    for (std::size_t i = 0; i < lines; ++i) {
        Segment s;
        const unsigned pick = rng() % 100;
        if (pick < 40) { // answer to the query just sent
            s.pending = queries[rng() % 5];
            s.bytes = reply();
        } else if (pick < 70) { // state or temperature nobody asked for
            s.bytes = reply();
        } else if (pick < 80) {
            s.bytes = "!SENSOR" + QByteArray::number(1 + rng() % 4) + "2";
        } else { // noise, then a reply
            QByteArray noise(1 + static_cast<int>(rng() % 16), Qt::Uninitialized);
            for (char& c : noise) {
                do
                    c = static_cast<char>(rng() & 0xFF);
                while (c == '!' || c == '\r' || (c >= 'A' && c <= 'Z'));
            }
            s.bytes = noise + reply();
        }
        s.bytes += (rng() % 8 == 0) ? "\r\n" : "\r";
        s.text = Win1251::decode(s.bytes);
        out.push_back(std::move(s));
    }
    return out;
}

const std::vector<Segment>& stream() {
    static const std::vector<Segment> s = makeStream(4096);
    return s;
}

std::int64_t streamBytes() {
    std::int64_t n = 0;
    for (const Segment& s : stream())
        n += s.bytes.size();
    return n;
}

void reportDisplay(benchmark::State& state, const CountingDisplay& d) {
    state.counters["shown_per_pass"] =
        benchmark::Counter(double(d.shown), benchmark::Counter::kAvgIterations);
    state.counters["lines_per_pass"] = double(stream().size());
}

// Framing and interpretation, as DeviceLink::Receive gets the decoded characters.
void BM_ReceiveCore(benchmark::State& state) {
    TComPort port;
    TPortLine line(port);
    DeviceTable devices;
    CountingDisplay display;
    DeviceLink link(line, devices);
    for (auto _ : state) {
        for (const Segment& s : stream()) {
            if (!s.pending.isEmpty())
                link.LastCommand = s.pending;
            link.Receive(s.text, display);
        }
    }
    state.SetBytesProcessed(state.iterations() * streamBytes());
    reportDisplay(state, display);
}
BENCHMARK(BM_ReceiveCore);

// The same with the Windows-1251 decoding that every port read does first.
void BM_ReceiveCoreWithDecode(benchmark::State& state) {
    TComPort port;
    TPortLine line(port);
    DeviceTable devices;
    CountingDisplay display;
    DeviceLink link(line, devices);
    for (auto _ : state) {
        for (const Segment& s : stream()) {
            if (!s.pending.isEmpty())
                link.LastCommand = s.pending;
            link.Receive(Win1251::decode(s.bytes), display);
        }
    }
    state.SetBytesProcessed(state.iterations() * streamBytes());
    reportDisplay(state, display);
}
BENCHMARK(BM_ReceiveCoreWithDecode);

// Framing alone, lines handed to nothing.
void BM_FramingOnly(benchmark::State& state) {
    RxFraming framing;
    long lines = 0;
    for (auto _ : state) {
        for (const Segment& s : stream())
            for (const QChar ch : s.text)
                framing.Feed(ch, [&lines](const QString& line) { lines += line.size() > 0; });
    }
    benchmark::DoNotOptimize(lines);
    state.SetBytesProcessed(state.iterations() * streamBytes());
}
BENCHMARK(BM_FramingOnly);

// One line through the reply checks; each check builds its expected frame from the device table.
enum class LineCase { Unsolicited, FirstCheck, LastCheck, Alarm };

void BM_ParseReplyLine(benchmark::State& state) {
    const auto which = static_cast<LineCase>(state.range(0));
    const DeviceTable devices;
    CountingDisplay display;
    QString line = QStringLiteral("TEMP031");
    QString pending;
    switch (which) {
    case LineCase::Unsolicited:
        break;
    case LineCase::FirstCheck:
        pending = BuildFrame(devices.AdrRele, QStringLiteral("GetC"));
        break;
    case LineCase::LastCheck:
        pending = BuildFrame(devices.AdrSensor, QStringLiteral("GetC"));
        break;
    case LineCase::Alarm:
        line = QStringLiteral("SENSOR12");
        break;
    }
    for (auto _ : state) {
        QString lastCommand = pending;
        ParseReply(line, lastCommand, devices, display);
        benchmark::DoNotOptimize(lastCommand);
    }
    state.SetItemsProcessed(state.iterations());
    const bool shownEach = which != LineCase::Unsolicited;
    state.counters["shown_per_line"] =
        benchmark::Counter(double(display.shown), benchmark::Counter::kAvgIterations);
    if (shownEach && display.shown != static_cast<long>(state.iterations()))
        state.SkipWithError("the line was not taken as its reply");
}
BENCHMARK(BM_ParseReplyLine)
    ->ArgName("case")
    ->Arg(int(LineCase::Unsolicited))
    ->Arg(int(LineCase::FirstCheck))
    ->Arg(int(LineCase::LastCheck))
    ->Arg(int(LineCase::Alarm));

// The five reply checks done by building each expected frame and comparing, as they once were,
// for a line with no query pending (every check fails): side by side with case 0 above.
void BM_ReplyChecksByBuilding(benchmark::State& state) {
    const DeviceTable devices;
    const QString lastCommand;
    int matched = 0;
    for (auto _ : state) {
        matched += lastCommand == BuildFrame(devices.AdrRele, QStringLiteral("GetC"));
        matched += lastCommand == BuildFrame(devices.AdrLed, QStringLiteral("GetC"));
        matched += lastCommand == BuildFrame(devices.AdrRele, QStringLiteral("GetR"));
        matched += lastCommand == BuildFrame(devices.AdrSensor, QStringLiteral("GetR"));
        matched += lastCommand == BuildFrame(devices.AdrSensor, QStringLiteral("GetC"));
    }
    benchmark::DoNotOptimize(matched);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReplyChecksByBuilding);

// One expected frame, as each reply check once built it.
void BM_BuildFrame(benchmark::State& state) {
    const QString address = QStringLiteral("2");
    const QString command = QStringLiteral("GetC");
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildFrame(address, command));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildFrame);

// The alarm tone; without a sound device it returns at once.
void BM_AlarmTone(benchmark::State& state) {
    for (auto _ : state)
        PlayTone(1000, 100);
}
BENCHMARK(BM_AlarmTone)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
