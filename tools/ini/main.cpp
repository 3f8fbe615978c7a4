// Sets keys of one section of an INI file as the panel does, with the panel's own INI layer: the
// section and the keys are found as the panel finds them, every other byte stays, a missing file,
// section or key is added, and a file whose text would not change is not written. The demo uses
// it to point Port= in its test.ini at the simulator.
#include "platform/common/Win1251.h"
#include "platform/files/IniFile.h"

#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

#include <cstdio>
#include <cstring>

namespace {

const char* const kUsage =
    "Usage: velorin-ini FILE SECTION KEY=VALUE...\n"
    "Sets each KEY of SECTION in FILE to VALUE, as velorin-panel writes its settings files\n"
    "(Windows-1251; new lines end in CRLF, or in CR in a file whose lines end so; everything\n"
    "else kept byte for byte). All keys are written at once, or none.\n";

int usageError(const char* what) {
    std::fprintf(stderr, "velorin-ini: %s\n%s", what, kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 4)
        return usageError("a file, a section and at least one KEY=VALUE are needed");
    const QString file = QFile::decodeName(argv[1]);
    const QString section = QString::fromLocal8Bit(argv[2]);
    QList<QPair<QString, QString>> keys;
    for (int i = 3; i < argc; ++i) {
        const QString pair = QString::fromLocal8Bit(argv[i]);
        const qsizetype equals = pair.indexOf(u'=');
        if (equals <= 0)
            return usageError(qPrintable("not KEY=VALUE: " + pair));
        const QString value = pair.mid(equals + 1);
        // Written as it is, or not at all: a character the file's code page lacks would become
        // a question mark.
        if (!Win1251::Holds(value)) {
            std::fprintf(stderr, "velorin-ini: %s: the value cannot be written in Windows-1251\n",
                         argv[i]);
            return 1;
        }
        keys.append({pair.left(equals), value});
    }
    try {
        TIniFile(file).WriteStrings(section, keys);
    } catch (const EIniFileException& e) {
        std::fprintf(stderr, "velorin-ini: %s\n", e.what());
        return 1;
    }
    return 0;
}
