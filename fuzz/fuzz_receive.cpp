// The receive path under arbitrary input: device addresses, commands sent, and the bytes that come
// back in any chunking go through the line framing and the reply interpreter, as the device link
// drives them. Checks that framing cuts exactly the lines the stream holds, that the line buffer
// stays clean and bounded, and that only the program's own status texts reach the window.
#include "link/DeviceDisplay.h"
#include "link/DeviceTable.h"
#include "link/Frames.h"
#include "link/ParseReply.h"
#include "link/RxFraming.h"
#include "platform/common/Win1251.h"

#include <QList>
#include <QString>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, const QString& detail = {}) {
    std::fprintf(stderr, "receive invariant broken: %s [%s]\n", what, qPrintable(detail));
    std::abort();
}

// "prefix" + at most `most` characters + "suffix".
bool isFamily(const QString& text, const QString& prefix, qsizetype most, const QString& suffix) {
    return text.startsWith(prefix) && text.endsWith(suffix) &&
           text.size() >= prefix.size() + suffix.size() &&
           text.size() - prefix.size() - suffix.size() <= most;
}

bool isAlarm(const QString& text) {
    // "Сработал датчик " + sensor (≤1) + " платы №" + board (≤1)
    const QString head = QStringLiteral("Сработал датчик ");
    const QString middle = QStringLiteral(" платы №");
    if (!text.startsWith(head))
        return false;
    const qsizetype at = text.indexOf(middle, head.size());
    return at >= 0 && at - head.size() <= 1 && text.size() - at - middle.size() <= 1;
}

const QString kC = QStringLiteral("C");

bool isReleText(const QString& text) {
    return isFamily(text, QStringLiteral("Тепература платы реле: "), 3, kC) ||
           text == QStringLiteral("Состояние реле ВКЛЮЧЕНО ") ||
           text == QStringLiteral("Состояние реле ВЫКЛЮЧЕНО ");
}

bool isSensorText(const QString& text) {
    return isAlarm(text) || isFamily(text, QStringLiteral("Тепература платы датчика: "), 3, kC) ||
           text == QStringLiteral("Состояние светодиода ВКЛЮЧЕНО ") ||
           text == QStringLiteral("Состояние светодиода ВЫКЛЮЧЕНО ");
}

// Checks every text as the window would be given it.
class CheckingDisplay : public DeviceDisplay {
public:
    void ShowReleStatus(const QString& text) override {
        if (!isReleText(text))
            fail("relay status text of no family", text);
        ++shown;
    }
    void ShowSensorStatus(const QString& text) override {
        if (!isSensorText(text))
            fail("sensor status text of no family", text);
        ++shown;
    }
    void ShowLedTemperature(const QString& text) override {
        if (!isFamily(text, QString(), 3, kC))
            fail("lighting temperature text of no family", text);
        ++shown;
    }
    void ShowRelePage() override {}
    void ShowSensorPage() override {}
    void Beep(int frequencyHz, int durationMs) override {
        if (frequencyHz != 1000 || durationMs != 100)
            fail("unexpected tone");
    }
    int shown = 0;
};

QString someText(FuzzedDataProvider& in, size_t most) {
    return Win1251::decode(QByteArray::fromStdString(in.ConsumeRandomLengthString(most)));
}

// The lines the whole stream holds, each with the index of the "\r" that ends it: a line starts
// after the last "!" or line end before it (a "\n" right after a "\r" belonging to that line end)
// and is delivered only when it has at most MaxLine characters.
struct ExpectedLine {
    qsizetype end;
    QString text;
};

QList<ExpectedLine> linesOf(const QString& stream) {
    QList<ExpectedLine> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < stream.size(); ++i) {
        if (stream[i] == u'!') {
            start = i + 1;
        } else if (stream[i] == u'\r') {
            const QString text = stream.mid(start, i - start);
            if (text.size() <= RxFraming::MaxLine)
                lines.append({i, text});
            start = i + 1;
            if (start < stream.size() && stream[start] == u'\n')
                ++start;
        }
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    DeviceTable devices;
    devices.AdrRele = someText(in, 3);
    devices.AdrSensor = someText(in, 3);
    devices.AdrLed = someText(in, 3);
    const QString addresses[] = {devices.AdrRele, devices.AdrSensor, devices.AdrLed};
    const QString commands[] = {QStringLiteral("GetR"), QStringLiteral("GetC"),
                                QStringLiteral("SetR1"),
                                DacCommand(in.ConsumeIntegralInRange<int>(0, 254))};

    RxFraming framing;
    CheckingDisplay display;
    QString lastCommand;
    QString stream;
    QList<ExpectedLine> delivered;

    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: // a command goes out: one of the real ones, or anything
            lastCommand = BuildFrame(addresses[in.ConsumeIntegralInRange<int>(0, 2)],
                                     commands[in.ConsumeIntegralInRange<int>(0, 3)]);
            break;
        case 1:
            lastCommand = someText(in, 16);
            break;
        default: { // a chunk arrives
            const QString chunk = someText(in, 64);
            for (const QChar ch : chunk) {
                framing.Feed(ch, [&](const QString& line) {
                    if (line.contains(u'!') || line.contains(u'\r') ||
                        line.size() > RxFraming::MaxLine)
                        fail("line handed over with a frame character or too long", line);
                    delivered.append({stream.size(), line});
                    const int before = display.shown;
                    ParseReply(line, lastCommand, devices, display);
                    if (display.shown != before && !lastCommand.isEmpty())
                        fail("a line taken as a reply left the command pending", lastCommand);
                });
                stream += ch;
                // The buffer only grows at its end, so its last character is the one to check
                // after each; the whole of it is checked once the chunk is in.
                if (!framing.RxLine.isEmpty() && framing.RxLine.back() == u'!')
                    fail("RxLine holds \"!\"");
                if (framing.RxLine.size() > RxFraming::MaxLine)
                    fail("RxLine past the line cap");
            }
            if (framing.RxLine.contains(u'!'))
                fail("RxLine holds \"!\"");
        }
        }
    }

    const QList<ExpectedLine> expected = linesOf(stream);
    if (expected.size() != delivered.size())
        fail(
            "lines delivered differ from the lines in the stream",
            QStringLiteral("%1 expected, %2 delivered").arg(expected.size()).arg(delivered.size()));
    for (qsizetype i = 0; i < expected.size(); ++i) {
        if (expected[i].end != delivered[i].end || expected[i].text != delivered[i].text)
            fail("line delivered differs from the stream's", delivered[i].text);
    }
    return 0;
}
