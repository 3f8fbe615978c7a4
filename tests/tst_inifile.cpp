// The INI file: reading rules, byte-exact writes into existing files, and what it refuses to
// write (files that must not be written are in tst_settingsfile).
#include "Bytes.h"
#include "ChildProcess.h"
#include "FileStatus.h"
#include "ScratchFolder.h"
#include "TestMain.h"
#include "platform/files/IniFile.h"
#include "platform/files/SettingsFile.h"

#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The most memory this process has held at once, in KiB.
long peakKb() {
    // Zero-initialised, so if getrusage fails the function returns 0 rather than an indeterminate
    // value.
    rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss only ever rises, so the difference between two calls shows how far the steps in
    // between pushed the peak above its earlier high-water mark, not how much memory they hold at
    // the end.
    return usage.ru_maxrss;
}

} // namespace

// QtTest runs each private slot as a test; a slot ending in _data fills a table whose rows run the
// slot of the same name without that suffix once each, fetched there by QFETCH with the column
// names.
class TestIniFile : public QObject {
    Q_OBJECT
private slots:
    void reading_data();
    void reading();
    void missingOrUnreadableFileGivesDefault();
    void writing_data();
    void writing();
    void writeThenReadGivesValueBack_data();
    void writeThenReadGivesValueBack();
    void lineBreakIsRefused_data();
    void lineBreakIsRefused();
    void severalKeysInOneWrite();
    void fileSizeLimitKeepsOldFile();
    void fileAboveTheBoundIsNeitherReadNorWritten_data();
    void fileAboveTheBoundIsNeitherReadNorWritten();
};

// Each row reads one key with the default "DEF", so an expected "DEF" means the key was not found,
// while an expected "" means it was found with an empty value.
void TestIniFile::reading_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("present") << bytes("[S]\r\nk=1\r\n") << "S"
                             << "k"
                             << "1";
    QTest::newRow("missing key") << bytes("[S]\r\nj=1\r\n") << "S"
                                 << "k"
                                 << "DEF";
    QTest::newRow("missing section") << bytes("[T]\r\nk=1\r\n") << "S"
                                     << "k"
                                     << "DEF";
    QTest::newRow("empty file") << bytes("") << "S"
                                << "k"
                                << "DEF";
    // A key present with nothing after = must return "", not the default.
    QTest::newRow("empty value is not the default") << bytes("[S]\r\nk=\r\n") << "S"
                                                    << "k"
                                                    << "";
    QTest::newRow("blank value is empty") << bytes("[S]\r\nk=  \t\r\n") << "S"
                                          << "k"
                                          << "";
    // Blanks and tabs are trimmed around the brackets, the section name, the key and the value,
    // but the two blanks inside "v  w" stay.
    QTest::newRow("blanks around names and value")
        << bytes("  [ S ]  \r\n\t k \t=  v  w \t\r\n") << "S"
        << "k"
        << "v  w";
    QTest::newRow("blanks around the names asked for") << bytes("[S]\r\nk=1\r\n") << " S "
                                                       << "\tk"
                                                       << "1";
    // Only a matching pair of quotes enclosing the whole trimmed value is removed; the blanks
    // inside the quotes survive, giving " v ".
    QTest::newRow("double quotes dropped") << bytes("[S]\r\nk=\" v \"\r\n") << "S"
                                           << "k"
                                           << " v ";
    QTest::newRow("single quotes dropped") << bytes("[S]\r\nk= ' v ' \r\n") << "S"
                                           << "k"
                                           << " v ";
    QTest::newRow("empty quotes") << bytes("[S]\r\nk=\"\"\r\n") << "S"
                                  << "k"
                                  << "";
    // A double quote paired with a single quote is no pair, so both stay in the value.
    QTest::newRow("unmatched quotes kept") << bytes("[S]\r\nk=\"v'\r\n") << "S"
                                           << "k"
                                           << "\"v'";
    QTest::newRow("lone quote kept") << bytes("[S]\r\nk=\"\r\n") << "S"
                                     << "k"
                                     << "\"";
    QTest::newRow("quotes inside kept") << bytes("[S]\r\nk=a\"b\"\r\n") << "S"
                                        << "k"
                                        << "a\"b\"";
    // Only the first = separates key from value, and a ; after it is kept as value text, so "a=b
    // ;c" comes back whole.
    QTest::newRow("split at the first =, ; is no comment inside a value")
        << bytes("[S]\r\nk=a=b ;c\r\n") << "S"
        << "k"
        << "a=b ;c";
    // Section and key names are matched without regard to letter case, both ASCII and Cyrillic.
    QTest::newRow("other letter case") << bytes("[eDiTs]\r\nTXTSETADRRELE=5\r\n") << "Edits"
                                       << "txtSetAdrRele"
                                       << "5";
    // "[ПРАВКА]" / "ИМЯ" in Windows-1251, asked for in small letters.
    QTest::newRow("cyrillic letter case")
        << bytes("[\xCF\xD0\xC0\xC2\xCA\xC0]\r\n\xC8\xCC\xDF=1\r\n") << "правка"
        << "имя"
        << "1";
    // Value bytes are decoded as Windows-1251 into the QString compared here.
    QTest::newRow("windows-1251 value") << bytes("[S]\r\nk=\xD0\xC0\xC4\xC8\xCE \xB9\r\n") << "S"
                                        << "k"
                                        << "РАДИО №";
    // Only the first [S] is searched: the key is found there and the later k=2 is never seen.
    QTest::newRow("first of repeated sections wins") << bytes("[S]\r\nk=1\r\n[S]\r\nk=2\r\n") << "S"
                                                     << "k"
                                                     << "1";
    // Even when the first [S] lacks the key, the second [S] is not searched, so the default comes
    // back.
    QTest::newRow("repeated section is not searched")
        << bytes("[S]\r\na=1\r\n[S]\r\nk=2\r\n") << "S"
        << "k"
        << "DEF";
    // Key matching ignores case here too, so K=2 is a repeat of k and the first one wins.
    QTest::newRow("first of repeated keys wins") << bytes("[S]\r\nk=1\r\nK=2\r\n") << "S"
                                                 << "k"
                                                 << "1";
    // A line whose first non-blank character is ; is a comment even with leading blanks.
    QTest::newRow("comment is no key") << bytes("[S]\r\n;k=1\r\n  ; k=2\r\n") << "S"
                                       << "k"
                                       << "DEF";
    QTest::newRow("comment between keys") << bytes("[S]\r\n;k=1\r\nk=2\r\n") << "S"
                                          << "k"
                                          << "2";
    QTest::newRow("line without = is no key") << bytes("[S]\r\nk\r\n") << "S"
                                              << "k"
                                              << "DEF";
    // A key above the first section line belongs to no section.
    QTest::newRow("key before any section") << bytes("k=1\r\n[S]\r\n") << "S"
                                            << "k"
                                            << "DEF";
    // A section's keys end where the next section line begins, even with no keys in between.
    QTest::newRow("key of the next section") << bytes("[S]\r\n[T]\r\nk=1\r\n") << "S"
                                             << "k"
                                             << "DEF";
    QTest::newRow("LF line ends") << bytes("[S]\nj=0\nk=1\nz=2\n") << "S"
                                  << "k"
                                  << "1";
    QTest::newRow("no final line end") << bytes("[S]\r\nk=1") << "S"
                                       << "k"
                                       << "1";
    // The extra CR before the CRLF does not reach the value, which stays "1".
    QTest::newRow("CR CR LF") << bytes("[S]\r\nk=1\r\r\n") << "S"
                              << "k"
                              << "1";
    // A section line without its closing bracket still names section S.
    QTest::newRow("section line without ]") << bytes("[S\r\nk=1\r\n") << "S"
                                            << "k"
                                            << "1";
    // Text after the closing bracket is ignored, so "[S] ;x" still opens section S.
    QTest::newRow("text after ]") << bytes("[S] ;x\r\nk=1\r\n") << "S"
                                  << "k"
                                  << "1";
    // The expected string carries QChar(0) in the middle, so the value runs past the NUL byte up
    // to the line end.
    QTest::newRow("NUL byte in a value") << bytes("[S]\r\nk=a\0b\r\n") << "S"
                                         << "k" << QString("a") + QChar(0) + "b";
    // Lines of junk bytes, a lone "[" and a line starting with a non-letter before = are skipped
    // without breaking the search for k.
    QTest::newRow("binary junk around the key")
        << bytes("\0\xFF\x98\x01[\r\n[S]\r\n\x7F\x80=\r\nk=1\r\n\0\0\0") << "S"
        << "k"
        << "1";
    // A UTF-8 byte-order mark at the very start of the file is skipped before the first section
    // line.
    QTest::newRow("byte-order mark before the first section")
        << bytes("\xEF\xBB\xBF[Edits]\r\nk=1\r\n") << "Edits"
        << "k"
        << "1";
    // The same three bytes in the middle of the file are part of the line, so "[Edits]" is not
    // matched and the default returns.
    QTest::newRow("byte-order mark only at the start")
        << bytes("[T]\r\n\xEF\xBB\xBF[Edits]\r\nk=1\r\n") << "Edits"
        << "k"
        << "DEF";
    QTest::newRow("binary junk only") << bytes("\0\0\xFF\r\r\r\x1A[=]=\n;\0") << "S"
                                      << "k"
                                      << "DEF";
    // In a file with LF in it, lines split at LF, so a lone CR inside a line stays in the value.
    QTest::newRow("lone CR inside a value of a CR LF file")
        << bytes("[S]\r\nk=a\rb\r\nz=1\r\n") << "S"
        << "k"
        << "a\rb";
    QTest::newRow("lone CR inside a value of an LF file") << bytes("[S]\nk=a\rb\nz=1\n") << "S"
                                                          << "k"
                                                          << "a\rb";
    // A file with no LF at all is split at each CR.
    QTest::newRow("CR line ends") << bytes("[T]\rk=0\r[S]\rj=0\rk=1\rz=2\r") << "S"
                                  << "k"
                                  << "1";
    QTest::newRow("CR line ends, no final line end") << bytes("[S]\rk=1") << "S"
                                                     << "k"
                                                     << "1";
    QTest::newRow("CR line ends, blank lines and comments")
        << bytes("\r;k=2\r[S]\r\r  ; k=3\r k = 1 \r") << "S"
        << "k"
        << "1";
    QTest::newRow("CR line ends, key of the next section") << bytes("[S]\r[T]\rk=1\r") << "S"
                                                           << "k"
                                                           << "DEF";
    QTest::newRow("CR line ends after a byte-order mark")
        << bytes("\xEF\xBB\xBF[Edits]\rk=1\r") << "Edits"
        << "k"
        << "1";
    // Since the file contains an LF, it is split only at LF: "[S]\rk=1\r[T]" is one section line
    // opening S (text after ] is ignored), so the next line k=2 is S's key and gives "2".
    QTest::newRow("a file with an LF is read by LF, CRs inside its lines")
        << bytes("[S]\rk=1\r[T]\nk=2\n") << "S"
        << "k"
        << "2";
}

// Puts the row's bytes at the folder's file path and reads one key back with the default "DEF".
void TestIniFile::reading() {
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    ScratchFolder folder;
    QVERIFY(folder.put(file));
    QCOMPARE(TIniFile(folder.filePath()).ReadString(section, key, "DEF"), expected);
}

void TestIniFile::missingOrUnreadableFileGivesDefault() {
    ScratchFolder folder;
    // The same object serves all three cases below, so ReadString looks at the path again on each
    // call.
    const TIniFile missing(folder.filePath());
    QCOMPARE(missing.ReadString("S", "k", "DEF"), "DEF");
    QVERIFY2(!folder.exists(), "reading must not create the file");

    // A folder where the file should be.
    QVERIFY(QDir(folder.path()).mkdir("options.ini"));
    QCOMPARE(missing.ReadString("S", "k", "DEF"), "DEF");
    QVERIFY(QDir(folder.path()).rmdir("options.ini"));

    // A file the user may not read.
    QVERIFY(folder.put("[S]\r\nk=1\r\n"));
    // The reading runs in a child process that drops to the nobody user, because a process running
    // as root could read the file despite its mode.
    QVERIFY(folder.giveToNobody(0755, 0200));
    const QString read = ChildProcess::run(ChildProcess::dropToNobody, [&] {
        return TIniFile(folder.filePath()).ReadString("S", "k", "DEF");
    });
    QCOMPARE(read, "DEF");
}

// exists false leaves the path empty before the write; after holds the exact bytes expected on
// disk.
void TestIniFile::writing_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("new file") << false << QByteArray() << "Edits"
                              << "txtSetNameRele"
                              << "РАДИО РЕЛЕ"
                              << bytes("[Edits]\r\ntxtSetNameRele=\xD0\xC0\xC4\xC8\xCE "
                                       "\xD0\xC5\xCB\xC5\r\n");
    QTest::newRow("empty file") << true << bytes("") << "S"
                                << "k"
                                << "v" << bytes("[S]\r\nk=v\r\n");
    QTest::newRow("empty value") << false << QByteArray() << "S"
                                 << "k"
                                 << "" << bytes("[S]\r\nk=\r\n");
    // Values are written exactly as given; the quotes and blanks that reading strips are not added
    // or removed on write.
    QTest::newRow("value stored as given, blanks and quotes too")
        << false << QByteArray() << "S"
        << "k"
        << " \"v\" " << bytes("[S]\r\nk= \"v\" \r\n");
    // Blanks around the section and key names are trimmed before writing, so the file gets "[S]"
    // and "k=v".
    QTest::newRow("blanks around the names given") << false << QByteArray() << " S "
                                                   << " k "
                                                   << "v" << bytes("[S]\r\nk=v\r\n");
    QTest::newRow("in place, everything else kept")
        << true
        << bytes("; settings\r\n\r\n[Edits]\r\n; name\r\ntxtA=old\r\n\r\ntxtB=2\r\n[Other]\r\n"
                 "x=1\r\n\r\n")
        << "Edits"
        << "txtA"
        << "new"
        << bytes("; settings\r\n\r\n[Edits]\r\n; name\r\ntxtA=new\r\n\r\ntxtB=2\r\n[Other]\r\n"
                 "x=1\r\n\r\n");
    QTest::newRow("in place in an LF file") << true << bytes("[S]\nk=old\nz=1\n") << "S"
                                            << "k"
                                            << "new" << bytes("[S]\nk=new\nz=1\n");
    // Only the changed line's content is rewritten; its own CRLF and the other lines' LF or CRLF
    // stay as they were.
    QTest::newRow("in place, mixed line ends kept")
        << true << bytes("[S]\r\na=1\nb=2\r\nc=3\n") << "S"
        << "b"
        << "new" << bytes("[S]\r\na=1\nb=new\r\nc=3\n");
    QTest::newRow("in place on a last line without line end")
        << true << bytes("[S]\r\nk=old") << "S"
        << "k"
        << "new" << bytes("[S]\r\nk=new");
    // A replaced line is rewritten as name=value, dropping the old blanks and quotes.
    QTest::newRow("blanks and quotes of the old line go")
        << true << bytes("[S]\r\n  k = \"old\" \r\n") << "S"
        << "k"
        << "new" << bytes("[S]\r\nk=new\r\n");
    // The names as spelled in the file are kept on the rewritten line; only the value changes.
    QTest::newRow("file's letter case kept") << true << bytes("[EDITS]\r\nTXTA=old\r\n") << "Edits"
                                             << "txtA"
                                             << "new" << bytes("[EDITS]\r\nTXTA=new\r\n");
    QTest::newRow("cyrillic names in other letter case")
        << true << bytes("[\xCF\xD0\xC0\xC2\xCA\xC0]\r\n\xC8\xCC\xDF=1\r\n") << "правка"
        << "имя"
        << "2" << bytes("[\xCF\xD0\xC0\xC2\xCA\xC0]\r\n\xC8\xCC\xDF=2\r\n");
    QTest::newRow("first of repeated sections")
        << true << bytes("[S]\r\nk=1\r\n[S]\r\nk=2\r\n") << "S"
        << "k"
        << "new" << bytes("[S]\r\nk=new\r\n[S]\r\nk=2\r\n");
    QTest::newRow("first of repeated keys") << true << bytes("[S]\r\nk=1\r\nk=2\r\n") << "S"
                                            << "k"
                                            << "new" << bytes("[S]\r\nk=new\r\nk=2\r\n");
    // With no k in the first [S], the key is added there rather than to the second [S] that
    // already has k.
    QTest::newRow("missing key goes to the first of repeated sections")
        << true << bytes("[S]\r\na=1\r\n[S]\r\nk=2\r\n") << "S"
        << "k"
        << "new" << bytes("[S]\r\na=1\r\nk=new\r\n[S]\r\nk=2\r\n");
    // An added key goes right after the section's last non-blank line, so the blank and all-blank
    // lines stay between it and [T].
    QTest::newRow("key added after the section's last non-blank line")
        << true << bytes("[S]\r\na=1\r\n\r\n  \r\n[T]\r\nb=2\r\n") << "S"
        << "c"
        << "3" << bytes("[S]\r\na=1\r\nc=3\r\n\r\n  \r\n[T]\r\nb=2\r\n");
    // A comment counts as a non-blank line, so the new key lands after ";k=1".
    QTest::newRow("key added after a trailing comment") << true << bytes("[S]\r\n;k=1\r\n") << "S"
                                                        << "k"
                                                        << "2" << bytes("[S]\r\n;k=1\r\nk=2\r\n");
    QTest::newRow("key added to an empty section") << true << bytes("[S]\r\n\r\n[T]\r\n") << "S"
                                                   << "k"
                                                   << "v" << bytes("[S]\r\nk=v\r\n\r\n[T]\r\n");
    // Added lines in a file that ends its lines with LF still get CRLF; only CR-only files get CR.
    QTest::newRow("key added to an LF file ends in CRLF") << true << bytes("[S]\na=1\n[T]\n") << "S"
                                                          << "c"
                                                          << "3" << bytes("[S]\na=1\nc=3\r\n[T]\n");
    // A last line without a line end first gets one, so the new key starts its own line.
    QTest::newRow("key added after a last line without line end")
        << true << bytes("[S]\r\na=1") << "S"
        << "b"
        << "2" << bytes("[S]\r\na=1\r\nb=2\r\n");
    QTest::newRow("key added after a section line without line end")
        << true << bytes("[S]") << "S"
        << "k"
        << "v" << bytes("[S]\r\nk=v\r\n");
    QTest::newRow("section added at the end")
        << true << bytes("; c\r\n[T]\r\nb=2\r\n\r\n") << "S"
        << "k"
        << "v" << bytes("; c\r\n[T]\r\nb=2\r\n\r\n[S]\r\nk=v\r\n");
    // The missing line end added before the new section is CRLF even though the file uses LF.
    QTest::newRow("section added after a last line without line end")
        << true << bytes("[T]\nb=2") << "S"
        << "k"
        << "v" << bytes("[T]\nb=2\r\n[S]\r\nk=v\r\n");
    // The key above any section does not count as S's, so a new [S] with k=2 is appended.
    QTest::newRow("key before any section is not the section's")
        << true << bytes("k=1\r\n") << "S"
        << "k"
        << "2" << bytes("k=1\r\n[S]\r\nk=2\r\n");
    QTest::newRow("byte-order mark kept, key replaced after it")
        << true << bytes("\xEF\xBB\xBF[Edits]\r\nk=1\r\n") << "Edits"
        << "k"
        << "2" << bytes("\xEF\xBB\xBF[Edits]\r\nk=2\r\n");
    QTest::newRow("byte-order mark kept, key added to its section")
        << true << bytes("\xEF\xBB\xBF[Edits]\r\na=1\r\n") << "Edits"
        << "k"
        << "2" << bytes("\xEF\xBB\xBF[Edits]\r\na=1\r\nk=2\r\n");
    QTest::newRow("byte-order mark alone, section added after it")
        << true << bytes("\xEF\xBB\xBF") << "S"
        << "k"
        << "v" << bytes("\xEF\xBB\xBF[S]\r\nk=v\r\n");
    // Bytes outside the changed line, junk included, are written back unchanged.
    QTest::newRow("binary junk kept")
        << true << bytes("\0\xFF\x98junk\r\n[S]\r\nk=1\r\n\x01\x02") << "S"
        << "k"
        << "2" << bytes("\0\xFF\x98junk\r\n[S]\r\nk=2\r\n\x01\x02");
    // Writing the value a key already has leaves every byte, blank CR lines and the missing final
    // line end included, as it was.
    QTest::newRow("CR line ends: the same value keeps every byte")
        << true << bytes("; old\r[S]\rk=v\r\rz=1") << "S"
        << "k"
        << "v" << bytes("; old\r[S]\rk=v\r\rz=1");
    QTest::newRow("CR line ends: replaced in place") << true << bytes("[S]\rk=old\rz=1\r") << "S"
                                                     << "k"
                                                     << "new" << bytes("[S]\rk=new\rz=1\r");
    // In a CR-only file the added key ends in CR and goes after a=1, before the blank line.
    QTest::newRow("CR line ends: key added ends in CR")
        << true << bytes("[S]\ra=1\r\r[T]\rb=2\r") << "S"
        << "c"
        << "3" << bytes("[S]\ra=1\rc=3\r\r[T]\rb=2\r");
    QTest::newRow("CR line ends: key added after a last line without line end")
        << true << bytes("[S]\ra=1") << "S"
        << "b"
        << "2" << bytes("[S]\ra=1\rb=2\r");
    QTest::newRow("CR line ends: section added in CR") << true << bytes("[T]\rb=2") << "S"
                                                       << "k"
                                                       << "v" << bytes("[T]\rb=2\r[S]\rk=v\r");
}

// Besides the exact bytes, the folder must hold only options.ini afterward, so no extra file is
// left beside it by the write.
void TestIniFile::writing() {
    QFETCH(bool, exists);
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    ScratchFolder folder;
    if (exists)
        QVERIFY(folder.put(before));
    TIniFile ini(folder.filePath());
    ini.WriteString(section, key, value);
    QCOMPARE(folder.bytes(), after);
    QCOMPARE(folder.entries(), QStringList{"options.ini"});
}

void TestIniFile::writeThenReadGivesValueBack_data() {
    QTest::addColumn<QString>("value");
    // The read must give back exactly what was written, whatever the characters or length.
    QTest::newRow("cyrillic") << "КОНТРОЛЛЕР LED";
    QTest::newRow("inner blanks and equals signs") << "a = b  c";
    // "Ж12345678;" is 10 characters, so 300 repeats make 3000; its ; checks that a semicolon
    // inside a value survives the round trip.
    QTest::newRow("3000 characters") << QString("Ж12345678;").repeated(300);
    // 70000 characters is more than 65535, so lengths past that mark must round-trip too.
    QTest::newRow("70000 characters") << QString("x").repeated(70000);
}

void TestIniFile::writeThenReadGivesValueBack() {
    QFETCH(QString, value);
    ScratchFolder folder;
    QVERIFY(folder.put("[Edits]\r\ntxtSetNameRele=old\r\ntxtSetAdrRele=1\r\n"));
    TIniFile ini(folder.filePath());
    ini.WriteString("Edits", "txtSetNameRele", value);
    QCOMPARE(ini.ReadString("Edits", "txtSetNameRele", "DEF"), value);
    // The other key of the section keeps its value after the write.
    QCOMPARE(ini.ReadString("Edits", "txtSetAdrRele", "DEF"), "1");
    // A second writer with its own object sees the same; nothing is cached.
    TIniFile(folder.filePath()).WriteString("Edits", "txtSetAdrRele", "7");
    // The first object sees the second object's write, so each read goes back to the file.
    QCOMPARE(ini.ReadString("Edits", "txtSetAdrRele", "DEF"), "7");
    QCOMPARE(ini.ReadString("Edits", "txtSetNameRele", "DEF"), value);
}

// Each row puts a line break in the value, the key or the section; writing it would split the line
// and could start a new section, as "\r\n[T]" would.
void TestIniFile::lineBreakIsRefused_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("LF in value") << "S"
                                 << "k"
                                 << "a\nb";
    QTest::newRow("CR in value") << "S"
                                 << "k"
                                 << "a\r";
    QTest::newRow("CRLF in value") << "S"
                                   << "k"
                                   << "\r\n[T]";
    QTest::newRow("line break in key") << "S"
                                       << "k\nx"
                                       << "v";
    QTest::newRow("line break in section") << "S]\r\n[T"
                                           << "k"
                                           << "v";
}

void TestIniFile::lineBreakIsRefused() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    ScratchFolder folder;
    const QString name = folder.filePath();
    // With no file at the path, the refused write must throw and create nothing.
    try {
        TIniFile(name).WriteString(section, key, value);
        QFAIL("a line break was written into a new file");
    } catch (const EIniFileException& e) {
        // The message names the file path after its fixed text.
        QCOMPARE(e.Message(), "Cannot store a line break in " + name);
    }
    QVERIFY(!folder.exists());

    const QByteArray old = bytes("[S]\r\nk=old\r\n");
    QVERIFY(folder.put(old));
    // With a file in place, the refusal leaves its bytes untouched.
    QVERIFY_THROWS_EXCEPTION(EIniFileException, TIniFile(name).WriteString(section, key, value));
    QCOMPARE(folder.bytes(), old);
}

// Several keys at once land as the same writes one by one would, and a refusal of any of them
// leaves the file as it was: none of the earlier keys is written.
void TestIniFile::severalKeysInOneWrite() {
    ScratchFolder folder;
    const QByteArray old = bytes("; port\r\n[ComPort]\r\nParity=None\r\n\r\n[Other]\r\nx=1\r\n");
    QVERIFY(folder.put(old));
    // "Port" appears twice and "parity" differs in case from the file's Parity, so the expected
    // file shows Parity replaced in place with its own spelling, Port added after it, and the
    // second Port replacing the first.
    const QList<QPair<QString, QString>> keys{
        {"Port", "COM3"}, {"parity", "Even"}, {"Port", "COM4"}};
    // "comport" matches [ComPort] without regard to case, as in a single write.
    TIniFile(folder.filePath()).WriteStrings("comport", keys);
    // The batch result is compared with the same keys written one by one into a fresh copy of the
    // old file.
    const QByteArray together = folder.bytes();
    QVERIFY(folder.put(old));
    for (const auto& [key, value] : keys)
        TIniFile(folder.filePath()).WriteString("comport", key, value);
    QCOMPARE(together, folder.bytes());
    QCOMPARE(together,
             bytes("; port\r\n[ComPort]\r\nParity=Even\r\nPort=COM4\r\n\r\n[Other]\r\nx=1\r\n"));

    QVERIFY(folder.put(old));
    // The first pair is valid, but the LF in the second makes the whole call throw, and the file
    // must be left as it was.
    QVERIFY_THROWS_EXCEPTION(EIniFileException,
                             TIniFile(folder.filePath())
                                 .WriteStrings("ComPort", {{"Port", "COM5"}, {"Parity", "Odd\n"}}));
    QCOMPARE(folder.bytes(), old);
}

void TestIniFile::fileSizeLimitKeepsOldFile() {
    ScratchFolder folder;
    const QByteArray old = bytes("[Edits]\r\ntxtSetNameRele=old\r\n");
    QVERIFY(folder.put(old));
    // The first lambda prepares the child and returns whether all steps worked; the second runs
    // the write and returns its outcome as text.
    const QString result = ChildProcess::run(
        [&] {
            // Past the limit a write fails with EFBIG instead of killing the process.
            const rlimit limit{1024, 1024};
            // Ignoring SIGXFSZ is needed because its default action would end the child; chdir
            // lets the file be named relatively; the limit of 1024 bytes is below the
            // 5000-character value written next.
            return std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR &&
                   chdir(QFile::encodeName(folder.path()).constData()) == 0 &&
                   setrlimit(RLIMIT_FSIZE, &limit) == 0;
        },
        [&] {
            try {
                // The relative name makes the message below start with "./options.ini", followed
                // by the absolute path and the system's error text.
                TIniFile(folder.relativeName())
                    .WriteString("Edits", "txtSetNameRele", QString("x").repeated(5000));
                return QStringLiteral("written");
            } catch (const EIniFileException& e) {
                return e.Message();
            }
        });
    // After the failed write the old bytes stay and no other file is left in the folder.
    QCOMPARE(result, "Unable to write to ./options.ini\n" + folder.filePath() + ": File too large");
    QCOMPARE(folder.bytes(), old);
    QCOMPARE(folder.entries(), QStringList{"options.ini"});
}

// A file larger than a settings file may be is known by its size alone: nothing of it is read
// (memory does not grow with it), its keys give their defaults with a message that names the file
// and its size, and a write is refused rather than replace it. A file of the bound is read.
void TestIniFile::fileAboveTheBoundIsNeitherReadNorWritten_data() {
    // Sizes are in bytes; the one-above row's 67108865 bytes make the bound 67108864, the 64 MiB
    // in the messages.
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("sizeSaid"); // empty: the file is read
    // 1 << 30 is 1073741824 bytes, the number shown in the expected message.
    QTest::newRow("1 GiB, sparse") << (qint64(1) << 30) << "1.0 GiB (1073741824 bytes)";
    QTest::newRow("one byte above the bound")
        << SettingsFile::kMaxSize + 1 << "64.0 MiB (67108865 bytes)";
    QTest::newRow("the bound itself is read") << SettingsFile::kMaxSize << "";
}

void TestIniFile::fileAboveTheBoundIsNeitherReadNorWritten() {
    QFETCH(qint64, size);
    QFETCH(QString, sizeSaid);
    ScratchFolder folder;
    QVERIFY(folder.put("[Edits]\r\ntxtSetAdrRele=7\r\n"));
    // The file keeps its first bytes and is stretched to the row's size without writing that many
    // bytes.
    QVERIFY(ScratchFolder::makeSparse(folder.filePath(), size));
    // A whole second, so that any write would move it.
    QVERIFY(ScratchFolder::makeOld(folder.filePath(), 3600));
    // Inode, size and modification time are recorded here to show afterwards that the file was
    // neither replaced nor touched.
    const struct stat before = targetStat(folder.filePath());

    // In a child, whose peak memory tells what the reading took.
    const QString result =
        ChildProcess::run([] { return true; },
                          [&] {
                              // Both peak readings are taken in the child, so the parent's own
                              // memory does not count.
                              const long peakBefore = peakKb();
                              QString notRead;
                              const QStringList values =
                                  TIniFile(folder.filePath())
                                      .ReadStrings("Edits", {{"txtSetAdrRele", "1"}}, &notRead);
                              const long grown = peakKb() - peakBefore;
                              // The child's result packs the values, the message and a memory
                              // verdict into one string split by |; the bound is 67108864 / 1024 /
                              // 2 = 32768 KiB, half the bound, which loading the file whole would
                              // pass.
                              return values.join(',') + '|' + notRead + '|' +
                                     (grown < SettingsFile::kMaxSize / 1024 / 2 ? "small" : "grew");
                          });
    if (sizeSaid.isEmpty()) {
        // At the bound only the value 7 and an empty message are checked, since reading a file of
        // that size may raise the peak past the threshold.
        QCOMPARE(result.section('|', 0, 1), "7|");
        return;
    }
    // The default 1 comes back with the message giving the path twice, the size in both units and
    // the 64 MiB bound.
    QCOMPARE(result, "1|Cannot read " + folder.filePath() + '\n' + folder.filePath() +
                         ": the file is " + sizeSaid +
                         ", more than a settings file may be (64 MiB)\nThe file is left as it is: "
                         "its settings are not used, and it is not written over|small");

    // A write to the same file must throw and not replace it.
    try {
        TIniFile(folder.filePath()).WriteString("Edits", "txtSetAdrRele", "8");
        QFAIL("the file was written over");
    } catch (const EIniFileException& e) {
        QCOMPARE(e.Message(), "Unable to write to " + folder.filePath() + '\n' + folder.filePath() +
                                  ": the file is " + sizeSaid +
                                  ", more than a settings file may be (64 MiB), and is not "
                                  "written over");
    }
    const struct stat after = targetStat(folder.filePath());
    // An unchanged inode rules out a new file renamed over the old one, and an unchanged size and
    // time rule out writes into it.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QCOMPARE(folder.entries(), QStringList{"options.ini"});
}

VELORIN_TEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
