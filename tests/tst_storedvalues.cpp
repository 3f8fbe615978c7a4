// Stored names and addresses come back exactly as stored, through the real window started as the
// program starts (options.ini in a temporary folder, the set-up dialog answered, "Сохранить"
// pressed): odd bytes, a line break the file cannot write back, and values of any length, which
// the fields and name labels show cut while the whole value is kept, edited and saved.
#include "FormFixture.h"
#include "ScratchFolder.h"
#include "WindowTestMain.h"
#include "WorkingFolder.h"
#include "platform/common/Win1251.h"
#include "platform/widgets/Edit.h"
#include "platform/widgets/LongText.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <unistd.h>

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

// The file as the program writes it, or with other line ends.
QByteArray optionsFile(const QList<QByteArray>& values, const QByteArray& lineEnd = "\r\n") {
    QByteArray file = "[Edits]" + lineEnd;
    for (qsizetype i = 0; i < kKeys.size(); ++i)
        file += kKeys[i].toLatin1() + '=' + values[i] + lineEnd;
    return file;
}

// The real window started as the program starts it, in a working folder that holds options.ini:
// the port set-up dialog answered with OK, then the device settings loaded.
struct StartedForm : FormFixture {
    // prepare, when given, changes the folder after test.ini is written and before the start.
    explicit StartedForm(WorkingFolder& wd, std::function<bool(StartedForm&)> prepare = {},
                         std::function<void(TComSetupFrm&)> inDialog = {})
        : FormFixture(PortAtStart::Closed) {
        wd.write("test.ini", portSettings());
        prepared = !prepare || prepare(*this);
        dialogShown = startUp(true, std::move(inDialog));
        // The port is not what these tests are about, and the settings load whether it opened or
        // not; on a shared machine a lock of another program can hold the terminal's number.
        errors.removeIf([](const QString& e) { return e.contains("|Unable to open com port"); });
    }
    int dialogShown = 0;
    bool prepared = true;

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
    void longValueLeavesWhole_data();
    void longValueLeavesWhole();
    void crLineEndsReadAndKept_data();
    void crLineEndsReadAndKept();
    void fileAboveTheBound_data();
    void fileAboveTheBound();
    void storedPortNameWithALoneCrIsKept();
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

// A value written as a template: H the shown start of the whole long value, R its rest, the
// letters of `more` as it gives them, anything else as it is.
QString fromTemplate(const QString& pattern, const QString& whole,
                     const QHash<QChar, QString>& more = {}) {
    QString out;
    for (QChar c : pattern) {
        if (c == u'H')
            out += whole.first(LongText::ShownLength);
        else if (c == u'R')
            out += whole.sliced(LongText::ShownLength);
        else
            out += more.value(c, QString(c));
    }
    return out;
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

    const QString expected = fromTemplate(value, Win1251::decode(longStored()));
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

namespace {

// What leaves a field whose value is long, by one way out; a null text when the platform has no
// such way.
using Way = std::function<QString(StartedForm&, TEdit*)>;

// The context menu's item, chosen as a person would.
void chooseFromMenu(StartedForm& f, TEdit* field, const QStringList& texts) {
    QTimer::singleShot(0, [texts] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* a : menu->actions()) {
            for (const QString& t : texts) {
                if (a->text().contains(t))
                    a->trigger();
            }
        }
        menu->close();
    });
    QTest::mouseClick(f.form->windowHandle(), Qt::RightButton, {},
                      field->mapTo(f.form.get(), field->rect().center()));
}

bool hasPrimarySelection() {
    return QApplication::clipboard()->supportsSelection();
}

} // namespace

Q_DECLARE_METATYPE(Way)

namespace {

// The relay's name field holds the long value, the cursor after the mark. The expected text is a
// template: H the shown start, R the rest, F the first character, S the whole from where the
// field's selection starts, N the sensor board's name as stored.
void longValueLeavesWholeRows() {
    QTest::addColumn<Way>("way");
    QTest::addColumn<QString>("expected");
    auto clipboard = [] { return QApplication::clipboard()->text(); };
    auto primary = [] {
        return hasPrimarySelection() ? QApplication::clipboard()->text(QClipboard::Selection)
                                     : QString();
    };
    QTest::newRow("Ctrl+C of the mark alone") << Way([=](StartedForm& f, TEdit*) {
        f.key(Qt::Key_Left, Qt::ShiftModifier);
        f.key(Qt::Key_C, Qt::ControlModifier);
        return clipboard();
    }) << "R";
    QTest::newRow("Ctrl+C of the first character, which is as it is")
        << Way([=](StartedForm& f, TEdit*) {
               f.key(Qt::Key_Home);
               f.key(Qt::Key_Right, Qt::ShiftModifier);
               f.key(Qt::Key_C, Qt::ControlModifier);
               return clipboard();
           })
        << "F";
    QTest::newRow("the context menu's Copy") << Way([=](StartedForm& f, TEdit* field) {
        f.key(Qt::Key_A, Qt::ControlModifier);
        QApplication::clipboard()->clear();
        chooseFromMenu(f, field, {"Copy", "Копировать"});
        if (!QTest::qWaitFor([&] { return !clipboard().isEmpty(); }))
            return QStringLiteral("nothing copied");
        return clipboard();
    }) << "HR";
    QTest::newRow("Ctrl+X takes it out of the field") << Way([=](StartedForm& f, TEdit* field) {
        f.key(Qt::Key_A, Qt::ControlModifier);
        f.key(Qt::Key_X, Qt::ControlModifier);
        return field->Value().isEmpty() ? clipboard() : "left in the field";
    }) << "HR";
    QTest::newRow("the key that cuts to the line's end") << Way([=](StartedForm& f, TEdit* field) {
        const QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::DeleteEndOfLine);
        if (keys.isEmpty())
            return QString();
        field->setCursorPosition(250);
        QTest::keySequence(f.form->windowHandle(), keys.first());
        return field->Value().size() == 250 ? clipboard() : "not cut";
    }) << "S";
    QTest::newRow("primary selection: selected with the keys") << Way([=](StartedForm& f, TEdit*) {
        f.key(Qt::Key_Home);
        f.key(Qt::Key_End, Qt::ShiftModifier);
        return primary();
    }) << "HR";
    QTest::newRow("primary selection: the tail dragged over with the mouse")
        << Way([=](StartedForm&, TEdit* field) {
               // From a few characters before the mark to past the field's end.
               const QPoint from =
                   field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center() - QPoint(30, 0);
               const QPoint to(field->width() + 20, from.y());
               QTest::mousePress(field, Qt::LeftButton, {}, from);
               QTest::mouseMove(field, to);
               QTest::mouseRelease(field, Qt::LeftButton, {}, to);
               return field->selectionStart() < LongText::ShownLength ? primary()
                                                                      : "nothing selected";
           })
        << "S";
    QTest::newRow("primary selection: the line picked by a triple click")
        << Way([=](StartedForm&, TEdit* field) {
               const QPoint at = field->rect().center();
               QTest::mouseDClick(field, Qt::LeftButton, {}, at);
               QTest::mouseClick(field, Qt::LeftButton, {}, at);
               return primary();
           })
        << "HR";
    QTest::newRow("a middle click into another field stores it whole")
        << Way([=](StartedForm& f, TEdit*) {
               if (!hasPrimarySelection())
                   return QString();
               f.key(Qt::Key_A, Qt::ControlModifier);
               TEdit* other = f.field("txtSetNameSensor");
               QTest::mouseClick(other, Qt::MiddleButton, {},
                                 QPoint(other->width() - 3, other->height() / 2));
               f.save();
               return f.errors.isEmpty() ? f.tableEntry("txtSetNameSensor") : f.errors.join('/');
           })
        << "NHR";
    QTest::newRow("a drop of text that holds the mark adds no mark")
        << Way([=](StartedForm& f, TEdit*) {
               TEdit* other = f.field("txtSetNameSensor");
               QMimeData data;
               data.setText(QStringLiteral("L") + LongText::Mark);
               // As a drag from another program arrives: it enters, then drops.
               const QPointF at(other->width() - 3, other->height() / 2);
               QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
               QApplication::sendEvent(other, &enter);
               QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
               QApplication::sendEvent(other, &drop);
               return drop.isAccepted() ? other->Value() : "not dropped";
           })
        << "NL";
    QTest::newRow("a paste of text that holds the mark adds no mark")
        << Way([=](StartedForm& f, TEdit*) {
               QApplication::clipboard()->setText(QStringLiteral("L") + LongText::Mark + "…");
               f.key(Qt::Key_V, Qt::ControlModifier);
               return f.field("txtSetNameRele")->Value();
           })
        << "HRL…";
}

} // namespace

void TestStoredValues::longValueLeavesWhole_data() {
    longValueLeavesWholeRows();
}

// Every way out of a field with a long value carries the same whole text that Ctrl+C does: the
// clipboard, the X11 primary selection (by keys, by dragging, by clicks) and a middle click into
// another field; what comes in never makes the mark part of a value.
void TestStoredValues::longValueLeavesWhole() {
    QFETCH(Way, way);
    QFETCH(QString, expected);
    WorkingFolder wd;
    QList<QByteArray> values = ordinaryValues();
    values[0] = longStored();
    QVERIFY(wd.write("options.ini", optionsFile(values)));
    StartedForm f(wd);
    FieldAtHand hand(f, "txtSetNameRele");
    QVERIFY(hand.ready());
    const QString whole = Win1251::decode(longStored());

    const QString out = way(f, hand.field);
    if (out.isNull())
        QSKIP("this platform has no such way (the X11 primary selection, a cutting key)");
    const qsizetype selected = hand.field->selectionStart() >= 0 ? hand.field->selectionStart()
                                                                 : hand.field->cursorPosition();
    const QString want =
        fromTemplate(expected, whole,
                     {{u'F', whole.first(1)},
                      {u'S', whole.sliced(std::min<qsizetype>(selected, whole.size()))},
                      {u'N', Win1251::decode(values[2])}});
    QVERIFY(!out.contains(LongText::Mark));
    QCOMPARE(out.size(), want.size());
    QCOMPARE(out, want);
}

void TestStoredValues::crLineEndsReadAndKept_data() {
    QTest::addColumn<QString>("key");   // the field edited before "Сохранить", or none
    QTest::addColumn<QString>("value"); // what it is given
    QTest::addColumn<QByteArray>("after");
    QList<QByteArray> stored = ordinaryValues();
    stored[1] = "7";
    QTest::newRow("nothing changed: every byte kept") << ""
                                                      << "" << optionsFile(stored, "\r");
    QList<QByteArray> changed = stored;
    changed[3] = "42";
    QTest::newRow("an address changed in place, CR kept") << "txtSetAdrSensor"
                                                          << "42" << optionsFile(changed, "\r");
}

// An options.ini whose lines end in CR alone (classic Mac editors, some device tools) is read line
// by line: the relay stored at address 7 is asked at 7, and "Сохранить" keeps the file's line
// ends, changing only what was edited.
void TestStoredValues::crLineEndsReadAndKept() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    WorkingFolder wd;
    QList<QByteArray> stored = ordinaryValues();
    stored[1] = "7";
    QVERIFY(wd.write("options.ini", optionsFile(stored, "\r")));
    StartedForm f(wd);
    QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(" / ")));
    for (qsizetype i = 0; i < kKeys.size(); ++i) {
        QCOMPARE(f.field(kKeys[i])->Value(), Win1251::decode(stored[i]));
        QCOMPARE(f.tableEntry(kKeys[i]), Win1251::decode(stored[i]));
    }
    if (f.form->ComPort->Connected()) {
        f.pty.readAvailable();
        f.form->btnGetRele->click();
        QCOMPARE(f.pty.readAtLeast(8), QByteArray("!GetR_7\r"));
    }

    if (!key.isEmpty())
        f.field(key)->setText(value);
    f.save();
    QVERIFY2(f.errors.isEmpty(), qPrintable(f.errors.join(" / ")));
    QCOMPARE(wd.read("options.ini"), after);
}

void TestStoredValues::fileAboveTheBound_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("told"); // the message's first line
    QTest::newRow("options.ini") << "options.ini"
                                 << "Cannot read ./options.ini.";
    QTest::newRow("test.ini") << "test.ini"
                              << "Failed to load settings.";
}

// A settings file larger than one may be (1 GiB, sparse) is refused as the program starts, with a
// message that names it and its size; its settings fall back as for a missing file, and nothing
// writes over it. The other file is used as usual.
void TestStoredValues::fileAboveTheBound() {
    QFETCH(QString, file);
    QFETCH(QString, told);
    WorkingFolder wd;
    QList<QByteArray> values = ordinaryValues();
    values[1] = "7";
    QVERIFY(wd.write("options.ini", optionsFile(values)));
    const qint64 size = qint64(1) << 30;
    StartedForm f(wd, [&](StartedForm&) { return ScratchFolder::makeSparse(wd.path(file), size); });
    QVERIFY(f.prepared);
    QCOMPARE(f.errors.size(), 1);
    const QStringList lines = f.errors[0].section('|', 1).split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], told);
    QCOMPARE(lines[1], QFileInfo(wd.path(file)).absoluteFilePath() +
                           ": the file is 1.0 GiB (1073741824 bytes), more than a settings file "
                           "may be (64 MiB)");
    QCOMPARE(lines[2], "The file is left as it is: its settings are not used, and it is not "
                       "written over.");
    f.errors.clear();
    if (file == "test.ini") {
        // No port to set up: the dialog is not shown, nothing is stored, the names still load.
        QCOMPARE(f.dialogShown, 0);
        QVERIFY(!f.form->ComPort->Connected());
        QCOMPARE(f.tableEntry("txtSetAdrRele"), "7");
    } else {
        QCOMPARE(f.dialogShown, 1);
        QCOMPARE(f.field("txtSetAdrRele")->Value(), "1");
        QCOMPARE(f.tableEntry("txtSetAdrRele"), "1");
        QCOMPARE(f.field("txtSetNameRele")->Value(), "РАДИО РЕЛЕ");
        f.field("txtSetAdrRele")->setText("8");
        f.save();
        QCOMPARE(f.errors.size(), 1);
        QVERIFY2(f.errors[0].endsWith(": the file is 1.0 GiB (1073741824 bytes), more than a "
                                      "settings file may be (64 MiB), and is not written over."),
                 qPrintable(f.errors[0]));
        QCOMPARE(f.tableEntry("txtSetAdrRele"), "1");
    }
    QCOMPARE(QFileInfo(wd.path(file)).size(), size);
}

// A port name stored with a lone CR in it (an edited test.ini with CR LF line ends) is shown in
// the set-up dialog as it is; OK cannot store it back, so the store is refused with a message that
// says why, and test.ini stays as it was instead of losing the name.
void TestStoredValues::storedPortNameWithALoneCrIsKept() {
    WorkingFolder wd;
    QVERIFY(wd.write("options.ini", optionsFile(ordinaryValues())));
    QString offered;
    QByteArray before;
    StartedForm f(
        wd,
        [&](StartedForm& form) {
            before = "[ComPort]\r\nPort=" + form.pty.slavePath().toUtf8() + "\rB\r\nParity=Odd\r\n";
            return wd.write("test.ini", before);
        },
        [&](TComSetupFrm& dialog) { offered = dialog.settings().Port; });
    QVERIFY(f.prepared);
    QCOMPARE(f.dialogShown, 1);
    QCOMPARE(offered, f.pty.slavePath() + "\rB");
    QCOMPARE(f.errors.size(), 1);
    QCOMPARE(f.errors[0].section('|', 1), "Failed to store settings.\nThe port name holds a line "
                                          "break, which ./test.ini cannot store; the file is left "
                                          "as it was.");
    QCOMPARE(wd.read("test.ini"), before);
    QVERIFY(!f.form->ComPort->Connected());
    // The device names load all the same.
    QCOMPARE(f.tableEntry("txtSetAdrRele"), "11");
}

VELORIN_TEST_MAIN(TestStoredValues)
#include "tst_storedvalues.moc"
