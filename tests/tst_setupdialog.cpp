// The port set-up dialog: its lists, where they open, and what it hands back.
#include "PortSettingsSamples.h"
#include "PtyPair.h"
#include "ScopedSeam.h"
#include "WindowTestMain.h"
#include "platform/serial/ComPortStorage.h"
#include "platform/serial/SerialPortList.h"
#include "platform/widgets/ComSetupDialog.h"
#include "platform/widgets/LongText.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>

#include <atomic>
#include <memory>

namespace {

QStringList itemsOf(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

QComboBox* listOf(const TComSetupFrm& dialog, const char* name) {
    return dialog.findChild<QComboBox*>(QString::fromLatin1(name));
}

QPushButton* buttonOf(const TComSetupFrm& dialog, const QString& text) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

const QStringList kPorts{"/dev/ttyUSB1", "/dev/ttyS0", "/dev/ttyACM0"};

// A tool tip as the operator reads it: Qt shows a tip that looks like markup as rich text.
QString shownText(const QString& tip) {
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

// A port name as "./test.ini" gives it back at the next start.
QString storedAndLoaded(const QString& port) {
    QTemporaryDir folder;
    const QString ini = folder.filePath("test.ini");
    TComPortSettings settings;
    settings.Port = port;
    StoreComPortSettings(settings, ini);
    TComPortSettings loaded;
    LoadComPortSettings(loaded, ini);
    return loaded.Port;
}

// The dialog on screen, opened at a port name the system does not list, as one kept in test.ini;
// nothing when it did not become active.
std::unique_ptr<TComSetupFrm> shownWithStoredPort(const QString& port) {
    TComPortSettings settings = unusualPortSettings();
    settings.Port = port;
    auto dialog = std::make_unique<TComSetupFrm>(settings, kPorts);
    dialog->show();
    if (!QTest::qWaitForWindowActive(dialog.get()))
        return nullptr;
    return dialog;
}

} // namespace

class TestSetupDialog : public QObject {
    Q_OBJECT
private slots:
    void layout();
    void listsOpenAtTheSettings_data();
    void listsOpenAtTheSettings();
    void portList_data();
    void portList();
    void okReturnsTheChoices();
    void customFlowKeepsTheFlags();
    void keyboard_data();
    void keyboard();
    void systemPortsCanBeListed();
    void typedPortIsUsedAsTyped_data();
    void typedPortIsUsedAsTyped();
    void adaptersAreToldApart();
    void stableNamesBesideKernelNames();
    void portBoxTakesOnlyWhatTestIniKeeps_data();
    void portBoxTakesOnlyWhatTestIniKeeps();
    void portNameThatCannotBeStoredIsToldAtOnce();
    void storedNameWithALineBreakIsShownAsItIs();
    void longStoredNameIsShownCutAndHandedBackWhole();
    void portDescriptionsShowAsPlainText();
};

void TestSetupDialog::layout() {
    TComSetupFrm dialog(TComPortSettings{}, kPorts);
    QCOMPARE(dialog.windowTitle(), "Setup");
    const auto groups = dialog.findChildren<QGroupBox*>();
    QCOMPARE(groups.size(), 1);
    QCOMPARE(groups.first()->title(), " Settings ");

    QStringList labels;
    for (const QLabel* label : groups.first()->findChildren<QLabel*>())
        labels << label->text();
    QCOMPARE(labels, (QStringList{"Port", "Baud rate", "Data bits", "Stop bits", "Parity",
                                  "Flow control"}));

    const char* names[] = {"cbPort",     "cbBaudRate", "cbDataBits",
                           "cbStopBits", "cbParity",   "cbFlowControl"};
    for (const char* name : names) {
        const QComboBox* list = listOf(dialog, name);
        QVERIFY2(list, name);
        // Only a port can be typed; the other lists take only their values.
        QVERIFY2(list->isEditable() == (QByteArray(name) == "cbPort"), name);
        QCOMPARE(list->parentWidget(), groups.first());
    }
    QCOMPARE(itemsOf(listOf(dialog, "cbBaudRate")),
             (QStringList{"Custom", "110", "300", "600", "1200", "2400", "4800", "9600", "14400",
                          "19200", "38400", "56000", "57600", "115200", "128000", "256000"}));
    QCOMPARE(itemsOf(listOf(dialog, "cbDataBits")), (QStringList{"5", "6", "7", "8"}));
    QCOMPARE(itemsOf(listOf(dialog, "cbStopBits")), (QStringList{"1", "1.5", "2"}));
    QCOMPARE(itemsOf(listOf(dialog, "cbParity")),
             (QStringList{"None", "Odd", "Even", "Mark", "Space"}));
    QCOMPARE(itemsOf(listOf(dialog, "cbFlowControl")),
             (QStringList{"Hardware", "Software", "None", "Custom"}));

    QPushButton* ok = buttonOf(dialog, "OK");
    QPushButton* cancel = buttonOf(dialog, "Cancel");
    QVERIFY(ok && cancel);
    QVERIFY(ok->isDefault());
    QVERIFY(!cancel->isDefault());

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QPoint screenCentre = dialog.screen()->availableGeometry().center();
    QVERIFY2((dialog.frameGeometry().center() - screenCentre).manhattanLength() <= 2,
             "not centred on the screen");
}

void TestSetupDialog::listsOpenAtTheSettings_data() {
    QTest::addColumn<TComPortSettings>("settings");
    QTest::addColumn<QStringList>("shown"); // port, baud, data, stop, parity, flow
    QTest::newRow("defaults") << TComPortSettings{}
                              << QStringList{"COM1", "9600", "8", "1", "None", "None"};
    QTest::newRow("unusual") << unusualPortSettings()
                             << QStringList{"/dev/ttyUSB1", "115200", "7", "2", "Even", "Hardware"};
    TComPortSettings custom = unusualPortSettings();
    custom.BaudRate = TBaudRate::brCustom;
    custom.StopBits = TStopBits::sbOne5StopBits;
    custom.FlowControl.ControlDTR = TDTRFlowControl::dtrEnable; // not part of any choice
    custom.FlowControl.ControlRTS = TRTSFlowControl::rtsEnable;
    QTest::newRow("custom rate and flags")
        << custom << QStringList{"/dev/ttyUSB1", "Custom", "7", "1.5", "Even", "Custom"};
}

void TestSetupDialog::listsOpenAtTheSettings() {
    QFETCH(TComPortSettings, settings);
    QFETCH(QStringList, shown);
    const TComSetupFrm dialog(settings, kPorts);
    QStringList current;
    for (const char* name :
         {"cbPort", "cbBaudRate", "cbDataBits", "cbStopBits", "cbParity", "cbFlowControl"})
        current << listOf(dialog, name)->currentText();
    QCOMPARE(current, shown);
    // Untouched, the dialog gives back what it was given.
    QVERIFY(dialog.settings() == settings);
}

void TestSetupDialog::portList_data() {
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("index");
    QTest::newRow("current among the system's, sorted")
        << QStringList{"COM3", "COM10", "COM1"} << "COM3" << QStringList{"COM1", "COM10", "COM3"}
        << 2;
    QTest::newRow("letter case ignored in sorting")
        << QStringList{"/dev/ttyb", "/dev/ttyA", "/dev/ttyC"} << "/dev/ttyA"
        << QStringList{"/dev/ttyA", "/dev/ttyb", "/dev/ttyC"} << 0;
    QTest::newRow("pseudo-terminal not listed by the system is offered")
        << QStringList{"/dev/ttyS1", "/dev/ttyS0"} << "/dev/pts/5"
        << QStringList{"/dev/ttyS0", "/dev/ttyS1", "/dev/pts/5"} << 2;
    QTest::newRow("no system ports") << QStringList{} << "COM1" << QStringList{"COM1"} << 0;
    QTest::newRow("empty name opens with nothing chosen")
        << QStringList{"/dev/ttyS0"} << "" << QStringList{"/dev/ttyS0"} << -1;
    QTest::newRow("adapters before built-in ports")
        << QStringList{"/dev/ttyS0", "/dev/ttyUSB1", "/dev/ttyAMA0", "/dev/ttyACM0"} << "/dev/ttyS0"
        << QStringList{"/dev/ttyACM0", "/dev/ttyUSB1", "/dev/ttyAMA0", "/dev/ttyS0"} << 3;
    QTest::newRow("duplicates shown once") << QStringList{"/dev/ttyS0", "/dev/ttyS0"}
                                           << "/dev/ttyS0" << QStringList{"/dev/ttyS0"} << 0;
}

void TestSetupDialog::portList() {
    QFETCH(QStringList, system);
    QFETCH(QString, current);
    QFETCH(QStringList, items);
    QFETCH(int, index);
    TComPortSettings settings;
    settings.Port = current;
    const TComSetupFrm dialog(settings, system);
    const QComboBox* ports = listOf(dialog, "cbPort");
    QCOMPARE(itemsOf(ports), items);
    QCOMPARE(ports->currentIndex(), index);
    QCOMPARE(dialog.settings().Port, current);
}

void TestSetupDialog::okReturnsTheChoices() {
    const TComPortSettings given = unusualPortSettings();
    TComSetupFrm dialog(given, kPorts);
    listOf(dialog, "cbPort")->setCurrentText("/dev/ttyS0");
    listOf(dialog, "cbBaudRate")->setCurrentText("Custom");
    listOf(dialog, "cbDataBits")->setCurrentText("5");
    listOf(dialog, "cbStopBits")->setCurrentText("1.5");
    listOf(dialog, "cbParity")->setCurrentText("Space");
    listOf(dialog, "cbFlowControl")->setCurrentText("Software");
    QTest::mouseClick(buttonOf(dialog, "OK"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    TComPortSettings expected = given;
    expected.Port = "/dev/ttyS0";
    expected.BaudRate = TBaudRate::brCustom; // keeps CustomBaudRate 4800
    expected.DataBits = TDataBits::dbFive;
    expected.StopBits = TStopBits::sbOne5StopBits;
    expected.Parity = TParityBits::prSpace;
    expected.FlowControl.SetFlowControl(TFlowControl::fcSoftware);
    QVERIFY(dialog.settings() == expected);
    QCOMPARE(dialog.settings().EffectiveBaudRate(), 4800);
}

void TestSetupDialog::customFlowKeepsTheFlags() {
    TComPortSettings given;
    given.FlowControl.ControlRTS = TRTSFlowControl::rtsEnable;
    given.FlowControl.XonXoffOut = true;
    given.FlowControl.OutDSRFlow = true;
    TComSetupFrm dialog(given, kPorts);
    QCOMPARE(listOf(dialog, "cbFlowControl")->currentText(), "Custom");
    QVERIFY(dialog.settings().FlowControl == given.FlowControl);

    // Choosing None and back to Custom: Custom means "as they were", not "as None left them".
    listOf(dialog, "cbFlowControl")->setCurrentText("None");
    TComFlowControl none = given.FlowControl;
    none.SetFlowControl(TFlowControl::fcNone);
    QVERIFY(dialog.settings().FlowControl == none);
    QCOMPARE(dialog.settings().FlowControl.OutDSRFlow, true); // never part of a choice
    listOf(dialog, "cbFlowControl")->setCurrentText("Custom");
    QVERIFY(dialog.settings().FlowControl == given.FlowControl);
}

// The operator may use the keyboard alone: Tab walks the lists top to bottom, arrow keys change
// the focused list, Enter is OK and Esc is Cancel.
void TestSetupDialog::keyboard_data() {
    QTest::addColumn<int>("closeKey");
    QTest::addColumn<int>("result");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(QDialog::Accepted);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(QDialog::Accepted);
    QTest::newRow("Esc") << int(Qt::Key_Escape) << int(QDialog::Rejected);
}

void TestSetupDialog::keyboard() {
    QFETCH(int, closeKey);
    QFETCH(int, result);
    TComSetupFrm dialog(unusualPortSettings(), kPorts);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));

    const QStringList order{"cbPort",     "cbBaudRate", "cbDataBits",
                            "cbStopBits", "cbParity",   "cbFlowControl"};
    QStringList visited;
    for (int i = 0; i < order.size(); ++i) {
        visited << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                : QString("<none>"));
        if (i < order.size() - 1)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(visited, order);

    // Back to the parity list and one down: Even becomes Mark.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), listOf(dialog, "cbParity"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(listOf(dialog, "cbParity")->currentText(), "Mark");

    QTest::keyClick(QApplication::focusWidget(), Qt::Key(closeKey));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), result);
    // The dialog only hands the choice back; keeping or dropping it is the caller's business.
    QCOMPARE(dialog.settings().Parity, TParityBits::prMark);
}

// The listing started early, while the window is built, is handed over once, and the next call
// lists afresh. Each listing of the system here names a port of its own, so that a listing taken
// twice, or an old one handed over again, shows.
void TestSetupDialog::systemPortsCanBeListed() {
    std::atomic<int> listings{0};
    {
        const ScopedSeam<SerialPortList::SetSystemLister> lister([&listings] {
            const int n = ++listings;
            return QList<TPortEntry>{
                {"/dev/ttyS0", ""},
                {QStringLiteral("/dev/ttyUSB%1").arg(n), QStringLiteral("listing %1").arg(n)}};
        });

        QCOMPARE(TComSetupFrm::systemPorts().first().Name, "/dev/ttyUSB1");
        TComSetupFrm::prefetchSystemPorts();
        QTRY_COMPARE(listings.load(), 2); // the early listing is done
        const QList<TPortEntry> early = TComSetupFrm::systemPorts();
        QCOMPARE(early.first(), (TPortEntry{"/dev/ttyUSB2", "listing 2"}));
        QCOMPARE(listings.load(), 2);
        QCOMPARE(TComSetupFrm::systemPorts().first().Name, "/dev/ttyUSB3");
        const TComSetupFrm dialog(TComPortSettings{}, early);
        QCOMPARE(itemsOf(listOf(dialog, "cbPort")).mid(0, 2),
                 (QStringList{"/dev/ttyUSB2", "/dev/ttyS0"}));
    }

    // The machine's own listing: each name is one that QSerialPort opens by.
    for (const TPortEntry& port : TComSetupFrm::systemPorts())
        QVERIFY2(port.Name.startsWith("/dev/"), qPrintable(port.Name));
}

// A path the system does not list (a pseudo-terminal, a link, a stable name) is typed into the
// Port list and handed back exactly as typed.
void TestSetupDialog::typedPortIsUsedAsTyped_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("pseudo-terminal") << "/dev/pts/5";
    QTest::newRow("stable name")
        << "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    QTest::newRow("link of one's own") << "/home/operator/velorin-port";
}

void TestSetupDialog::typedPortIsUsedAsTyped() {
    QFETCH(QString, typed);
    TComSetupFrm dialog(unusualPortSettings(), kPorts);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QComboBox* ports = listOf(dialog, "cbPort");
    QCOMPARE(QApplication::focusWidget(), ports);
    ports->lineEdit()->selectAll(); // as a click into the field and Ctrl+A would
    QTest::keyClicks(QApplication::focusWidget(), typed);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.settings().Port, typed);
    QCOMPARE(ports->count(), kPorts.size()); // offered, not added to the list
}

// Two adapters of the same kind: each item says what the system knows of it, while the value
// stays the bare port name.
void TestSetupDialog::adaptersAreToldApart() {
    const QList<TPortEntry> ports{{"/dev/ttyUSB0", "FT232R USB UART, FTDI, serial number A50285BI"},
                                  {"/dev/ttyUSB1", "FT232R USB UART, FTDI, serial number A9071QXK"},
                                  {"/dev/ttyS0", ""}};
    TComPortSettings settings;
    settings.Port = "/dev/ttyUSB1";
    TComSetupFrm dialog(settings, ports);
    QComboBox* list = listOf(dialog, "cbPort");
    QCOMPARE(itemsOf(list), (QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyS0"}));
    for (int i = 0; i < ports.size(); ++i)
        QCOMPARE(shownText(list->itemData(i, Qt::ToolTipRole).toString()), ports[i].Description);
    QCOMPARE(shownText(list->toolTip()), ports[1].Description);
    list->setCurrentIndex(0);
    QCOMPARE(shownText(list->toolTip()), ports[0].Description);
    QCOMPARE(dialog.settings().Port, "/dev/ttyUSB0");
}

// Stable names from the by-id folder (a fake one here) follow the kernel name they lead to, so
// that a choice stored by that name survives plugging into another socket.
void TestSetupDialog::stableNamesBesideKernelNames() {
    PtyPair adapter;
    PtyPair unlisted;
    QTemporaryDir byId;
    const QString stable = byId.filePath("usb-Velorin_Bridge_0042-if00-port0");
    const QString other = byId.filePath("usb-Other_Bridge_7-if00-port0");
    QVERIFY(QFile::link(adapter.slavePath(), stable));
    QVERIFY(QFile::link(unlisted.slavePath(), other));
    QVERIFY(QFile::link("/dev/ttyNOSUCH9", byId.filePath("usb-Gone-if00-port0")));
    const QList<TPortEntry> kernel{{"/dev/ttyS0", ""},
                                   {adapter.slavePath(), "Velorin bridge, serial number 0042"},
                                   {"/dev/ttyACM0", "Arduino Uno"}};
    const QList<TPortEntry> expected{
        {"/dev/ttyACM0", "Arduino Uno"},
        {adapter.slavePath(), "Velorin bridge, serial number 0042"},
        {stable, "stable name of " + adapter.slavePath() + ": Velorin bridge, serial number 0042"},
        {"/dev/ttyS0", ""},
        {other, "stable name of " + unlisted.slavePath()}};
    QCOMPARE(SerialPortList::Arrange(kernel, byId.path()), expected);

    const QList<TPortEntry> listed = [&] {
        const ScopedSeam<SerialPortList::SetSystemLister> lister([&] { return kernel; });
        return SerialPortList::List(byId.path());
    }();
    QCOMPARE(listed, expected);

    // Chosen by its stable name, the value is that name.
    TComPortSettings settings;
    settings.Port = stable;
    const TComSetupFrm dialog(settings, expected);
    QCOMPARE(listOf(dialog, "cbPort")->currentIndex(), 2);
    QCOMPARE(dialog.settings().Port, stable);
}

// Typed into the Port box, a name keeps only what "./test.ini" can store, as the name fields do;
// what OK hands back comes back the same at the next start.
void TestSetupDialog::portBoxTakesOnlyWhatTestIniKeeps_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("taken");
    QTest::newRow("Cyrillic kept") << "/home/оператор/порт-1"
                                   << "/home/оператор/порт-1";
    QTest::newRow("a check mark dropped") << "/dev/port-\u2713"
                                          << "/dev/port-";
    QTest::newRow("Chinese dropped") << "/opt/\u7AEF\u53E3-1"
                                     << "/opt/-1";
    QTest::newRow("Latin with accents outside the code page dropped") << "/dev/ttyÜSB\u00E9"
                                                                      << "/dev/ttySB";
}

void TestSetupDialog::portBoxTakesOnlyWhatTestIniKeeps() {
    QFETCH(QString, typed);
    QFETCH(QString, taken);
    TComSetupFrm dialog(unusualPortSettings(), kPorts);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QComboBox* ports = listOf(dialog, "cbPort");
    ports->lineEdit()->selectAll();
    // Character by character, as a keyboard layout would give them.
    for (QChar ch : typed)
        QTest::sendKeyEvent(QTest::Click, dialog.windowHandle(), Qt::Key_unknown, QString(ch), {});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.settings().Port, taken);
    QCOMPARE(storedAndLoaded(dialog.settings().Port), taken);
}

// A port that the system lists by a name "./test.ini" cannot keep (a link of one's own, an
// adapter's own strings in its stable name) is shown, cannot be chosen, and the dialog says so
// as it opens; opened at that name (the first start's choice), the dialog chooses nothing.
void TestSetupDialog::portNameThatCannotBeStoredIsToldAtOnce() {
    const QString odd = QStringLiteral("/dev/serial/by-id/usb-Bridge_\u2713-if00-port0");
    QCOMPARE_NE(storedAndLoaded(odd), odd); // what would come back at the next start
    const QList<TPortEntry> ports{
        {"/dev/ttyUSB0", "FT232R"}, {odd, "stable name of /dev/ttyUSB1"}, {"/dev/ttyUSB2", ""}};
    for (const QString& current : {QStringLiteral("/dev/ttyUSB0"), odd}) {
        TComPortSettings settings;
        settings.Port = current;
        TComSetupFrm dialog(settings, ports);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* note = dialog.findChild<QLabel*>("lblPortNote");
        QVERIFY(note && note->isVisible());
        QVERIFY2(note->text().contains("test.ini cannot store") && note->text().endsWith(odd),
                 qPrintable(note->text()));
        QComboBox* list = listOf(dialog, "cbPort");
        auto* model = qobject_cast<QStandardItemModel*>(list->model());
        QVERIFY(model && !model->item(1)->isEnabled() && model->item(0)->isEnabled());
        QVERIFY(shownText(list->itemData(1, Qt::ToolTipRole).toString())
                    .startsWith("This name cannot be stored in test.ini."));
        if (current == odd) {
            QCOMPARE(list->currentIndex(), -1);
            QCOMPARE(dialog.settings().Port, "");
            continue;
        }
        // The arrow keys step over it.
        QCOMPARE(list->currentIndex(), 0);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(dialog.settings().Port, "/dev/ttyUSB2");
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(dialog.settings().Port, "/dev/ttyUSB0");
    }
    // With every name storable there is nothing to say.
    const TComSetupFrm plain(TComPortSettings{}, kPorts);
    QVERIFY(!plain.findChild<QLabel*>("lblPortNote"));
}

// A name loaded from test.ini with a lone CR in it (an edited file with CR LF line ends) is what
// is stored: the box shows it and hands it back as it is, typing around it keeps it, and the note
// says that it cannot be stored again, with the break made visible. Another port can be chosen.
void TestSetupDialog::storedNameWithALineBreakIsShownAsItIs() {
    const QString stored = QStringLiteral("/dev/ttyUSB7\rB");
    const auto shown = shownWithStoredPort(stored);
    QVERIFY(shown);
    TComSetupFrm& dialog = *shown;
    QComboBox* ports = listOf(dialog, "cbPort");
    QCOMPARE(ports->currentText(), stored);
    QCOMPARE(dialog.settings().Port, stored);
    auto* note = dialog.findChild<QLabel*>("lblPortNote");
    QVERIFY(note && note->isVisible());
    QVERIFY2(note->text().contains("cannot be stored again") &&
                 note->text().contains("line break") && note->text().endsWith("/dev/ttyUSB7\\rB"),
             qPrintable(note->text()));

    ports->lineEdit()->end(false);
    QTest::keyClicks(ports->lineEdit(), "1");
    QCOMPARE(dialog.settings().Port, stored + "1");

    ports->setCurrentIndex(ports->findText("/dev/ttyS0"));
    QCOMPARE(dialog.settings().Port, "/dev/ttyS0");
}

// A stored name far longer than a box lays out is shown as a field shows a long value, its first
// characters and the mark; OK hands back the whole name, with what was typed around the mark.
void TestSetupDialog::longStoredNameIsShownCutAndHandedBackWhole() {
    const QString stored = "/dev/" + QString(300'000, u'x') + "END";
    const auto shown = shownWithStoredPort(stored);
    QVERIFY(shown);
    TComSetupFrm& dialog = *shown;
    QComboBox* ports = listOf(dialog, "cbPort");
    QCOMPARE(ports->currentText(), LongText::Shown(stored));
    QCOMPARE(ports->itemText(ports->currentIndex()), LongText::Shown(stored));
    QCOMPARE(dialog.settings().Port, stored);

    ports->lineEdit()->end(false);
    QTest::keyClicks(ports->lineEdit(), "1");
    ports->lineEdit()->home(false);
    // A mark typed with it is refused like any character test.ini cannot keep.
    for (QChar ch : QString("Z") + LongText::Mark)
        QTest::sendKeyEvent(QTest::Click, ports->lineEdit(), Qt::Key_unknown, QString(ch), {});
    QCOMPARE(dialog.settings().Port, "Z" + stored + "1");

    ports->setCurrentIndex(ports->findText("/dev/ttyS0"));
    QCOMPARE(dialog.settings().Port, "/dev/ttyS0");
}

// Maker, product and serial number come from the device itself: a string that looks like markup
// is shown as the characters it is, in the list's tips and in the box's own.
void TestSetupDialog::portDescriptionsShowAsPlainText() {
    const QString markup = QStringLiteral("<b>FT232R</b> <img src=\"x\"> & <i>co</i>, serial 1<2");
    const QList<TPortEntry> ports{{"/dev/ttyUSB0", markup}, {"/dev/ttyUSB1", "plain"}};
    TComSetupFrm dialog(TComPortSettings{}, ports);
    QComboBox* list = listOf(dialog, "cbPort");
    list->setCurrentIndex(0);
    QCOMPARE(shownText(list->itemData(0, Qt::ToolTipRole).toString()), markup);
    QCOMPARE(shownText(list->toolTip()), markup);
    QCOMPARE(shownText(list->itemData(1, Qt::ToolTipRole).toString()), "plain");
}

VELORIN_TEST_MAIN(TestSetupDialog)
#include "tst_setupdialog.moc"
