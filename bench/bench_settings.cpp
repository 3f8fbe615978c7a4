// A large options.ini: the time and the peak memory of the start-up load (six keys, one read)
// and of a "Сохранить" (six keys, one replacement), through the program's own INI layer.
// Prints one JSON object. Usage: bench_settings [--mb 10] [--runs 5] [--dir FOLDER]
#include "app/DeviceSettings.h"
#include "platform/files/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// A field of /proc/self/status in kB, e.g. "VmHWM".
long statusKb(const char* field) {
    // Reads the whole status file and takes the first line that starts with the field. For
    // "VmRSS:\t  5120 kB", mid() skips the field and one more character, trimming gives "5120 kB",
    // and the first word gives 5120. Returns -1 when the file cannot be opened or the field is
    // absent.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field)) + 1).trimmed().split(' ').front().toLong();
    }
    return -1;
}

// Starts a new peak: from here on VmHWM counts from the current resident size.
bool resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing "5" to clear_refs resets the kernel's peak resident size, so a later VmHWM reflects
    // only what follows. Returns true only when the single byte is written.
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// This is processor time of the whole process across all its threads, in milliseconds, unlike the
// wall time from QElapsedTimer.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The machine's load while measuring: wall times on a shared machine include other work.
QByteArray loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    // Keeps the 1, 5 and 15 minute averages, the first three fields. Gives an empty array when the
    // file cannot be read.
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').mid(0, 3).join(' ') : QByteArray();
}

// The list is taken by value, so the caller's order is kept. With an even count it picks the upper
// middle: [1,2,3,4] gives index 2, so 3. An empty list gives 0.
double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Returns the argument after the flag, or the fallback when the flag is missing or is the last
    // argument.
    auto option = [&](const QString& name, const QString& fallback) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
    };
    const int mb = option("--mb", "10").toInt();
    // toInt() yields 0 for non-numbers, and 0 runs leaves every list empty and every median 0.
    const int runs = option("--runs", "5").toInt();
    // QTemporaryDir fills in the XXXXXX, and it removes the folder with options.ini when main
    // returns.
    QTemporaryDir scratch(option("--dir", QDir::tempPath()) + "/bench_settings-XXXXXX");
    const QString path = scratch.filePath("options.ini");

    // Other programs' keys first, the device section last, so that every read walks the file.
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray chunk = "; written by another program\r\n[Other]\r\n";
        qint64 written = 0;
        // The buffer is flushed once it passes 1 MiB. The loop stops when flushed plus buffered
        // bytes reach mb MiB (10485760 for the default 10), so the file ends slightly above that
        // size.
        for (int i = 0; written + chunk.size() < qint64(mb) * 1024 * 1024; ++i) {
            chunk += "key" + QByteArray::number(i) + "=some value of an unrelated program, " +
                     QByteArray::number(i * 7) + "\r\n";
            if (chunk.size() > 1 << 20) {
                written += file.write(chunk);
                chunk.clear();
            }
        }
        chunk += "[Edits]\r\ntxtSetNameRele=Rele\r\ntxtSetAdrRele=1\r\n";
        file.write(chunk);
    }
    const qint64 fileBytes = QFileInfo(path).size();

    namespace K = DeviceSettingsKeys;
    const QList<QPair<QString, QString>> defaults{{K::NameRele, "A"},   {K::AdrRele, "1"},
                                                  {K::NameSensor, "B"}, {K::AdrSensor, "2"},
                                                  {K::NameLed, "C"},    {K::AdrLed, "3"}};
    TIniFile options(path);
    QList<double> loadMs, saveMs, loadCpu, saveCpu;
    // Each peak is the largest growth over all runs above the resident size measured just before
    // that step, not an absolute figure.
    long loadPeak = 0, savePeak = 0, baseline = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        resetPeak();
        long before = statusKb("VmRSS:");
        baseline = std::max(baseline, before);
        double cpu = cpuMs();
        t.start();
        const QStringList values = options.ReadStrings(K::Section, defaults);
        loadMs.append(double(t.nsecsElapsed()) / 1e6);
        loadCpu.append(cpuMs() - cpu);
        loadPeak = std::max(loadPeak, statusKb("VmHWM:") - before);
        // ReadStrings must give one value per default, in the same order, because values[i] is
        // paired with defaults[i] below.
        if (values.size() != 6)
            return 1;

        QList<QPair<QString, QString>> keys;
        for (qsizetype i = 0; i < defaults.size(); ++i)
            keys.append({defaults[i].first, values[i] + QString::number(run % 2)});
        resetPeak();
        before = statusKb("VmRSS:");
        cpu = cpuMs();
        t.start();
        options.WriteStrings(K::Section, keys);
        saveMs.append(double(t.nsecsElapsed()) / 1e6);
        saveCpu.append(cpuMs() - cpu);
        savePeak = std::max(savePeak, statusKb("VmHWM:") - before);
    }
    QJsonArray load, save;
    for (double v : loadMs)
        load.append(v);
    for (double v : saveMs)
        save.append(v);
    const QJsonObject out{{"file_bytes", double(fileBytes)},
                          {"load_ms", load},
                          {"save_ms", save},
                          {"load_median_ms", median(loadMs)},
                          {"save_median_ms", median(saveMs)},
                          {"load_cpu_median_ms", median(loadCpu)},
                          {"save_cpu_median_ms", median(saveCpu)},
                          {"load_avg", QString::fromLatin1(loadAverage())},
                          {"baseline_rss_kb", double(baseline)},
                          {"load_peak_growth_kb", double(loadPeak)},
                          {"save_peak_growth_kb", double(savePeak)}};
    // One compact line on stdout, so a script can parse the whole output as a single JSON object.
    std::puts(QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return 0;
}
