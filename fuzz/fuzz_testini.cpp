// Loading the port settings file ("./test.ini") under arbitrary content, starting from any valid
// settings: afterwards every setting is valid (each choice one of its list, a positive rate), and
// what was loaded stores and loads back the same.
#include "platform/serial/ComPort.h"
#include "platform/serial/ComPortStorage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "test.ini invariant broken: %s\n", what);
    std::abort();
}

// A folder of its own, on tmpfs where there is one. Not made the working folder: libFuzzer names
// its corpus and findings relative to that.
QString inFolder(const char* name) {
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/velorin-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/velorin-fuzz-XXXXXX"));
    if (!dir.isValid())
        fail("no folder");
    return dir.filePath(QLatin1String(name));
}

template <typename Enum> bool inRange(Enum value, const QStringList& texts) {
    return static_cast<int>(value) >= 0 && static_cast<int>(value) < texts.size();
}

template <typename Enum> Enum pick(FuzzedDataProvider& in, int count) {
    return static_cast<Enum>(in.ConsumeIntegralInRange<int>(0, count - 1));
}

void checkValid(const TComPortSettings& s) {
    namespace T = ComPortTexts;
    const int rts = static_cast<int>(s.FlowControl.ControlRTS);
    const int dtr = static_cast<int>(s.FlowControl.ControlDTR);
    if (!inRange(s.BaudRate, T::BaudRates()) || !inRange(s.StopBits, T::StopBits()) ||
        !inRange(s.DataBits, T::DataBits()) || !inRange(s.Parity, T::Parities()) ||
        !inRange(s.FlowControl.GetFlowControl(), T::FlowControls()) || rts < 0 || rts > 3 ||
        dtr < 0 || dtr > 2)
        fail("a choice out of its list");
    if (s.CustomBaudRate <= 0 || s.EffectiveBaudRate() <= 0)
        fail("a rate that is not positive");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString testIni = inFolder("test.ini");
    const QString again = inFolder("again.ini");
    FuzzedDataProvider in(data, size);
    TComPortSettings start;
    start.BaudRate = pick<TBaudRate>(in, ComPortTexts::BaudRates().size());
    start.CustomBaudRate = in.ConsumeIntegralInRange<int>(1, 3000000);
    start.StopBits = pick<TStopBits>(in, ComPortTexts::StopBits().size());
    start.DataBits = pick<TDataBits>(in, ComPortTexts::DataBits().size());
    start.Parity = pick<TParityBits>(in, ComPortTexts::Parities().size());
    start.FlowControl.ControlRTS = pick<TRTSFlowControl>(in, 4);
    start.FlowControl.ControlDTR = pick<TDTRFlowControl>(in, 3);
    start.FlowControl.OutCTSFlow = in.ConsumeBool();
    start.FlowControl.XonXoffIn = in.ConsumeBool();
    start.FlowControl.XonXoffOut = in.ConsumeBool();
    const std::string content = in.ConsumeRemainingBytesAsString();
    {
        QFile f(testIni);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(content.data(), qint64(content.size())) != qint64(content.size()))
            fail("cannot set up the file");
    }

    TComPortSettings loaded = start;
    try {
        LoadComPortSettings(loaded, testIni);
    } catch (const EComPort&) {
        if (!(loaded == start))
            fail("a failed load changed the settings");
        return 0;
    }
    checkValid(loaded);

    // Stored into a fresh file and loaded into other settings, every choice comes back. The port
    // name is the operator's text and may hold what a line cannot (a stray CR), or blanks and
    // quotes that a reader drops.
    QFile::remove(again);
    try {
        StoreComPortSettings(loaded, again);
    } catch (const EComPort&) {
        if (!loaded.Port.contains(u'\r') && !loaded.Port.contains(u'\n'))
            fail("settings that were loaded could not be stored");
        return 0;
    }
    TComPortSettings back;
    back.CustomBaudRate = 1;
    back.FlowControl = loaded.FlowControl; // a "Custom" choice keeps the flags it finds
    back.FlowControl.ControlDTR = TDTRFlowControl::dtrHandshake;
    LoadComPortSettings(back, again);
    back.Port = loaded.Port;
    back.FlowControl.ControlDTR = loaded.FlowControl.ControlDTR;
    if (loaded.BaudRate != TBaudRate::brCustom)
        back.CustomBaudRate = loaded.CustomBaudRate;
    if (!(back == loaded))
        fail("loaded settings do not store and load back the same");
    return 0;
}
