// The device names and addresses as a value, without the window: their defaults, the load from
// "./options.ini" (read ahead or not), the one write of a save, and a refused save, which leaves
// the file as it was and is recorded in the system log. Real files in a temporary working folder.
#include "Bytes.h"
#include "FileStatus.h"
#include "LogCollector.h"
#include "RefusingFile.h"
#include "ScopedSeam.h"
#include "TestMain.h"
#include "WorkingFolder.h"
#include "app/DeviceSettingsStore.h"
#include "platform/files/SettingsFile.h"

#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The six values in the order of a new file: each device's name, then its address.
QStringList sixOf(const DeviceTable& t) {
    return {t.NameRele, t.AdrRele, t.NameSensor, t.AdrSensor, t.NameLed, t.AdrLed};
}

const QStringList kDefaults{"РАДИО РЕЛЕ", "1", "РАДИО ДАТЧИК", "2", "КОНТРОЛЛЕР LED", "3"};

} // namespace

class TestDeviceSettingsStore : public QObject {
    Q_OBJECT
private slots:
    void defaultsAreTheDesignTextsNotTheStartUpValues();
    void load_data();
    void load();
    void loadCountsWhatTheFileHoldsThen_data();
    void loadCountsWhatTheFileHoldsThen();
    void storeWritesItsDevicesOnce_data();
    void storeWritesItsDevicesOnce();
    void refusedStoreWritesNothingAndIsLogged_data();
    void refusedStoreWritesNothingAndIsLogged();
};

// What a missing file gives is what the fields show before the load; the device table starts
// with empty names until the settings are loaded.
void TestDeviceSettingsStore::defaultsAreTheDesignTextsNotTheStartUpValues() {
    QCOMPARE(sixOf(DeviceSettingsDefaults()), kDefaults);
    QCOMPARE(sixOf(DeviceTable{}), QStringList({"", "1", "", "2", "", "3"}));
    QStringList keys;
    for (const DeviceKeys& d : DeviceSettingsTable())
        keys << d.NameKey << d.AdrKey;
    QCOMPARE(keys, QStringList({"txtSetNameRele", "txtSetAdrRele", "txtSetNameSensor",
                                "txtSetAdrSensor", "txtSetNameLed", "txtSetAdrLed"}));
}

void TestDeviceSettingsStore::load_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("no file") << QByteArray() << kDefaults;
    QTest::newRow("other section only")
        << QByteArray("[Other]\r\ntxtSetAdrRele=9\r\n") << kDefaults;
    QTest::newRow("empty sensor address stays empty")
        << QByteArray("[Edits]\r\ntxtSetAdrSensor=\r\n")
        << QStringList{"РАДИО РЕЛЕ", "1", "РАДИО ДАТЧИК", "", "КОНТРОЛЛЕР LED", "3"};
    QTest::newRow("all six stored, any key case, blanks inside kept")
        << win1251("[edits]\r\nTXTSETNAMERELE=Реле  цеха\r\ntxtSetAdrRele=11\r\n"
                   "txtSetNameSensor=Датчик\r\ntxtSetAdrSensor=12\r\n"
                   "txtSetNameLed=Свет\r\ntxtSetAdrLed=1 3\r\n")
        << QStringList{"Реле  цеха", "11", "Датчик", "12", "Свет", "1 3"};
}

void TestDeviceSettingsStore::load() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, values);
    WorkingFolder wd;
    if (!file.isEmpty())
        QVERIFY(wd.write("options.ini", file));
    DeviceSettingsStore store;
    QCOMPARE(store.FileName(), "./options.ini");
    QCOMPARE(sixOf(store.Load()), values);
    // Loading never creates the file, nor changes it.
    QCOMPARE(wd.read("options.ini"), file);
    QCOMPARE(QFile::exists(wd.path("options.ini")), !file.isEmpty());
}

// Read ahead while the set-up dialog is open: the values are the file's when they are loaded.
void TestDeviceSettingsStore::loadCountsWhatTheFileHoldsThen_data() {
    QTest::addColumn<QByteArray>("later"); // the file written after the read ahead, or nothing
    QTest::addColumn<QString>("relayAddress");
    QTest::newRow("unchanged since") << QByteArray() << "21";
    QTest::newRow("rewritten since") << QByteArray("[Edits]\r\ntxtSetAdrRele=222\r\n") << "222";
    QTest::newRow("deleted since") << QByteArray("-") << "1";
}

void TestDeviceSettingsStore::loadCountsWhatTheFileHoldsThen() {
    QFETCH(QByteArray, later);
    QFETCH(QString, relayAddress);
    WorkingFolder wd;
    QVERIFY(wd.write("options.ini", "[Edits]\r\ntxtSetAdrRele=21\r\n"));
    DeviceSettingsStore store;
    store.Prefetch();
    if (later == "-")
        QVERIFY(QFile::remove(wd.path("options.ini")));
    else if (!later.isEmpty())
        QVERIFY(wd.write("options.ini", later));
    QCOMPARE(store.Load().AdrRele, relayAddress);
}

// A save writes the keys of the devices it is given, all in one replacement of the file and one
// flush to the disk, and keeps every other line; saving again what the file holds writes nothing.
void TestDeviceSettingsStore::storeWritesItsDevicesOnce_data() {
    QTest::addColumn<bool>("allThree"); // else the lighting controller alone
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("all three")
        << true
        << win1251("; mine\r\n[Edits]\r\nnote=keep\r\ntxtSetNameRele=Реле\r\ntxtSetAdrRele=4 \r\n"
                   "txtSetNameSensor=РАДИО ДАТЧИК\r\ntxtSetAdrSensor=\r\n"
                   "txtSetNameLed=КОНТРОЛЛЕР LED\r\ntxtSetAdrLed=3\r\n\r\n[Other]\r\nx=1\r\n");
    QTest::newRow("the lighting controller alone")
        << false
        << win1251("; mine\r\n[Edits]\r\nnote=keep\r\ntxtSetNameLed=КОНТРОЛЛЕР LED\r\n"
                   "txtSetAdrLed=3\r\n\r\n[Other]\r\nx=1\r\n");
}

void TestDeviceSettingsStore::storeWritesItsDevicesOnce() {
    QFETCH(bool, allThree);
    QFETCH(QByteArray, saved);
    WorkingFolder wd;
    QVERIFY(wd.write("options.ini", "; mine\r\n[Edits]\r\nnote=keep\r\n\r\n[Other]\r\nx=1\r\n"));
    DeviceTable values = DeviceSettingsDefaults();
    values.NameRele = "Реле";
    values.AdrRele = "4 ";
    values.AdrSensor = "";
    int syncs = 0;
    const ScopedSeam<SettingsFile::SetSyncHook> flushes([&](int fd) {
        ++syncs;
        return ::fdatasync(fd);
    });
    const ino_t before = targetStat(wd.path("options.ini")).st_ino;
    DeviceSettingsStore store;
    auto save = [&] {
        if (allThree)
            store.Store(values, {TDevice::Rele, TDevice::Sensor, TDevice::Led});
        else
            store.Store(values, {TDevice::Led});
    };
    save();
    QCOMPARE(wd.read("options.ini"), saved);
    QCOMPARE(syncs, 1);
    QVERIFY(targetStat(wd.path("options.ini")).st_ino != before);

    save();
    QCOMPARE(syncs, 1);
    QCOMPARE(wd.read("options.ini"), saved);
}

// A refused save says which file and why, leaves the file as it was, and is one error line in
// the system log.
void TestDeviceSettingsStore::refusedStoreWritesNothingAndIsLogged_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason"); // %file for the file's full path
    QTest::newRow("read-only file, even for root")
        << "chmod 444"
        << "Unable to write to ./options.ini\n%file: the file is read-only";
    QTest::newRow("immutable file") << "chattr +i"
                                    << "Unable to write to ./options.ini\n%file: Operation not "
                                       "permitted";
    QTest::newRow("a line break in a name") << "line break"
                                            << "Cannot store a line break in ./options.ini";
}

void TestDeviceSettingsStore::refusedStoreWritesNothingAndIsLogged() {
    QFETCH(QString, how);
    QFETCH(QString, reason);
    WorkingFolder wd;
    CollectedLog log;
    const QByteArray before = win1251("[Edits]\r\ntxtSetNameRele=Реле\r\ntxtSetAdrRele=1\r\n");
    QVERIFY(wd.write("options.ini", before));
    const QString file = wd.path("options.ini");
    reason.replace("%file", file);
    DeviceTable values = DeviceSettingsDefaults();
    values.AdrSensor = "8";
    RefusingFile refusing(file, how);
    if (refusing.unsupported())
        QSKIP("this file system cannot make a file immutable");
    if (how == "line break")
        values.NameLed = "Свет\r2";
    else
        QVERIFY(refusing.made());

    DeviceSettingsStore store;
    QString refusal;
    try {
        store.Store(values, {TDevice::Rele, TDevice::Sensor, TDevice::Led});
    } catch (const Exception& e) {
        refusal = e.Message();
    }
    QCOMPARE(refusal, reason);
    QCOMPARE(wd.read("options.ini"), before);
    QCOMPARE(log.lines(), QStringList{"error: Settings not saved to \"./options.ini\": " +
                                      QString(reason).replace('\n', "; ")});
}

VELORIN_TEST_GUILESS_MAIN(TestDeviceSettingsStore)
#include "tst_devicesettingsstore.moc"
