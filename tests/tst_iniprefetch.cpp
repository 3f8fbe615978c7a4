// Reading settings ahead of need: what is read ahead is what the file holds when the values are
// taken, however the file changed in between.
#include "ScratchFolder.h"
#include "TestMain.h"
#include "platform/files/IniPrefetch.h"
#include "platform/files/SettingsFile.h"

#include <QFile>
#include <QTest>

#include <functional>
#include <unistd.h>

namespace {

const QString kSection = QStringLiteral("Edits");
const QList<QPair<QString, QString>> kKeys = {{"txtSetNameRele", "РАДИО РЕЛЕ"},
                                              {"txtSetAdrRele", "1"}};

// A file whose time stamps lie an hour back, so that a change made within the same tick of the
// file system's clock as its writing still shows in them.
bool putAged(const ScratchFolder& folder, const QByteArray& bytes) {
    return folder.put(bytes) && ScratchFolder::makeOld(folder.filePath(), 3600);
}

using Change = std::function<bool(const ScratchFolder&)>;

// A hole after the text makes the file larger than a settings file may be, at no disk cost.
bool makeHuge(const ScratchFolder& f) {
    return ScratchFolder::makeSparse(f.filePath(), qint64(1) << 30);
}

} // namespace

Q_DECLARE_METATYPE(Change)

class TestIniPrefetch : public QObject {
    Q_OBJECT
private slots:
    void takenAsTheFileIsThen_data();
    void takenAsTheFileIsThen();
    void otherKeysAreReadAnew();
    void tooLargeWhenReadAheadIsTold();
};

// Each row: the file when the reading ahead starts, what happens to it before the values are
// taken, and the values then, with whether the file was refused as too large to be read.
void TestIniPrefetch::takenAsTheFileIsThen_data() {
    QTest::addColumn<QByteArray>("before"); // empty: no file
    QTest::addColumn<Change>("change");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<bool>("tooLarge");
    const QByteArray stored = "[Edits]\r\ntxtSetNameRele=Pump\r\ntxtSetAdrRele=7\r\n";

    QTest::newRow("unchanged") << stored << Change([](const ScratchFolder&) { return true; })
                               << QStringList{"Pump", "7"} << false;
    QTest::newRow("rewritten in place, same length")
        << stored << Change([](const ScratchFolder& f) {
               return f.put("[Edits]\r\ntxtSetNameRele=Fans\r\ntxtSetAdrRele=8\r\n");
           })
        << QStringList{"Fans", "8"} << false;
    QTest::newRow("replaced by another file") << stored << Change([](const ScratchFolder& f) {
        return f.write("new.ini", "[Edits]\r\ntxtSetAdrRele=9\r\n") &&
               ::rename(QFile::encodeName(f.path("new.ini")).constData(),
                        QFile::encodeName(f.filePath()).constData()) == 0;
    }) << QStringList{"РАДИО РЕЛЕ", "9"} << false;
    QTest::newRow("removed") << stored << Change([](const ScratchFolder& f) {
        return QFile::remove(f.filePath());
    }) << QStringList{"РАДИО РЕЛЕ", "1"}
                             << false;
    QTest::newRow("made after the reading started")
        << QByteArray()
        << Change([](const ScratchFolder& f) { return f.put("[Edits]\r\ntxtSetNameRele=New\r\n"); })
        << QStringList{"New", "1"} << false;
    QTest::newRow("no file before or after")
        << QByteArray() << Change([](const ScratchFolder&) { return true; })
        << QStringList{"РАДИО РЕЛЕ", "1"} << false;
    QTest::newRow("made too large after the reading")
        << stored << Change(makeHuge) << QStringList{"РАДИО РЕЛЕ", "1"} << true;
}

void TestIniPrefetch::takenAsTheFileIsThen() {
    QFETCH(QByteArray, before);
    QFETCH(Change, change);
    QFETCH(QStringList, values);
    QFETCH(bool, tooLarge);
    ScratchFolder folder;
    if (!before.isEmpty())
        QVERIFY(putAged(folder, before));
    const TIniFile file(folder.filePath());
    TIniPrefetch ahead;
    ahead.Start(file, kSection, kKeys);
    // The reading ahead is over before the change, as when the operator edits the file while
    // the set-up dialog is open.
    ahead.Wait();
    QVERIFY(change(folder));
    QString notRead = "not set";
    QCOMPARE(ahead.Take(file, kSection, kKeys, &notRead), values);
    QCOMPARE(notRead.startsWith("Cannot read " + folder.filePath() + '\n'), tooLarge);
    QCOMPARE(notRead.isEmpty(), !tooLarge);
}

// Keys other than those read ahead are read from the file.
void TestIniPrefetch::otherKeysAreReadAnew() {
    ScratchFolder folder;
    QVERIFY(putAged(folder, "[Edits]\r\ntxtSetNameRele=Pump\r\ntxtSetAdrLed=3\r\n"));
    const TIniFile file(folder.filePath());
    TIniPrefetch ahead;
    ahead.Start(file, kSection, kKeys);
    QCOMPARE(ahead.Take(file, kSection, {{"txtSetAdrLed", "1"}}), QStringList{"3"});
}

// A file refused for its size while it was read ahead is told when the values are taken, as a
// reading then would tell it.
void TestIniPrefetch::tooLargeWhenReadAheadIsTold() {
    ScratchFolder folder;
    QVERIFY(folder.put("[Edits]\r\ntxtSetAdrRele=7\r\n") && makeHuge(folder) &&
            ScratchFolder::makeOld(folder.filePath(), 3600));
    const TIniFile file(folder.filePath());
    TIniPrefetch ahead;
    ahead.Start(file, kSection, kKeys);
    ahead.Wait();
    QString notRead;
    QCOMPARE(ahead.Take(file, kSection, kKeys, &notRead), (QStringList{"РАДИО РЕЛЕ", "1"}));
    QVERIFY2(notRead.startsWith("Cannot read " + folder.filePath() + '\n'), qPrintable(notRead));
}

VELORIN_TEST_GUILESS_MAIN(TestIniPrefetch)
#include "tst_iniprefetch.moc"
