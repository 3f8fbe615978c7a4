// Device names and addresses in "./options.ini": loading, saving from the settings page, and
// what the commands then use, with the real window and real files.
#include "Bytes.h"
#include "FileStatus.h"
#include "FormFixture.h"
#include "RefusingFile.h"
#include "ScopedSeam.h"
#include "WindowTestMain.h"
#include "WorkingFolder.h"
#include "app/DeviceSettings.h"
#include "platform/files/SettingsFile.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Each test slot, as opposed to the _data slots, builds its own WorkingFolder and FormFixture, so
// no test sees another's options.ini or window. All but one fixture are built with
// PortAtStart::Closed; the exception is the test that reads f.frames().
class TestDeviceSettings : public QObject {
    Q_OBJECT
private slots:
    void loadDefaults_data();
    void loadDefaults();
    void firstSaveWritesTheSectionInOrder();
    void saveKeepsWhatItDoesNotKnow();
    void savedAddressAppliesFromTheNextCommand();
    void longNameSurvivesSaveAndLoad();
    void lineBreakInANameKeepsTheFirstLine();
    void refusedSaveChangesNothing_data();
    void refusedSaveChangesNothing();
    void oneWriteAndOneFlushPerClick();
    void hiddenButtonsSaveOneDevice();
};

void TestDeviceSettings::loadDefaults_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("fields"); // name, address for each device
    // These are what a missing key loads as: each device's name, then its address, for the relay,
    // the sensor and the LED controller.
    const QStringList defaults{"РАДИО РЕЛЕ", "1", "РАДИО ДАТЧИК", "2", "КОНТРОЛЛЕР LED", "3"};
    QTest::newRow("no file") << QByteArray() << defaults;
    QTest::newRow("other section only") << QByteArray("[Other]\r\ntxtSetAdrRele=9\r\n") << defaults;
    QTest::newRow("empty sensor address stays empty")
        << QByteArray("[Edits]\r\ntxtSetAdrSensor=\r\n")
        << QStringList{"РАДИО РЕЛЕ", "1", "РАДИО ДАТЧИК", "", "КОНТРОЛЛЕР LED", "3"};
    // The last row shows three things. The section and key names match in any letter case. The
    // bytes built with win1251 load as the Cyrillic text. A blank after a value is dropped on
    // load, so "7 " shows as "7".
    QTest::newRow("stored values, any key case")
        << win1251("[edits]\r\nTXTSETNAMELED=Свет 2\r\ntxtSetAdrLed=7 \r\n")
        << QStringList{"РАДИО РЕЛЕ", "1", "РАДИО ДАТЧИК", "2", "Свет 2", "7"};
}

// The same six values are checked in three places: the edit fields, the device table in f.state,
// and the relay and LED name labels at fields[0] and fields[4].
void TestDeviceSettings::loadDefaults() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, fields);
    WorkingFolder wd;
    if (!file.isEmpty())
        QVERIFY(wd.write("options.ini", file));
    FormFixture f(PortAtStart::Closed);
    TForm1& form = *f.form;
    LoadDeviceSettings(form);
    const QStringList shown{form.txtSetNameRele->text(),   form.txtSetAdrRele->text(),
                            form.txtSetNameSensor->text(), form.txtSetAdrSensor->text(),
                            form.txtSetNameLed->text(),    form.txtSetAdrLed->text()};
    QCOMPARE(shown, fields);
    const DeviceTable& t = f.state.Devices;
    QCOMPARE(QStringList({t.NameRele, t.AdrRele, t.NameSensor, t.AdrSensor, t.NameLed, t.AdrLed}),
             fields);
    QCOMPARE(form.lblNameRele->text(), fields[0]);
    QCOMPARE(form.lblNameLed->text(), fields[4]);
    // Only the "no file" row has empty bytes, and for it, loading must not create options.ini.
    if (file.isEmpty())
        QVERIFY(!QFile::exists(wd.path("options.ini")));
}

// With no file, clicking Button8 writes a new [Edits] section. The keys go in device order, each
// name before its address, and every line ends in CRLF.
void TestDeviceSettings::firstSaveWritesTheSectionInOrder() {
    WorkingFolder wd;
    FormFixture f(PortAtStart::Closed);
    QTest::mouseClick(f.form->Button8, Qt::LeftButton);
    QVERIFY(f.errors.isEmpty());
    QCOMPARE(wd.read("options.ini"),
             win1251("[Edits]\r\ntxtSetNameRele=РАДИО РЕЛЕ\r\ntxtSetAdrRele=1\r\n"
                     "txtSetNameSensor=РАДИО ДАТЧИК\r\ntxtSetAdrSensor=2\r\n"
                     "txtSetNameLed=КОНТРОЛЛЕР LED\r\ntxtSetAdrLed=3\r\n"));
    QCOMPARE(f.form->lblNameSensor->text(), "РАДИО ДАТЧИК");
}

// This shows what a save keeps. The comment line, the unknown "note" key, the blank line and
// [Calibration] all survive. txtSetAdrSensor is updated where it stands. The five missing keys go
// after the section's last key and before its blank line, in the order of a new file.
void TestDeviceSettings::saveKeepsWhatItDoesNotKnow() {
    WorkingFolder wd;
    const QByteArray before = "; bench 3\r\n[Edits]\r\ntxtSetAdrSensor=5\r\nnote=keep\r\n\r\n"
                              "[Calibration]\r\noffset=2\r\n";
    QVERIFY(wd.write("options.ini", before));
    FormFixture f(PortAtStart::Closed);
    LoadDeviceSettings(*f.form);
    f.form->txtSetAdrSensor->setText("6");
    QTest::mouseClick(f.form->Button8, Qt::LeftButton);
    QCOMPARE(
        wd.read("options.ini"),
        win1251("; bench 3\r\n[Edits]\r\ntxtSetAdrSensor=6\r\nnote=keep\r\n"
                "txtSetNameRele=РАДИО РЕЛЕ\r\ntxtSetAdrRele=1\r\ntxtSetNameSensor=РАДИО ДАТЧИК\r\n"
                "txtSetNameLed=КОНТРОЛЛЕР LED\r\ntxtSetAdrLed=3\r\n\r\n"
                "[Calibration]\r\noffset=2\r\n"));
}

// The first btnReleOn click still sends address "1" even though the field shows "4 ", because the
// device table changes only on save. After Button8, the next command carries "4 " with its blank
// kept, and so does the file.
void TestDeviceSettings::savedAddressAppliesFromTheNextCommand() {
    WorkingFolder wd;
    FormFixture f;
    TForm1& form = *f.form;
    form.txtSetAdrRele->setText("4 ");
    QTest::mouseClick(form.btnReleOn, Qt::LeftButton); // edited, not saved
    QTest::mouseClick(form.Button8, Qt::LeftButton);
    QTest::mouseClick(form.btnReleOn, Qt::LeftButton);
    QCOMPARE(f.frames(), QStringList({"!SetR1_1\r", "!SetR1_4 \r"}));
    QVERIFY(wd.read("options.ini").contains("txtSetAdrRele=4 \r\n"));
}

// Longer than a line edit's default limit of 32767 characters.
void TestDeviceSettings::longNameSurvivesSaveAndLoad() {
    WorkingFolder wd;
    // This is 40003 characters in all. The first fixture sits in its own block, so its window is
    // gone before the second fixture loads the file.
    const QString longName = QString(40000, u'Ж') + "end";
    {
        FormFixture f(PortAtStart::Closed);
        f.form->txtSetNameRele->setText(longName);
        QTest::mouseClick(f.form->Button8, Qt::LeftButton);
        QVERIFY(f.errors.isEmpty());
    }
    FormFixture f(PortAtStart::Closed);
    LoadDeviceSettings(*f.form);
    QCOMPARE(f.form->txtSetNameRele->Value(), longName);
    QCOMPARE(f.state.Devices.NameRele, longName);
}

// A name pasted with a line break must not become extra keys in the file: the field keeps its
// first line, and all three devices are saved.
void TestDeviceSettings::lineBreakInANameKeepsTheFirstLine() {
    WorkingFolder wd;
    // A stored relay name makes the save update an existing key rather than only append new ones.
    QVERIFY(wd.write("options.ini", "[Edits]\r\ntxtSetNameRele=old\r\n"));
    FormFixture f(PortAtStart::Closed);
    LoadDeviceSettings(*f.form);
    f.form->txtSetNameRele->setText("changed");
    f.form->txtSetAdrRele->setText("5");
    // The text after the line break has the form of a key line that would set the relay address to
    // 9. Only "new" is kept, so "=9" appears nowhere in the file.
    f.form->txtSetNameLed->setText("new\r\ntxtSetAdrRele=9");
    QTest::mouseClick(f.form->Button8, Qt::LeftButton);
    QVERIFY(f.errors.isEmpty());
    const QByteArray saved = wd.read("options.ini");
    // The relay's edited name and address are still saved, so one bad field does not stop the
    // others.
    QVERIFY2(saved.startsWith("[Edits]\r\ntxtSetNameRele=changed\r\ntxtSetAdrRele=5\r\n"),
             saved.constData());
    QVERIFY(saved.contains("txtSetNameLed=new\r\n"));
    QVERIFY(!saved.contains("=9"));
    QCOMPARE(f.state.Devices.NameLed, "new");
    QCOMPARE(f.form->lblNameLed->text(), "new");
}

// A refused "Сохранить" leaves the file, the device table and the labels of all three devices
// as they were, and says which file and why on a second line.
void TestDeviceSettings::refusedSaveChangesNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    // The read-only row expects the program's own wording, so the refusal does not depend on the
    // open failing, which it need not do for root. The immutable row expects the system's error
    // text.
    QTest::newRow("read-only file, even for root") << "chmod 444"
                                                   << "the file is read-only";
    QTest::newRow("immutable file") << "chattr +i"
                                    << "Operation not permitted";
}

void TestDeviceSettings::refusedSaveChangesNothing() {
    QFETCH(QString, how);
    QFETCH(QString, reason);
    WorkingFolder wd;
    const QByteArray before = win1251("[Edits]\r\ntxtSetNameRele=Реле\r\ntxtSetAdrRele=1\r\n");
    QVERIFY(wd.write("options.ini", before));
    FormFixture f(PortAtStart::Closed);
    LoadDeviceSettings(*f.form);
    f.form->txtSetNameRele->setText("Новое");
    f.form->txtSetAdrRele->setText("8");
    f.form->txtSetNameLed->setText("Свет");
    const QString file = wd.path("options.ini");
    {
        RefusingFile refusing(file, how);
        // chattr +i needs a file system that supports it; elsewhere the row is skipped rather than
        // failed.
        if (refusing.unsupported())
            QSKIP("this file system cannot make a file immutable");
        QVERIFY(refusing.made());
        // The click happens while `refusing` is in scope; the block closes before the file is read
        // back.
        QTest::mouseClick(f.form->Button8, Qt::LeftButton);
    }
    // Exactly one error is reported. Only its end is checked: the text after "|", with the full
    // path and reason on the second line.
    QCOMPARE(f.errors.size(), 1);
    QVERIFY2(
        f.errors[0].endsWith("|Unable to write to ./options.ini.\n" + file + ": " + reason + "."),
        qPrintable(f.errors[0]));
    QCOMPARE(wd.read("options.ini"), before);
    QCOMPARE(f.state.Devices.NameRele, "Реле");
    QCOMPARE(f.state.Devices.AdrRele, "1");
    QCOMPARE(f.form->lblNameRele->text(), "Реле");
    // The LED name was edited too, yet it keeps its old value, so a refused save changes no device
    // at all.
    QCOMPARE(f.state.Devices.NameLed, "КОНТРОЛЛЕР LED");
    QCOMPARE(f.form->lblNameLed->text(), "КОНТРОЛЛЕР LED");
}

// "Сохранить" stores its six keys with one replacement of the file and one flush to the disk.
void TestDeviceSettings::oneWriteAndOneFlushPerClick() {
    WorkingFolder wd;
    QVERIFY(wd.write("options.ini", "; mine\r\n"));
    FormFixture f(PortAtStart::Closed);
    LoadDeviceSettings(*f.form);
    f.form->txtSetAdrSensor->setText("22");
    int syncs = 0;
    // The hook counts flushes and still calls fdatasync, so the data still reaches the disk.
    const ScopedSeam<SettingsFile::SetSyncHook> flushes([&](int fd) {
        ++syncs;
        return ::fdatasync(fd);
    });
    const ino_t before = targetStat(wd.path("options.ini")).st_ino;
    QTest::mouseClick(f.form->Button8, Qt::LeftButton);
    QCOMPARE(f.errors, QStringList{});
    QCOMPARE(syncs, 1);
    QCOMPARE(wd.read("options.ini"),
             win1251("; mine\r\n[Edits]\r\ntxtSetNameRele=РАДИО РЕЛЕ\r\ntxtSetAdrRele=1\r\n"
                     "txtSetNameSensor=РАДИО ДАТЧИК\r\ntxtSetAdrSensor=22\r\n"
                     "txtSetNameLed=КОНТРОЛЛЕР LED\r\ntxtSetAdrLed=3\r\n"));
    // A different inode means the save put a new file in place rather than rewriting the old one.
    QVERIFY(targetStat(wd.path("options.ini")).st_ino != before);
    QCOMPARE(f.state.Devices.AdrSensor, "22");

    // Pressed again with nothing changed: nothing is written, nothing flushed.
    QTest::mouseClick(f.form->Button8, Qt::LeftButton);
    QCOMPARE(syncs, 1);
}

void TestDeviceSettings::hiddenButtonsSaveOneDevice() {
    WorkingFolder wd;
    FormFixture f(PortAtStart::Closed);
    TForm1& form = *f.form;
    form.txtSetAdrLed->setText("30");
    form.txtSetAdrRele->setText("10");
    // Button4Click is called directly, not through a mouse click. As the file shows, it writes
    // only the LED controller's two keys, so the relay address edited to "10" stays "1" in the
    // table.
    form.Button4Click();
    QCOMPARE(wd.read("options.ini"),
             win1251("[Edits]\r\ntxtSetNameLed=КОНТРОЛЛЕР LED\r\ntxtSetAdrLed=30\r\n"));
    QCOMPARE(f.state.Devices.AdrLed, "30");
    QCOMPARE(f.state.Devices.AdrRele, "1");
}

VELORIN_TEST_MAIN(TestDeviceSettings)
#include "tst_devicesettings.moc"
