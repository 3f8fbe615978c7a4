// Stored names and addresses come back exactly as stored, through the real window started as the
// program starts (options.ini in a temporary folder, the set-up dialog answered, "Сохранить"
// pressed): odd bytes, a line break the file cannot write back, and values of any length, which
// the fields and name labels show cut while the whole value is kept, edited and saved.
#include "FormFixture.h"
#include "WindowTestMain.h"
#include "WorkingFolder.h"
#include "platform/common/Win1251.h"
#include "platform/widgets/Edit.h"
#include "platform/widgets/LongText.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

const QStringList kKeys{"txtSetNameRele",  "txtSetAdrRele", "txtSetNameSensor",
                        "txtSetAdrSensor", "txtSetNameLed", "txtSetAdrLed"};

// The six values of an ordinary file, as Windows-1251 bytes.
QList<QByteArray> ordinaryValues() {
    QList<QByteArray> values;
    for (const char* v : {"Реле цеха", "11", "Датчик", "12", "Свет", "13"})
        values << Win1251::encode(QString::fromUtf8(v));
    return values;
}

QByteArray optionsFile(const QList<QByteArray>& values) {
    QByteArray file = "[Edits]\r\n";
    for (qsizetype i = 0; i < kKeys.size(); ++i)
        file += kKeys[i].toLatin1() + '=' + values[i] + "\r\n";
    return file;
}

// The real window started as the program starts it, in a working folder that holds options.ini:
// the port set-up dialog answered with OK, then the device settings loaded.
struct StartedForm : FormFixture {
    explicit StartedForm(WorkingFolder& wd) : FormFixture(PortAtStart::Closed) {
        wd.write("test.ini", portSettings());
        dialogShown = startUp();
        // The port is not what these tests are about, and the settings load whether it opened or
        // not; on a shared machine a lock of another program can hold the terminal's number.
        errors.removeIf([](const QString& e) { return e.contains("|Unable to open com port"); });
    }
    int dialogShown = 0;

    TEdit* field(const QString& key) const { return form->findChild<TEdit*>(key); }
    QString tableEntry(const QString& key) const {
        const DeviceTable& t = state.Devices;
        const QStringList entries{t.NameRele,  t.AdrRele, t.NameSensor,
                                  t.AdrSensor, t.NameLed, t.AdrLed};
        return entries[kKeys.indexOf(key)];
    }
    // The name label of the device whose key this is, or none for an address.
    QLabel* nameLabel(const QString& key) const {
        if (key == "txtSetNameRele")
            return form->lblNameRele;
        if (key == "txtSetNameSensor")
            return form->lblNameSensor;
        return key == "txtSetNameLed" ? form->lblNameLed : nullptr;
    }
    void save() { QTest::mouseClick(form->Button8, Qt::LeftButton); }
};

// The form shown and active, with the keyboard focus in one field, the cursor at its end.
struct FieldAtHand {
    StartedForm& f;
    TEdit* field;
    FieldAtHand(StartedForm& form, const QString& key) : f(form), field(form.field(key)) {
        f.form->show();
        f.form->activateWindow();
        f.form->PageControl1->setCurrentWidget(f.form->TabSheet3);
    }
    bool ready() {
        if (!QTest::qWaitForWindowActive(f.form.get()))
            return false;
        QTest::mouseClick(field, Qt::LeftButton);
        f.key(Qt::Key_End);
        return field->hasFocus();
    }
};

// A key with Ctrl held, as one number for a table of keys.
int ctrl(Qt::Key k) {
    return int(Qt::ControlModifier) | int(k);
}

QString accessibleText(QObject* o, QAccessible::Text t) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(o);
    return iface ? iface->text(t) : QStringLiteral("(none)");
}

} // namespace

class TestStoredValues : public QObject {
    Q_OBJECT
private slots:
    void storedValuesComeBackUnchanged_data();
    void storedValuesComeBackUnchanged();
    void typingAroundAStoredLineBreakKeepsIt();
    void longValueShownCutKeptWhole_data();
    void longValueShownCutKeptWhole();
    void longValueEditedAroundItsMark_data();
    void longValueEditedAroundItsMark();
    void longValueCopiedWhole();
};

void TestStoredValues::storedValuesComeBackUnchanged_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("stored"); // the value's bytes in the file
    QTest::addColumn<bool>("savable");      // false: the file format cannot hold it
    QTest::newRow("lone CR inside a name") << "txtSetNameRele" << QByteArray("Pump\r1") << false;
    QTest::newRow("lone CR inside an address") << "txtSetAdrSensor" << QByteArray("1\r2") << false;
    QTest::newRow("edges of the code page")
        << "txtSetNameSensor" << QByteArray("\x7F\x80\x81\xBF\xC0\xDF\xE0\xFE\xFF") << true;
    QTest::newRow("0x98, the byte without a character")
        << "txtSetNameLed" << QByteArray("a\x98z") << true;
    QTest::newRow("0x98 as the whole address") << "txtSetAdrLed" << QByteArray("\x98") << true;
    QTest::newRow("blanks inside") << "txtSetNameRele"
                                   << QByteArray("A  b\tc\x0B\x0C"
                                                 "d")
                                   << true;
    QTest::newRow("no-break spaces at the ends") << "txtSetAdrRele"
                                                 << QByteArray("\xA0"
                                                               "7\xA0")
                                                 << true;
    QTest::newRow("empty address") << "txtSetAdrSensor" << QByteArray() << true;
    QTest::newRow("empty name") << "txtSetNameLed" << QByteArray() << true;
    QTest::newRow("the ellipsis of the code page")
        << "txtSetNameSensor" << QByteArray("x\x85") << true;
    QByteArray everyByte = "A";
    for (int b = 1; b < 256; ++b) {
        if (b != '\r' && b != '\n')
            everyByte += char(b);
    }
    QTest::newRow("every byte but the line ends") << "txtSetNameRele" << everyByte + 'Z' << true;
}

void TestStoredValues::storedValuesComeBackUnchanged() {
    QFETCH(QString, key);
    QFETCH(QByteArray, stored);
    QFETCH(bool, savable);
    WorkingFolder wd;
    QList<QByteArray> values = ordinaryValues();
    const qsizetype at = kKeys.indexOf(key);
    values[at] = stored;
    const QByteArray before = optionsFile(values);
    QVERIFY(wd.write("options.ini", before));
    StartedForm f(wd);
    QCOMPARE(f.dialogShown, 1);
    QVERIFY(f.errors.isEmpty());

    // Loaded as stored, into the field, the device table and the name label.
    const QString text = Win1251::decode(stored);
    QCOMPARE(f.field(key)->Value(), text);
    QCOMPARE(f.field(key)->text(), text);
    QCOMPARE(f.tableEntry(key), text);
    if (QLabel* label = f.nameLabel(key))
        QCOMPARE(label->text(), text);

    // Another field edited, so that the save writes the file.
    const QString other = key == "txtSetAdrLed" ? "txtSetAdrRele" : "txtSetAdrLed";
    f.field(other)->setText("42");
    f.save();
    if (savable) {
        QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(" / ")));
        values[kKeys.indexOf(other)] = "42";
        QCOMPARE(wd.read("options.ini"), optionsFile(values));
        QCOMPARE(f.tableEntry(other), "42");
    } else {
        // Refused whole, with its message: nothing written, nothing lost, nothing taken into use.
        QCOMPARE(f.errors.size(), 1);
        QVERIFY2(f.errors[0].endsWith("|Cannot store a line break in ./options.ini."),
                 qPrintable(f.errors[0]));
        QCOMPARE(wd.read("options.ini"), before);
        QCOMPARE(f.tableEntry(other), Win1251::decode(ordinaryValues()[kKeys.indexOf(other)]));
    }
    QCOMPARE(f.field(key)->Value(), text);
    QCOMPARE(f.tableEntry(key), text);
}

// The operator's typing and pasting go through the validator; the stored text around them does
// not, nor what an undo brings back: the line break stays until the operator deletes it, and then
// the save goes through.
void TestStoredValues::typingAroundAStoredLineBreakKeepsIt() {
    WorkingFolder wd;
    QList<QByteArray> values = ordinaryValues();
    values[0] = "Pump\r1";
    QVERIFY(wd.write("options.ini", optionsFile(values)));
    StartedForm f(wd);
    FieldAtHand hand(f, "txtSetNameRele");
    QVERIFY(hand.ready());
    // Undo brings back what the field held, the line break included.
    f.key(Qt::Key_A, Qt::ControlModifier);
    f.key(Qt::Key_Delete);
    QCOMPARE(hand.field->text(), "");
    f.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(hand.field->text(), "Pump\r1");
    f.key(Qt::Key_End);
    f.type(QStringLiteral("é2"));
    QCOMPARE(hand.field->text(), "Pump\r12");
    QApplication::clipboard()->setText("3\r\nsecond line");
    f.key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(hand.field->text(), "Pump\r123");
    f.save();
    QCOMPARE(f.errors.size(), 1);

    // The break deleted by hand: "Pump" and "123" become one line, and it is stored.
    f.errors.clear();
    QTest::mouseClick(hand.field, Qt::LeftButton);
    f.key(Qt::Key_Home);
    for (int i = 0; i < 5; ++i)
        f.key(Qt::Key_Right);
    f.key(Qt::Key_Backspace);
    QCOMPARE(hand.field->text(), "Pump123");
    f.save();
    QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(" / ")));
    QVERIFY(wd.read("options.ini").startsWith("[Edits]\r\ntxtSetNameRele=Pump123\r\n"));
}

void TestStoredValues::longValueShownCutKeptWhole_data() {
    QTest::addColumn<QString>("key");
    for (const QString& key : kKeys)
        QTest::newRow(qPrintable(key)) << key;
}

// Far longer than a field or a label shows; 10 MB values are the benchmark's.
QByteArray longStored() {
    QByteArray value = Win1251::encode(QStringLiteral("Начало "));
    while (value.size() < 300'000)
        value += Win1251::encode(QStringLiteral("Насос цеха №7; "));
    return value + "end";
}

void TestStoredValues::longValueShownCutKeptWhole() {
    QFETCH(QString, key);
    WorkingFolder wd;
    QList<QByteArray> values = ordinaryValues();
    values[kKeys.indexOf(key)] = longStored();
    QVERIFY(wd.write("options.ini", optionsFile(values)));
    StartedForm f(wd);
    QVERIFY(f.errors.isEmpty());
    const QString whole = Win1251::decode(longStored());
    const QString shown = whole.first(LongText::ShownLength) + LongText::Mark;

    // Only the start is laid out, in the field and on the label; the whole value is kept.
    TEdit* field = f.field(key);
    QCOMPARE(field->text(), shown);
    QCOMPARE(field->Value(), whole);
    QCOMPARE(f.tableEntry(key), whole);
    if (QLabel* label = f.nameLabel(key)) {
        QCOMPARE(label->text(), shown);
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }
    // Still an edit field to a screen reader: its own name, the text shown, and what the mark is.
    QCOMPARE(accessibleText(field, QAccessible::Name), field->accessibleName());
    QVERIFY(!field->accessibleName().isEmpty());
    QCOMPARE(accessibleText(field, QAccessible::Value), shown);
    QVERIFY2(accessibleText(field, QAccessible::Description)
                 .contains(QString::number(whole.size() - LongText::ShownLength)),
             qPrintable(accessibleText(field, QAccessible::Description)));

    // Saved whole when not edited.
    const QString other = key == "txtSetAdrLed" ? "txtSetAdrRele" : "txtSetAdrLed";
    f.field(other)->setText("42");
    f.save();
    QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(" / ")));
    values[kKeys.indexOf(other)] = "42";
    QCOMPARE(wd.read("options.ini"), optionsFile(values));
    QCOMPARE(f.tableEntry(key), whole);
}

void TestStoredValues::longValueEditedAroundItsMark_data() {
    QTest::addColumn<QList<int>>("keys"); // pressed after End, which puts the cursor after the mark
    QTest::addColumn<QString>("typed");   // then typed
    QTest::addColumn<QString>("value");   // H: the shown start, R: the rest, as a template
    QTest::newRow("typed after the mark: appended to the whole value") << QList<int>{} << "!"
                                                                       << "HR!";
    QTest::newRow("typed before the mark: the rest follows") << QList<int>{Qt::Key_Left} << "!"
                                                             << "H!R";
    QTest::newRow("Backspace after the mark deletes the rest")
        << QList<int>{Qt::Key_Backspace} << ""
        << "H";
    QTest::newRow("Delete before the mark deletes the rest")
        << QList<int>{Qt::Key_Left, Qt::Key_Delete} << ""
        << "H";
    QTest::newRow("undo brings the rest back")
        << QList<int>{Qt::Key_Backspace, ctrl(Qt::Key_Z)} << ""
        << "HR";
    QTest::newRow("select all and type: replaced whole") << QList<int>{ctrl(Qt::Key_A)} << "Новое"
                                                         << "Новое";
    QTest::newRow("Home, then typed at the start") << QList<int>{Qt::Key_Home} << "1"
                                                   << "1HR";
    QTest::newRow("a typed mark is refused like any foreign character")
        << QList<int>{} << QString(LongText::Mark) << "HR";
}

// The mark stands for the rest and behaves as one character: edits before it keep the rest after
// them, deleting it deletes the rest, and the save stores the value as edited.
void TestStoredValues::longValueEditedAroundItsMark() {
    QFETCH(QList<int>, keys);
    QFETCH(QString, typed);
    QFETCH(QString, value);
    WorkingFolder wd;
    QList<QByteArray> values = ordinaryValues();
    values[2] = longStored();
    QVERIFY(wd.write("options.ini", optionsFile(values)));
    StartedForm f(wd);
    FieldAtHand hand(f, "txtSetNameSensor");
    QVERIFY(hand.ready());
    for (int k : keys)
        f.key(Qt::Key(k & ~int(Qt::KeyboardModifierMask)),
              Qt::KeyboardModifiers(k & int(Qt::KeyboardModifierMask)));
    f.type(typed);

    const QString whole = Win1251::decode(longStored());
    QString expected;
    for (QChar c : value) {
        if (c == u'H')
            expected += whole.first(LongText::ShownLength);
        else if (c == u'R')
            expected += whole.sliced(LongText::ShownLength);
        else
            expected += c;
    }
    QCOMPARE(hand.field->Value().size(), expected.size());
    QCOMPARE(hand.field->Value(), expected);
    // Never more laid out than the start, the mark and what was typed.
    QVERIFY(hand.field->text().size() <= LongText::ShownLength + 1 + typed.size());

    f.save();
    QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(" / ")));
    values[2] = Win1251::encode(expected);
    QCOMPARE(wd.read("options.ini"), optionsFile(values));
    QCOMPARE(f.state.Devices.NameSensor, expected);
    QCOMPARE(f.form->lblNameSensor->text(), LongText::Shown(expected));
}

// A selection that holds the mark copies the rest with it, by key and by the context menu's
// Copy alike; Cut takes it out of the field.
void TestStoredValues::longValueCopiedWhole() {
    WorkingFolder wd;
    QList<QByteArray> values = ordinaryValues();
    values[0] = longStored();
    QVERIFY(wd.write("options.ini", optionsFile(values)));
    StartedForm f(wd);
    FieldAtHand hand(f, "txtSetNameRele");
    QVERIFY(hand.ready());
    const QString whole = Win1251::decode(longStored());

    f.key(Qt::Key_Left, Qt::ShiftModifier); // the mark alone
    f.key(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), whole.sliced(LongText::ShownLength));

    f.key(Qt::Key_Home);
    f.key(Qt::Key_Right, Qt::ShiftModifier); // the first character alone: copied as it is
    f.key(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), whole.first(1));

    f.key(Qt::Key_A, Qt::ControlModifier);
    QApplication::clipboard()->clear();
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* a : menu->actions()) {
            if (a->text().contains("Copy") || a->text().contains("Копировать"))
                a->trigger();
        }
        menu->close();
    });
    QTest::mouseClick(f.form->windowHandle(), Qt::RightButton, {},
                      hand.field->mapTo(f.form.get(), hand.field->rect().center()));
    QTRY_COMPARE(QApplication::clipboard()->text().size(), whole.size());
    QCOMPARE(QApplication::clipboard()->text(), whole);

    f.key(Qt::Key_A, Qt::ControlModifier);
    f.key(Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), whole);
    QCOMPARE(hand.field->Value(), "");
}

VELORIN_TEST_MAIN(TestStoredValues)
#include "tst_storedvalues.moc"
