// The settings file as the system sees it: a save keeps owner, group, mode, attributes and links,
// refuses what must not be written (for root too), never blocks on what is not a plain file, and
// flushes once.
#include "ChildProcess.h"
#include "FileStatus.h"
#include "ScopedSeam.h"
#include "ScratchFolder.h"
#include "TestMain.h"
#include "platform/common/Win1251.h"
#include "platform/files/IniFile.h"
#include "platform/files/SettingsFile.h"
#include "platform/serial/ComPort.h"
#include "platform/serial/ComPortStorage.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

const QByteArray kOld = QByteArrayLiteral("; kept\r\n[Edits]\r\ntxtSetAdrRele=1\r\n");
const QByteArray kNew = QByteArrayLiteral("; kept\r\n[Edits]\r\ntxtSetAdrRele=2\r\n");

// Every extended attribute that root sees, names with values.
QMap<QByteArray, QByteArray> attributesOf(const QString& path) {
    QMap<QByteArray, QByteArray> all;
    const QByteArray file = QFile::encodeName(path);
    QByteArray names(4096, '\0');
    const ssize_t size = ::llistxattr(file.constData(), names.data(), size_t(names.size()));
    if (size <= 0)
        return all;
    for (const QByteArray& name : names.first(size).split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value(4096, '\0');
        const ssize_t n =
            ::lgetxattr(file.constData(), name.constData(), value.data(), size_t(value.size()));
        all.insert(name, value.first(n > 0 ? n : 0));
    }
    return all;
}

// Writes txtSetAdrRele=2 through the INI layer, as root or in a child as nobody; gives "written"
// or the refusal's message.
QString save(const QString& path, bool asNobody) {
    auto body = [&] {
        try {
            TIniFile(path).WriteString("Edits", "txtSetAdrRele", "2");
            return QStringLiteral("written");
        } catch (const EIniFileException& e) {
            return e.Message();
        }
    };
    return asNobody ? ChildProcess::run(ChildProcess::dropToNobody, body) : body();
}

// Writes txtSetAdrRele=2 by the file's relative name, as the program names it, from inside its
// folder: in a child, which drops root first when asked to.
QString saveFromInside(const ScratchFolder& folder, bool asNobody) {
    return ChildProcess::run(
        [&] {
            return chdir(QFile::encodeName(folder.path()).constData()) == 0 &&
                   (!asNobody || ChildProcess::dropToNobody());
        },
        [&] {
            try {
                TIniFile(folder.relativeName()).WriteString("Edits", "txtSetAdrRele", "2");
                return QStringLiteral("written");
            } catch (const EIniFileException& e) {
                return e.Message();
            }
        });
}

// Saves one key in a child process that is killed between the in-place write and the cut to the
// new length, the moment at which a kill leaves the most behind. True when it died there.
bool saveCutShort(const QString& path, const QString& key, const QString& value) {
    const QString reply = ChildProcess::run(
        [] {
            SettingsFile::SetSyncHook([](int) { return ::raise(SIGKILL); });
            return true;
        },
        [&] {
            TIniFile(path).WriteString("Edits", key, value);
            return QStringLiteral("not killed");
        });
    return reply == QStringLiteral("child failed: status %1").arg(SIGKILL);
}

} // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT
private slots:
    void saveKeepsWhatTheFileCarries_data();
    void saveKeepsWhatTheFileCarries();
    void linksStayLinks();
    void writesThatMayNotHappen_data();
    void writesThatMayNotHappen();
    void notAPlainFileReadsAsAbsent_data();
    void notAPlainFileReadsAsAbsent();
    void unchangedTextWritesNothing();
    void oneFlushPerWrite();
    void inPlaceSaveCutShortLeavesNoPadding_data();
    void inPlaceSaveCutShortLeavesNoPadding();
    void hardLinkPlantedInASharedFolder_data();
    void hardLinkPlantedInASharedFolder();

private:
    int m_syncs = 0;
};

// Each row prepares the file, saves it as root or as nobody, and expects everything but the
// text to be as it was. "replaced" says whether the save may put a new file in its place.
void TestSettingsFile::saveKeepsWhatTheFileCarries_data() {
    QTest::addColumn<uint>("uid");
    QTest::addColumn<uint>("gid");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("extra"); // "", "xattr" or "acl"
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<bool>("replaced");
    const uint nobody = ChildProcess::kNobody;
    QTest::newRow("operator's file saved by root stays the operator's")
        << nobody << nobody << 0640 << "" << false << true;
    QTest::newRow("root's file saved by root") << 0u << 0u << 0600 << "" << false << true;
    QTest::newRow("setgid and group kept") << 0u << nobody << 02664 << "" << false << true;
    QTest::newRow("user attribute kept") << 0u << 0u << 0644 << "xattr" << false << true;
    QTest::newRow("ACL kept") << 0u << 0u << 0640 << "acl" << false << true;
    QTest::newRow("own file saved by nobody, attribute kept")
        << nobody << nobody << 0600 << "xattr" << true << true;
    QTest::newRow("root's group-writable file saved by nobody: in place, stays root's")
        << 0u << nobody << 0664 << "" << true << false;
}

void TestSettingsFile::saveKeepsWhatTheFileCarries() {
    QFETCH(uint, uid);
    QFETCH(uint, gid);
    QFETCH(int, mode);
    QFETCH(QString, extra);
    QFETCH(bool, asNobody);
    QFETCH(bool, replaced);
    ScratchFolder folder;
    QVERIFY(folder.put(kOld));
    const QByteArray file = QFile::encodeName(folder.filePath());
    QVERIFY(ChildProcess::giveToNobody(folder.path())); // the folder is nobody's to write in
    QVERIFY(::chown(file.constData(), uid, gid) == 0);
    QVERIFY(::chmod(file.constData(), mode_t(mode)) == 0);
    if (extra == "xattr")
        QVERIFY2(::setxattr(file.constData(), "user.velorin", "kept", 4, 0) == 0,
                 "the test folder's file system must take user attributes");
    if (extra == "acl")
        QCOMPARE(QProcess::execute("setfacl", {"-m", "u:nobody:rw,g:nogroup:r", file}), 0);
    const struct stat before = entryStat(folder.filePath());
    const auto attributes = attributesOf(folder.filePath());
    if (!extra.isEmpty())
        QVERIFY(!attributes.isEmpty());

    QCOMPARE(save(folder.filePath(), asNobody), "written");

    QCOMPARE(folder.bytes(), kNew);
    const struct stat after = entryStat(folder.filePath());
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(QString::number(after.st_mode, 8), QString::number(before.st_mode, 8));
    QCOMPARE(attributesOf(folder.filePath()), attributes);
    QCOMPARE(after.st_ino != before.st_ino, replaced);
    QCOMPARE(folder.entries(), QStringList{"options.ini"});
}

// A hard-linked file is written in place, so that both names see the new text; a symbolic link
// stays a link, and the file it names takes the text.
void TestSettingsFile::linksStayLinks() {
    ScratchFolder folder;
    const QString target = folder.path("real.ini");
    QVERIFY(folder.write("real.ini", kOld));
    const QString hardLink = folder.path() + "/hard.ini";
    QVERIFY(::link(QFile::encodeName(target).constData(),
                   QFile::encodeName(hardLink).constData()) == 0);
    QVERIFY(QFile::link("real.ini", folder.filePath()));

    QCOMPARE(save(hardLink, false), "written");
    QCOMPARE(ScratchFolder::readFile(target), kNew);
    QCOMPARE(entryStat(target).st_nlink, nlink_t(2));

    try {
        TIniFile(folder.filePath()).WriteString("Edits", "txtSetAdrRele", "3");
    } catch (const EIniFileException& e) {
        QFAIL(qPrintable(e.Message()));
    }
    QVERIFY(S_ISLNK(entryStat(folder.filePath()).st_mode));
    QCOMPARE(QFile::symLinkTarget(folder.filePath()), target);
    const QByteArray three = QByteArray(kNew).replace("=2", "=3");
    QCOMPARE(ScratchFolder::readFile(target), three);
    QCOMPARE(ScratchFolder::readFile(hardLink), three);

    // Shorter and longer texts in place: cut to the new length exactly, nothing of the old left.
    TIniFile(hardLink).WriteStrings("Edits", {{"txtSetAdrRele", ""}, {"extra", "x"}});
    const QByteArray shorter = "; kept\r\n[Edits]\r\ntxtSetAdrRele=\r\nextra=x\r\n";
    QCOMPARE(ScratchFolder::readFile(target), shorter);
    TIniFile(hardLink).WriteStrings("Edits", {{"extra", ""}});
    QCOMPARE(ScratchFolder::readFile(target), QByteArray(shorter).replace("=x", "="));
    QCOMPARE(entryStat(target).st_nlink, nlink_t(2));
}

// Each row makes options.ini something that must not be written, or (the first two rows) that
// may, and saves it as root or as the unprivileged user. A refusal names the file as the program
// does, then on a second line its full path and why; nothing anywhere changes. The original
// platform saves a writable file in a folder that the user may not write to: no temporary file
// can be made there, so the file is written in place.
void TestSettingsFile::writesThatMayNotHappen_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<QString>("reason"); // empty: written
    QTest::newRow("writable, as a check of the set-up") << "644" << true << "";
    QTest::newRow("read-only folder, writable file: written in place")
        << "read-only folder, file" << true << "";
    QTest::newRow("mode 444, root") << "444" << false << "the file is read-only";
    QTest::newRow("mode 444, nobody") << "444" << true << "the file is read-only";
    QTest::newRow("file that cannot be read, nobody") << "200" << true << "Permission denied";
    QTest::newRow("chattr +i, root") << "immutable" << false << "Operation not permitted";
    QTest::newRow("no file, read-only folder, nobody")
        << "read-only folder" << true << "cannot create a file in the folder: Permission denied";
    QTest::newRow("FIFO") << "fifo" << false << "not a regular file";
    QTest::newRow("folder") << "folder" << false << "not a regular file";
    QTest::newRow("own link to /dev/zero") << "link to device" << false << "not a regular file";
    QTest::newRow("another user's link, root")
        << "foreign link" << false
        << QString("a symbolic link of another user (uid %1) is not followed")
               .arg(ChildProcess::kNobody);
}

void TestSettingsFile::writesThatMayNotHappen() {
    QFETCH(QString, kind);
    QFETCH(bool, asNobody);
    QFETCH(QString, reason);
    ScratchFolder folder;
    const QString path = folder.filePath();
    const QByteArray file = QFile::encodeName(path);
    const QString victim = folder.path() + "/victim";
    QVERIFY(folder.write("victim", kOld));
    auto thaw = qScopeGuard([&] {
        if (kind == "immutable")
            QProcess::execute("chattr", {"-i", path});
    });
    const bool plainFile =
        QStringList{"644", "444", "200", "immutable", "read-only folder, file"}.contains(kind);
    if (plainFile) {
        QVERIFY(folder.put(kOld));
        const mode_t fileMode = kind == "444" ? 0444 : kind == "200" ? 0200 : 0644;
        QVERIFY(folder.giveToNobody(kind == "read-only folder, file" ? 0555 : 0755, fileMode));
        if (kind == "immutable" && QProcess::execute("chattr", {"+i", path}) != 0)
            QSKIP("the test folder's file system has no immutable flag");
    } else if (kind == "read-only folder") {
        QVERIFY(folder.giveToNobody(0555, 0644));
    } else if (kind == "fifo") {
        QVERIFY(::mkfifo(file.constData(), 0666) == 0);
    } else if (kind == "folder") {
        QVERIFY(QDir(folder.path()).mkdir("options.ini"));
    } else if (kind == "link to device") {
        QVERIFY(QFile::link("/dev/zero", path));
    } else if (kind == "foreign link") {
        // Planted by another user in a folder they may write: it must not lead root's save.
        QVERIFY(::symlink("victim", file.constData()) == 0);
        QVERIFY(::lchown(file.constData(), ChildProcess::kNobody, ChildProcess::kNobody) == 0);
    }
    const struct stat before = entryStat(path);

    const QString result = saveFromInside(folder, asNobody);

    QCOMPARE(ScratchFolder::readFile(victim), kOld);
    QStringList entries = folder.entries();
    entries.removeAll("victim");
    if (reason.isEmpty()) {
        QCOMPARE(result, "written");
        QCOMPARE(folder.bytes(), kNew);
        QCOMPARE(entries, QStringList{"options.ini"});
        return;
    }
    QCOMPARE(result, "Unable to write to ./options.ini\n" + path + ": " + reason);
    const struct stat after = entryStat(path);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_size, before.st_size);
    if (plainFile)
        QCOMPARE(folder.bytes(), kOld);
    QCOMPARE(entries, kind == "read-only folder" ? QStringList{} : QStringList{"options.ini"});
}

// Read as absent, and quickly: a FIFO with no writer would block an open for good, and
// /dev/zero never ends.
void TestSettingsFile::notAPlainFileReadsAsAbsent_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("own link to /dev/zero") << "link to device";
    QTest::newRow("folder") << "folder";
    QTest::newRow("another user's link to a real file") << "foreign link";
}

void TestSettingsFile::notAPlainFileReadsAsAbsent() {
    QFETCH(QString, kind);
    ScratchFolder folder;
    const QByteArray file = QFile::encodeName(folder.filePath());
    if (kind == "fifo") {
        QVERIFY(::mkfifo(file.constData(), 0666) == 0);
    } else if (kind == "link to device") {
        QVERIFY(QFile::link("/dev/zero", folder.filePath()));
    } else if (kind == "folder") {
        QVERIFY(QDir(folder.path()).mkdir("options.ini"));
    } else {
        QFile real(folder.path() + "/real.ini");
        QVERIFY(real.open(QIODevice::WriteOnly) && real.write(kNew) == kNew.size());
        real.close();
        QVERIFY(::symlink("real.ini", file.constData()) == 0);
        QVERIFY(::lchown(file.constData(), ChildProcess::kNobody, ChildProcess::kNobody) == 0);
    }
    QCOMPARE(TIniFile(folder.filePath()).ReadString("Edits", "txtSetAdrRele", "DEF"), "DEF");
    QVERIFY(!SettingsFile::ReadAll(folder.filePath()).has_value());
}

// "./test.ini" is stored at every start; when nothing changed, the file is not touched at all.
void TestSettingsFile::unchangedTextWritesNothing() {
    ScratchFolder folder;
    QVERIFY(folder.put(kNew));
    const QByteArray file = QFile::encodeName(folder.filePath());
    const timespec past{1000000000, 0};
    const timespec times[2] = {past, past};
    QVERIFY(::utimensat(AT_FDCWD, file.constData(), times, 0) == 0);
    const struct stat before = entryStat(folder.filePath());
    m_syncs = 0;
    const ScopedSeam<SettingsFile::SetSyncHook> flushes([this](int fd) {
        ++m_syncs;
        return ::fdatasync(fd);
    });

    QCOMPARE(save(folder.filePath(), false), "written");

    const struct stat after = entryStat(folder.filePath());
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QCOMPARE(m_syncs, 0);
}

// Several keys, one replacement and one flush; and the flush is of the new file, before it
// takes the old one's place.
void TestSettingsFile::oneFlushPerWrite() {
    ScratchFolder folder;
    QVERIFY(folder.put(kOld));
    m_syncs = 0;
    QByteArray flushed;
    const ScopedSeam<SettingsFile::SetSyncHook> flushes([&](int fd) {
        ++m_syncs;
        flushed = ScratchFolder::readFile(QStringLiteral("/proc/self/fd/%1").arg(fd));
        return ::fdatasync(fd);
    });
    TIniFile(folder.filePath())
        .WriteStrings("Edits", {{"txtSetAdrRele", "2"}, {"a", "1"}, {"b", "2"}, {"c", "3"}});
    QCOMPARE(m_syncs, 1);
    QCOMPARE(flushed, folder.bytes());
    QVERIFY(flushed.endsWith("txtSetAdrRele=2\r\na=1\r\nb=2\r\nc=3\r\n"));
}

// A hard-linked file is saved in place; a save killed after its write and before its cut leaves
// the new text padded with blanks to the old length. The next successful save must leave exactly
// its own text: the blanks are no text to keep, or the file grows with every kill.
void TestSettingsFile::inPlaceSaveCutShortLeavesNoPadding_data() {
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<int>("rounds"); // each: a save of `full`, then a save of `cut` killed
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("cut");
    QTest::addColumn<QString>("last");     // saved after the last kill
    QTest::addColumn<QByteArray>("after"); // the file's bytes then

    // The text of options.ini with the relay's name given, in Windows-1251.
    auto with = [](const QString& name) {
        return Win1251::encode("[Edits]\r\ntxtSetNameRele=" + name + "\r\ntxtSetAdrRele=1\r\n");
    };
    const QString full = QStringLiteral("Реле цеха номер один, у ворот");
    const QString longer = full + QStringLiteral(", второе");
    QTest::newRow("cut short, then the same text saved") << with("Реле") << 1 << full << "A"
                                                         << "A" << with("A");
    QTest::newRow("cut short, then a longer text")
        << with("Реле") << 1 << full << "A" << longer << with(longer);
    QTest::newRow("cut short, then a shorter text") << with("Реле") << 1 << full << "AB"
                                                    << "" << with("");
    QTest::newRow("cut short a hundred times, long and short in turn")
        << with("Реле") << 100 << full << "A"
        << "B" << with("B");
    const QString open = QStringLiteral("[Edits]\r\ntxtSetNameRele=%1\r\ntxtSetAdrRele=1");
    QTest::newRow("last line without a line end, cut short three times")
        << Win1251::encode(open.arg("Реле")) << 3 << full << "A"
        << "Свет" << Win1251::encode(open.arg("Свет"));
}

void TestSettingsFile::inPlaceSaveCutShortLeavesNoPadding() {
    QFETCH(QByteArray, start);
    QFETCH(int, rounds);
    QFETCH(QString, full);
    QFETCH(QString, cut);
    QFETCH(QString, last);
    QFETCH(QByteArray, after);
    ScratchFolder folder;
    QVERIFY(folder.put(start));
    const QString path = folder.filePath();
    QVERIFY(::link(QFile::encodeName(path).constData(),
                   QFile::encodeName(folder.path() + "/backup.ini").constData()) == 0);
    const QString key = "txtSetNameRele";
    qsizetype largest = start.size();
    for (int round = 0; round < rounds; ++round) {
        TIniFile(path).WriteString("Edits", key, full);
        const qsizetype before = folder.bytes().size();
        largest = std::max(largest, before);
        QVERIFY2(saveCutShort(path, key, cut), "the save was not cut short");
        if (round == 0) {
            // What the kill left: the new text, then blanks to the old length.
            const QByteArray left = folder.bytes();
            QCOMPARE(left.size(), before);
            QVERIFY(left.endsWith(' '));
            QCOMPARE(TIniFile(path).ReadString("Edits", key, "?"), cut);
        }
        QVERIFY2(folder.bytes().size() <= largest,
                 qPrintable(QString("round %1: %2 bytes").arg(round).arg(folder.bytes().size())));
    }
    TIniFile(path).WriteString("Edits", key, last);
    QCOMPARE(folder.bytes(), after);
    QCOMPARE(entryStat(path).st_size, off_t(after.size()));
    QCOMPARE(entryStat(path).st_nlink, nlink_t(2)); // still written in place
}

// Where the system lets anyone link to anyone's file, another user who may write in the folder
// can plant options.ini as a second name of a file the saver never meant to write, root's own
// files included. Such a file is refused, whoever owns it, with the reason on a second line; a
// file with several names in a folder only its user writes is saved through all of them.
void TestSettingsFile::hardLinkPlantedInASharedFolder_data() {
    QTest::addColumn<QString>("file");       // "options.ini" or "test.ini"
    QTest::addColumn<int>("folderMode");     // of the folder holding the planted name
    QTest::addColumn<bool>("folderNobodys"); // the folder belongs to the other user
    QTest::addColumn<uint>("victimOwner");   // the file the name leads to
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<bool>("refused");
    const uint nobody = ChildProcess::kNobody;
    QTest::newRow("another user's file, sticky folder open to all, root saves")
        << "options.ini" << 01777 << false << nobody << false << true;
    QTest::newRow("root's own file, sticky folder open to all, root saves")
        << "options.ini" << 01777 << false << 0u << false << true;
    QTest::newRow("test.ini: root's own file, sticky folder open to all, root saves")
        << "test.ini" << 01777 << false << 0u << false << true;
    QTest::newRow("the user's own file, sticky folder open to all, the user saves")
        << "options.ini" << 01777 << false << nobody << true << true;
    QTest::newRow("root's file, another user's folder, root saves")
        << "options.ini" << 0755 << true << 0u << false << true;
    QTest::newRow("folder only root writes: saved through both names")
        << "options.ini" << 0755 << false << nobody << false << false;
}

void TestSettingsFile::hardLinkPlantedInASharedFolder() {
    QFETCH(QString, file);
    QFETCH(int, folderMode);
    QFETCH(bool, folderNobodys);
    QFETCH(uint, victimOwner);
    QFETCH(bool, asNobody);
    QFETCH(bool, refused);
    ScratchFolder top;
    QVERIFY(::chmod(QFile::encodeName(top.path()).constData(), 0755) == 0);
    const QString victim = top.path("victim");
    const QByteArray victimText = "secret=1\n";
    QVERIFY(top.write("victim", victimText));
    QVERIFY(::chown(QFile::encodeName(victim).constData(), victimOwner, victimOwner) == 0);
    QVERIFY(::chmod(QFile::encodeName(victim).constData(), 0600) == 0);
    const QString shared = top.path() + "/shared";
    QVERIFY(QDir(top.path()).mkdir("shared"));
    if (folderNobodys)
        QVERIFY(ChildProcess::giveToNobody(shared));
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), mode_t(folderMode)) == 0);
    const QString path = shared + "/" + file;
    QVERIFY(::link(QFile::encodeName(victim).constData(), QFile::encodeName(path).constData()) ==
            0);

    auto body = [&] {
        try {
            if (file == "test.ini") {
                StoreComPortSettings(TComPortSettings{}, path);
            } else {
                TIniFile(path).WriteString("Edits", "txtSetAdrRele", "2");
            }
            return QStringLiteral("written");
        } catch (const Exception& e) {
            return e.Message();
        }
    };
    const QString result = asNobody ? ChildProcess::run(ChildProcess::dropToNobody, body) : body();

    if (!refused) {
        QCOMPARE(result, "written");
        QVERIFY(ScratchFolder::readFile(victim).contains("txtSetAdrRele=2"));
        QCOMPARE(entryStat(victim).st_nlink, nlink_t(2));
        return;
    }
    const QString reason =
        "the file has 2 names (hard links) and other users may write to its folder, so it is "
        "not written through";
    const QString first = file == "test.ini" ? QStringLiteral("Failed to store settings")
                                             : QStringLiteral("Unable to write to %1").arg(path);
    QCOMPARE(result, first + "\n" + path + ": " + reason);
    QCOMPARE(ScratchFolder::readFile(victim), victimText);
    QCOMPARE(entryStat(victim).st_nlink, nlink_t(2));
}

VELORIN_TEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
