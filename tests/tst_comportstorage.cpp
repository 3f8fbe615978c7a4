// The port settings in their INI file: what a store writes, and what a load makes of any file.
#include "Bytes.h"
#include "ChildProcess.h"
#include "PortSettingsSamples.h"
#include "ScratchFolder.h"
#include "TestMain.h"
#include "platform/serial/ComPort.h"
#include "platform/serial/ComPortStorage.h"

#include <QFileInfo>
#include <QTest>

#include <unistd.h>

// For QCOMPARE's failure messages.
char* toString(const TComPortSettings& s) {
    // QTest uses this overload to print TComPortSettings when a QCOMPARE fails; the enums print as
    // their numbers, not their names.
    const TComFlowControl& f = s.FlowControl;
    return QTest::toString(
        QStringLiteral("Port=\"%1\" BaudRate=%2 Custom=%3 StopBits=%4 DataBits=%5 Parity=%6 "
                       "flow RTS=%7 CTS=%8 DSR=%9 DTR=%10 XonIn=%11 XonOut=%12")
            .arg(s.Port)
            .arg(int(s.BaudRate))
            .arg(s.CustomBaudRate)
            .arg(int(s.StopBits))
            .arg(int(s.DataBits))
            .arg(int(s.Parity))
            .arg(int(f.ControlRTS))
            .arg(f.OutCTSFlow)
            .arg(f.OutDSRFlow)
            .arg(int(f.ControlDTR))
            .arg(f.XonXoffIn)
            .arg(f.XonXoffOut));
}

namespace {

// Takes the settings by value and returns the changed copy, so one base can feed several rows.
TComPortSettings withFlow(TComPortSettings settings, TFlowControl flow) {
    settings.FlowControl.SetFlowControl(flow);
    return settings;
}

// Flags that no one-word choice stands for; only "Custom" keeps them.
TComPortSettings customFlags() {
    // RTS and DTR enabled with Xon/Xoff on input only; firstStore expects these to be stored as
    // "FlowControl=Custom".
    TComPortSettings settings;
    settings.FlowControl.ControlRTS = TRTSFlowControl::rtsEnable;
    settings.FlowControl.ControlDTR = TDTRFlowControl::dtrEnable;
    settings.FlowControl.XonXoffIn = true;
    return settings;
}

} // namespace

class TestComPortStorage : public QObject {
    Q_OBJECT
private slots:
    void firstStore_data();
    void firstStore();
    void storeKeepsTheRestOfTheFile_data();
    void storeKeepsTheRestOfTheFile();
    void roundTrip_data();
    void roundTrip();
    void load_data();
    void load();
    void loadWithoutFileLeavesSettings();
    void storeWithoutAccess_data();
    void storeWithoutAccess();
    void portNameWithALineBreakIsNotStored_data();
    void portNameWithALineBreakIsNotStored();
    void fileAboveTheBoundIsNeitherReadNorWritten();
};

void TestComPortStorage::firstStore_data() {
    QTest::addColumn<TComPortSettings>("settings");
    QTest::addColumn<QByteArray>("file");
    // Each file column is the whole new file: the [ComPort] header, then the keys in a fixed
    // order, each line ending in CR LF.
    QTest::newRow("defaults") << TComPortSettings{}
                              << bytes("[ComPort]\r\nPort=COM1\r\nBaudRate=9600\r\nStopBits=1\r\n"
                                       "DataBits=8\r\nParity=None\r\nFlowControl=None\r\n");
    // CustomBaudRate is written only here, right after BaudRate=Custom; the other rows have no
    // such line.
    TComPortSettings custom = withFlow(TComPortSettings{}, TFlowControl::fcSoftware);
    custom.Port = "/dev/pts/4";
    custom.BaudRate = TBaudRate::brCustom;
    custom.CustomBaudRate = 250000;
    custom.StopBits = TStopBits::sbOne5StopBits;
    custom.DataBits = TDataBits::dbFive;
    custom.Parity = TParityBits::prSpace;
    QTest::newRow("custom rate between BaudRate and StopBits")
        << custom
        << bytes("[ComPort]\r\nPort=/dev/pts/4\r\nBaudRate=Custom\r\nCustomBaudRate=250000\r\n"
                 "StopBits=1.5\r\nDataBits=5\r\nParity=Space\r\nFlowControl=Software\r\n");
    QTest::newRow("hardware flow, empty port")
        <<
        [] {
            TComPortSettings s = withFlow(TComPortSettings{}, TFlowControl::fcHardware);
            // An empty port is still written, as "Port=" with nothing after it.
            s.Port = "";
            s.Parity = TParityBits::prMark;
            return s;
        }()
        << bytes("[ComPort]\r\nPort=\r\nBaudRate=9600\r\nStopBits=1\r\nDataBits=8\r\n"
                 "Parity=Mark\r\nFlowControl=Hardware\r\n");
    QTest::newRow("flags of no choice") << customFlags()
                                        << bytes("[ComPort]\r\nPort=COM1\r\nBaudRate=9600\r\n"
                                                 "StopBits=1\r\nDataBits=8\r\nParity=None\r\n"
                                                 "FlowControl=Custom\r\n");
}

void TestComPortStorage::firstStore() {
    QFETCH(TComPortSettings, settings);
    QFETCH(QByteArray, file);
    // No file exists before the store, so the bytes read back are everything the store wrote.
    ScratchFolder folder("test.ini");
    StoreComPortSettings(settings, folder.filePath());
    QCOMPARE(folder.bytes(), file);
}

// The file's other lines stay byte for byte; new lines end as the file's lines do where they
// end in CR alone, else in CR LF.
void TestComPortStorage::storeKeepsTheRestOfTheFile_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // The section and key match in any letter case: PARITY=odd under [comport] is rewritten in
    // place as PARITY=Even with the key's own spelling, the keys it lacks follow Extra=1, and
    // [Other]'s Port=keep is untouched.
    QTest::newRow("LF") << bytes("; by hand\n[Other]\nPort=keep\n[comport]\nPARITY=odd\nExtra=1\n")
                        << bytes("; by hand\n[Other]\nPort=keep\n[comport]\nPARITY=Even\n"
                                 "Extra=1\nPort=/dev/ttyUSB1\r\nBaudRate=115200\r\n"
                                 "StopBits=2\r\nDataBits=7\r\nFlowControl=Hardware\r\n");
    // The same file with CR alone: the added lines end in CR too, where the LF file above got CR
    // LF.
    QTest::newRow("CR") << bytes("; by hand\r[Other]\rPort=keep\r[comport]\rPARITY=odd\rExtra=1\r")
                        << bytes("; by hand\r[Other]\rPort=keep\r[comport]\rPARITY=Even\r"
                                 "Extra=1\rPort=/dev/ttyUSB1\rBaudRate=115200\r"
                                 "StopBits=2\rDataBits=7\rFlowControl=Hardware\r");
}

void TestComPortStorage::storeKeepsTheRestOfTheFile() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    ScratchFolder folder("test.ini");
    QVERIFY(folder.put(before));
    StoreComPortSettings(unusualPortSettings(), folder.filePath());
    QCOMPARE(folder.bytes(), after);
}

void TestComPortStorage::roundTrip_data() {
    QTest::addColumn<TComPortSettings>("settings");
    QTest::newRow("defaults") << TComPortSettings{};
    QTest::newRow("unusual") << unusualPortSettings();
    QTest::newRow("software flow") << withFlow(unusualPortSettings(), TFlowControl::fcSoftware);
    QTest::newRow("no flow") << withFlow(unusualPortSettings(), TFlowControl::fcNone);
    TComPortSettings custom = unusualPortSettings();
    custom.BaudRate = TBaudRate::brCustom;
    custom.CustomBaudRate = 31250;
    custom.Port = "ПОРТ 2";
    QTest::newRow("custom rate, cyrillic port") << custom;
    // One row per text in the rate list, its index cast to TBaudRate, so every listed rate must
    // round-trip; each row is named by its text.
    for (int rate = 0; rate < ComPortTexts::BaudRates().size(); ++rate) {
        TComPortSettings s;
        s.BaudRate = static_cast<TBaudRate>(rate);
        QTest::addRow("baud rate %s", qPrintable(ComPortTexts::BaudRates().at(rate))) << s;
    }
}

void TestComPortStorage::roundTrip() {
    QFETCH(TComPortSettings, settings);
    ScratchFolder folder("test.ini");
    StoreComPortSettings(settings, folder.filePath());
    // Loaded into settings that differ in everything stored, so that every key must be read.
    TComPortSettings loaded = settings;
    loaded.Port = "elsewhere";
    // Whichever rate the row has, loaded gets another: 110 unless the row already has 110, then
    // 300.
    loaded.BaudRate = settings.BaudRate == TBaudRate::br110 ? TBaudRate::br300 : TBaudRate::br110;
    // Only a custom rate is stored with its number; for a listed rate the file has no
    // CustomBaudRate, the load leaves it as is, and changing it here would fail the compare.
    if (settings.BaudRate == TBaudRate::brCustom)
        loaded.CustomBaudRate = 1;
    loaded.StopBits = TStopBits::sbOne5StopBits;
    loaded.DataBits = TDataBits::dbSix;
    loaded.Parity = TParityBits::prMark;
    loaded.FlowControl.ControlRTS = TRTSFlowControl::rtsToggle;
    loaded.FlowControl.OutCTSFlow = !settings.FlowControl.OutCTSFlow;
    loaded.FlowControl.XonXoffIn = !settings.FlowControl.XonXoffIn;
    // Guards the choices above: a row that already had 1.5 stop bits, six data bits or mark parity
    // would leave that key unchecked, so it fails here instead.
    QVERIFY(loaded.StopBits != settings.StopBits && loaded.DataBits != settings.DataBits &&
            loaded.Parity != settings.Parity);
    // Reads the stored file back into loaded; every field changed above must come back as it was
    // stored.
    LoadComPortSettings(loaded, folder.filePath());
    QCOMPARE(loaded, settings);
}

// Each row: the file's "[ComPort]" lines, loaded into unusualPortSettings(), and the changes
// expected.
void TestComPortStorage::load_data() {
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<TComPortSettings>("expected");
    const TComPortSettings start = unusualPortSettings();
    // Copies start, applies the row's change and returns the copy, so each expected value differs
    // from start only in the fields named.
    auto changed = [&](auto change) {
        TComPortSettings s = start;
        change(s);
        return s;
    };

    QTest::newRow("no keys") << bytes("") << start;
    QTest::newRow("other section only") << bytes("[Other]\r\nParity=Odd\r\n") << start;
    QTest::newRow("one key, the rest kept")
        << bytes("DataBits=5\r\n") << changed([](auto& s) { s.DataBits = TDataBits::dbFive; });
    // Keys and values match whatever their letter case.
    QTest::newRow("values in other letter case")
        << bytes("parity=odd\r\nFLOWCONTROL=SOFTWARE\r\nbaudrate=custom\r\n"
                 "custombaudrate=600\r\n")
        << changed([](auto& s) {
               s.Parity = TParityBits::prOdd;
               s.FlowControl.SetFlowControl(TFlowControl::fcSoftware);
               s.BaudRate = TBaudRate::brCustom;
               s.CustomBaudRate = 600;
           });
    QTest::newRow("quoted and padded values")
        << bytes("StopBits = \"1.5\"\r\nPort=' COM7 '\r\n") << changed([](auto& s) {
               s.StopBits = TStopBits::sbOne5StopBits;
               s.Port = " COM7 ";
           });
    // A rate not in the list gives 9600, not the rate held before; the next three rows show the
    // same for stop bits, data bits and parity, each with its own default.
    QTest::newRow("baud rate not in the list")
        << bytes("BaudRate=12345\r\n") << changed([](auto& s) { s.BaudRate = TBaudRate::br9600; });
    QTest::newRow("stop bits not in the list")
        << bytes("StopBits=3\r\n")
        << changed([](auto& s) { s.StopBits = TStopBits::sbOneStopBit; });
    QTest::newRow("data bits not in the list")
        << bytes("DataBits=\r\n") << changed([](auto& s) { s.DataBits = TDataBits::dbEight; });
    QTest::newRow("parity not in the list")
        << bytes("Parity=Nonesuch\r\n") << changed([](auto& s) { s.Parity = TParityBits::prNone; });
    // Unlike the other keys, an unknown flow value or "Custom" leaves the flags as they were.
    QTest::newRow("flow control not in the list keeps the flags")
        << bytes("FlowControl=Xon\r\n") << start;
    QTest::newRow("flow control Custom keeps the flags")
        << bytes("FlowControl=custom\r\n") << start;
    QTest::newRow("flow control None")
        << bytes("FlowControl=None\r\n") << withFlow(start, TFlowControl::fcNone);
    QTest::newRow("empty port") << bytes("Port=\r\n") << changed([](auto& s) { s.Port = ""; });
    QTest::newRow("any text is a port")
        << bytes("Port=/dev/pts/17\r\n") << changed([](auto& s) { s.Port = "/dev/pts/17"; });
    QTest::newRow("custom rate") << bytes("BaudRate=Custom\r\nCustomBaudRate=250000\r\n")
                                 << changed([](auto& s) {
                                        s.BaudRate = TBaudRate::brCustom;
                                        s.CustomBaudRate = 250000;
                                    });
    // Empty, non-numeric, partly numeric, negative, zero, and a number too big for an int all give
    // 9600.
    for (const char* rate : {"", "fast", "12k", "-300", "0", "99999999999"}) {
        QTest::addRow("custom rate \"%s\" gives 9600", rate)
            << "BaudRate=Custom\r\nCustomBaudRate=" + QByteArray(rate) + "\r\n"
            << changed([](auto& s) {
                   s.BaudRate = TBaudRate::brCustom;
                   s.CustomBaudRate = 9600;
               });
    }
    QTest::newRow("custom rate missing gives 9600")
        << bytes("BaudRate=Custom\r\n") << changed([](auto& s) {
               s.BaudRate = TBaudRate::brCustom;
               s.CustomBaudRate = 9600;
           });
    // With a listed rate the CustomBaudRate line is ignored, and start's own value stays.
    QTest::newRow("custom rate ignored for a listed rate")
        << bytes("BaudRate=19200\r\nCustomBaudRate=300\r\n")
        << changed([](auto& s) { s.BaudRate = TBaudRate::br19200; });
    // A CR-only file: the Parity=Even under [Other] must not reach the settings.
    QTest::newRow("CR line ends") << bytes(
                                         "[ComPort]\rParity=Odd\rPort=COM7\r[Other]\rParity=Even\r")
                                  << changed([](auto& s) {
                                         s.Parity = TParityBits::prOdd;
                                         s.Port = "COM7";
                                     });
    // In a CR LF file a lone CR is not a line end, so it stays in the port name.
    QTest::newRow("lone CR inside the port name of a CR LF file")
        << bytes("Port=/dev/ttyUSB0\rX\r\nParity=Odd\r\n") << changed([](auto& s) {
               s.Port = "/dev/ttyUSB0\rX";
               s.Parity = TParityBits::prOdd;
           });
}

void TestComPortStorage::load() {
    QFETCH(QByteArray, lines);
    QFETCH(TComPortSettings, expected);
    ScratchFolder folder("test.ini");
    // Rows that begin with "[" bring their own sections; the rest get a [ComPort] header put in
    // front.
    QVERIFY(folder.put(lines.startsWith('[') ? lines : "[ComPort]\r\n" + lines));
    TComPortSettings settings = unusualPortSettings();
    LoadComPortSettings(settings, folder.filePath());
    QCOMPARE(settings, expected);
}

void TestComPortStorage::loadWithoutFileLeavesSettings() {
    ScratchFolder folder("test.ini");
    TComPortSettings settings = unusualPortSettings();
    LoadComPortSettings(settings, folder.filePath());
    QCOMPARE(settings, unusualPortSettings());
    // Loading must not create the missing file.
    QVERIFY(!folder.exists());

    // The one exception: with the rate already "Custom", the missing CustomBaudRate gives 9600.
    settings.BaudRate = TBaudRate::brCustom;
    LoadComPortSettings(settings, folder.filePath());
    QCOMPARE(settings.BaudRate, TBaudRate::brCustom);
    QCOMPARE(settings.CustomBaudRate, 9600);

    // A file the user may not read is no failure either.
    QVERIFY(folder.put("[ComPort]\r\nParity=Odd\r\n"));
    // The folder gets mode 0755 and the file 0200, write-only for its owner.
    QVERIFY(folder.giveToNobody(0755, 0200));
    // The load runs under ChildProcess::dropToNobody, and its outcome comes back as text: the
    // exception message, or whether the settings changed.
    const QString result = ChildProcess::run(ChildProcess::dropToNobody, [&] {
        TComPortSettings s = unusualPortSettings();
        try {
            LoadComPortSettings(s, folder.filePath());
        } catch (const EComPort& e) {
            return e.Message();
        }
        return s == unusualPortSettings() ? QStringLiteral("unchanged") : QStringLiteral("changed");
    });
    QCOMPARE(result, "unchanged");
}

// In a folder the user may not write, an existing writable "test.ini" is still stored (in
// place), as on the original platform; a missing one cannot be made, and the message says where
// and why on a second line.
void TestComPortStorage::storeWithoutAccess_data() {
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QString>("reason");
    QTest::newRow("writable file") << true << "";
    QTest::newRow("no file") << false << "cannot create a file in the folder: Permission denied";
}

void TestComPortStorage::storeWithoutAccess() {
    QFETCH(bool, fileExists);
    QFETCH(QString, reason);
    ScratchFolder folder("test.ini");
    if (fileExists)
        QVERIFY(folder.put("; mine\r\n"));
    // The folder gets mode 0555, so nothing new can be made in it, and the file 0644.
    QVERIFY(folder.giveToNobody(0555, 0644));
    const QString result = ChildProcess::run(ChildProcess::dropToNobody, [&] {
        try {
            StoreComPortSettings(TComPortSettings{}, folder.filePath());
            return QStringLiteral("stored");
        } catch (const EComPort& e) {
            return e.Message();
        }
    });
    // Stored in place: the file's own line is kept, the section follows it, and the folder holds
    // no other entry afterwards.
    if (fileExists) {
        QCOMPARE(result, "stored");
        QVERIFY(folder.bytes().startsWith("; mine\r\n[ComPort]\r\nPort="));
        QCOMPARE(folder.entries(), QStringList{"test.ini"});
        return;
    }
    // The first line is fixed; the second gives the path, a colon and the reason.
    QCOMPARE(result, "Failed to store settings\n" + folder.filePath() + ": " + reason);
    QVERIFY(!folder.exists());
}

// A name with a line break (a lone CR kept from an edited file) would end its line early; it is
// refused, with why on a second line, and the file stays as it was, or absent.
void TestComPortStorage::portNameWithALineBreakIsNotStored_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QByteArray>("before"); // empty: no file
    QTest::newRow("lone CR, as loaded")
        << "/dev/ttyUSB0\rX" << bytes("[ComPort]\r\nPort=/dev/ttyUSB0\rX\r\n");
    // Written out, this name would end its line and add a BaudRate key of its own.
    QTest::newRow("CR LF and a key of its own, no file") << "COM1\r\nBaudRate=110" << QByteArray();
    QTest::newRow("LF at the end") << "COM1\n" << bytes("; mine\n");
}

void TestComPortStorage::portNameWithALineBreakIsNotStored() {
    QFETCH(QString, port);
    QFETCH(QByteArray, before);
    ScratchFolder folder("test.ini");
    // An empty before means no file is made, so the store meets a missing file.
    if (!before.isEmpty())
        QVERIFY(folder.put(before));
    TComPortSettings settings;
    settings.Port = port;
    try {
        StoreComPortSettings(settings, folder.filePath());
        QFAIL("a line break was stored");
    } catch (const EComPort& e) {
        QCOMPARE(e.Message(), "Failed to store settings\nThe port name holds a line break, which " +
                                  folder.filePath() + " cannot store; the file is left as it was");
    }
    // The refusal comes before anything is written: no file is created, and an existing one keeps
    // its exact bytes.
    QCOMPARE(folder.exists(), !before.isEmpty());
    QCOMPARE(folder.bytes(), before);
}

// A test.ini larger than a settings file may be is not read: the settings stay as they are, as
// for a missing file, and the load says so with the file's size; nor is it written over.
void TestComPortStorage::fileAboveTheBoundIsNeitherReadNorWritten() {
    ScratchFolder folder("test.ini");
    QVERIFY(folder.put("[ComPort]\r\nParity=Odd\r\n"));
    // Grows the file to 1 << 30 = 1073741824 bytes, shown as "1.0 GiB" in the message, above the
    // stated 64 MiB limit.
    QVERIFY(ScratchFolder::makeSparse(folder.filePath(), qint64(1) << 30));
    // Both messages share this text: the load adds a line saying the settings are unused, the
    // store adds ", and is not written over".
    const QString said = folder.filePath() +
                         ": the file is 1.0 GiB (1073741824 bytes), more than a settings file "
                         "may be (64 MiB)";
    TComPortSettings settings = unusualPortSettings();
    try {
        LoadComPortSettings(settings, folder.filePath());
        QFAIL("the file was read");
    } catch (const EComPort& e) {
        QCOMPARE(e.Message(), "Failed to load settings\n" + said +
                                  "\nThe file is left as it is: its settings are not used, and it "
                                  "is not written over");
    }
    // The refused load must leave every field as it was before the throw.
    QCOMPARE(settings, unusualPortSettings());
    try {
        StoreComPortSettings(settings, folder.filePath());
        QFAIL("the file was written over");
    } catch (const EComPort& e) {
        QCOMPARE(e.Message(), "Failed to store settings\n" + said + ", and is not written over");
    }
    // The size is unchanged and nothing else was created beside the file.
    QCOMPARE(QFileInfo(folder.filePath()).size(), qint64(1) << 30);
    QCOMPARE(folder.entries(), QStringList{"test.ini"});
}

VELORIN_TEST_GUILESS_MAIN(TestComPortStorage)
#include "tst_comportstorage.moc"
