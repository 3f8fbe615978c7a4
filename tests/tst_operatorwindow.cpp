// The window as an operator meets it: keys pressed on the real window, replies and names shown as
// plain text, long and foreign values in the fields, screen-reader names, Qt's own texts, the
// group-box captions, and an alarm that reaches an operator who is not looking.
#include "FormFixture.h"
#include "ScopedSeam.h"
#include "TestMain.h"
#include "WorkingFolder.h"
#include "app/Application.h"
#include "app/DeviceSettings.h"
#include "platform/common/Win1251.h"
#include "platform/widgets/Attention.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/ComSetupDialog.h"
#include "platform/widgets/ErrorBox.h"
#include "platform/widgets/ScrollBar.h"
#include "platform/widgets/UpDown.h"

#include <QAccessible>
#include <QClipboard>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>

namespace {

// The form shown and active, keys going to it as the window system delivers them.
struct ShownForm : FormFixture {
    explicit ShownForm(PortAtStart port = PortAtStart::Open) : FormFixture(port) {
        form->show();
        form->activateWindow();
    }
    bool ready() { return QTest::qWaitForWindowActive(form.get()); }
    QWindow* window() { return form->windowHandle(); }
    // Opens a page as the program does and puts the focus on its tab, the keyboard's way in.
    void openPage(QWidget* page) {
        form->PageControl1->setCurrentWidget(page);
        form->PageControl1->tabBar()->setFocus(Qt::TabFocusReason);
    }
    // Frames written from now on, collected for QTRY_* checks (the port may write them later).
    void startRecording() {
        frames();
        pty.clearReceived();
    }
    QString sent() { return QString::fromLatin1(pty.received()); }
    QString focused() const {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }
};

// The texts of the context menu that a right click on w opens, read while it is open.
QStringList contextMenuTexts(QWidget* w) {
    QStringList texts;
    QTimer::singleShot(0, [&texts] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                texts << a->text();
        menu->close();
    });
    const QPoint at = w->mapTo(w->window(), w->rect().center());
    QTest::mouseClick(w->window()->windowHandle(), Qt::RightButton, {}, at);
    return texts;
}

QString accessibleName(QObject* o) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(o);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("(none)");
}

// A label shows text character for character when it reads as that text and lays it out on one
// line as wide as the text itself; markup would be hidden, styled or broken into lines.
void verifyShownPlain(QLabel* label, const QString& text) {
    QCOMPARE(label->text(), text);
    // A label's accessible name drops "&" as a mnemonic sign; otherwise it is what is shown.
    if (!text.contains(u'&'))
        QCOMPARE(accessibleName(label), text);
    const QFontMetrics fm(label->font());
    QVERIFY2(label->sizeHint().width() >= fm.horizontalAdvance(text),
             qPrintable(QStringLiteral("%1 < %2")
                            .arg(label->sizeHint().width())
                            .arg(fm.horizontalAdvance(text))));
    QVERIFY(label->sizeHint().height() < 2 * fm.lineSpacing());
}

} // namespace

class TestOperatorWindow : public QObject {
    Q_OBJECT
private slots:
    void levelBarTakesTheFocus();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void enterPressesNoOtherButton();
    void enterInAFieldPressesNothing();
    void markupIsShownAsText_data();
    void markupIsShownAsText();
    void everyLabelAndTheErrorBoxArePlain();
    void longNameLoadsAndSavesWhole();
    void fieldsTakeOneLineOfWindows1251_data();
    void fieldsTakeOneLineOfWindows1251();
    void typedForeignCharactersAreRefused();
    void screenReaderNames_data();
    void screenReaderNames();
    void qtTextsSpeakRussian();
    void groupCaptionsSitOnThePage();
    void alarmAsksForAttention_data();
    void alarmAsksForAttention();
};

// Tab reaches the level bar from the lighting page's tab, as it does every other control; a click
// focuses it too, and its keys then move the level.
void TestOperatorWindow::levelBarTakesTheFocus() {
    ShownForm f;
    QVERIFY(f.ready());
    f.openPage(f.form->TabSheet4);
    f.key(Qt::Key_Tab);
    QTRY_COMPARE(f.focused(), "SB1");
    const QImage focusedLook = f.form->SB1->grab().toImage();
    f.key(Qt::Key_Tab);
    QTRY_COMPARE(f.focused(), "Edit3");
    // The focus shows on the bar.
    QVERIFY(f.form->SB1->grab().toImage() != focusedLook);
    f.key(Qt::Key_Tab, Qt::ShiftModifier);
    QTRY_COMPARE(f.focused(), "SB1");
    f.startRecording();

    f.key(Qt::Key_Right);
    f.key(Qt::Key_Right);
    f.key(Qt::Key_Left);
    f.key(Qt::Key_End);
    f.key(Qt::Key_Home);
    QTRY_COMPARE(f.sent(), "!Dac001_3\r!Dac002_3\r!Dac001_3\r!Dac254_3\r!Dac000_3\r");

    f.form->Edit3->setFocus();
    QTest::mouseClick(f.window(), Qt::LeftButton, {},
                      f.form->SB1->mapTo(f.form.get(), QPoint(f.form->SB1->width() * 3 / 4, 20)));
    QTRY_COMPARE(f.focused(), "SB1");
}

void TestOperatorWindow::enterPressesTheFocusedButton_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("tabs"); // from the page's tab
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("frame");
    QTest::newRow("relay state by Return")
        << "TabSheet1" << 1 << int(Qt::Key_Return) << "!GetR_1\r";
    QTest::newRow("relay on by keypad Enter")
        << "TabSheet1" << 2 << int(Qt::Key_Enter) << "!SetR1_1\r";
    QTest::newRow("sensor led off by Return")
        << "TabSheet2" << 3 << int(Qt::Key_Return) << "!SetR0_2\r";
    QTest::newRow("lighting temperature by Return")
        << "TabSheet4" << 5 << int(Qt::Key_Return) << "!GetC_3\r";
}

void TestOperatorWindow::enterPressesTheFocusedButton() {
    QFETCH(QString, page);
    QFETCH(int, tabs);
    QFETCH(int, key);
    QFETCH(QString, frame);
    ShownForm f;
    QVERIFY(f.ready());
    f.openPage(f.form->findChild<QWidget*>(page));
    for (int i = 0; i < tabs; ++i)
        f.key(Qt::Key_Tab);
    QTRY_VERIFY(qobject_cast<QPushButton*>(QApplication::focusWidget()));
    auto* focused = static_cast<QPushButton*>(QApplication::focusWidget());
    // Every button of the window, to see that Enter presses the focused one and no other.
    QStringList pressed;
    for (QPushButton* b : f.form->findChildren<QPushButton*>())
        QObject::connect(b, &QPushButton::clicked, b,
                         [&pressed, b] { pressed << b->objectName(); });
    f.startRecording();
    f.key(Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QTRY_COMPARE(f.sent(), frame);
    QCOMPARE(pressed, QStringList{focused->objectName()});
}

// The window's buttons keep their promise where Enter has another button to go to: in a dialog
// with a default button, Enter presses the focused window button and not the default one, and the
// focused button is not drawn as the default meanwhile.
void TestOperatorWindow::enterPressesNoOtherButton() {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* field = new QLineEdit(&dialog);
    auto* windowButton = new TButton(QStringLiteral("ТЕМПЕРАТУРА"), &dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    for (QWidget* w : std::initializer_list<QWidget*>{field, windowButton, ok})
        layout->addWidget(w);
    ok->setDefault(true);
    int windowPresses = 0;
    QObject::connect(windowButton, &QPushButton::clicked, [&] { ++windowPresses; });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    field->setFocus();
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), windowButton);
    QVERIFY(!windowButton->isDefault());
    QVERIFY(ok->isDefault());

    QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(windowPresses, 2);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), 0);
}

// No button is the window's default: Enter in an edit field saves nothing and sends nothing.
void TestOperatorWindow::enterInAFieldPressesNothing() {
    WorkingFolder wd;
    ShownForm f;
    QVERIFY(f.ready());
    f.openPage(f.form->TabSheet3);
    f.key(Qt::Key_Tab);
    QTRY_COMPARE(f.focused(), "txtSetNameRele");
    f.key(Qt::Key_Return);
    f.key(Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(!QFile::exists(wd.path("options.ini")));
    QCOMPARE(f.frames(), QStringList{});
}

void TestOperatorWindow::markupIsShownAsText_data() {
    QTest::addColumn<QString>("button");   // pressed before the reply; empty for a stored name
    QTest::addColumn<QByteArray>("input"); // the line received, or the options.ini stored
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shown");
    QTest::newRow("underline in a relay temperature")
        << "btnGetTempR" << QByteArray("!TEMP<u>\r") << "lblDispRele"
        << "Тепература платы реле: <u>C";
    QTest::newRow("paragraph in a sensor temperature")
        << "btnGetTempS" << QByteArray("!TEMP<p>\r") << "lblDispSensor"
        << "Тепература платы датчика: <p>C";
    QTest::newRow("bold in a controller temperature")
        << "Button7" << QByteArray("!TEMP<b>\r") << "lblTempLed"
        << "<b>C";
    QTest::newRow("bold in a stored relay name")
        << "" << Win1251::encode("[Edits]\r\ntxtSetNameRele=Насос <b>1</b>\r\n") << "lblNameRele"
        << "Насос <b>1</b>";
    QTest::newRow("image in a stored sensor name")
        << "" << QByteArray("[Edits]\r\ntxtSetNameSensor=<img src=\"/etc/hostname\">\r\n")
        << "lblNameSensor"
        << "<img src=\"/etc/hostname\">";
    QTest::newRow("entity and line break in a stored controller name")
        << "" << QByteArray("[Edits]\r\ntxtSetNameLed=a&lt;b<br>c\r\n") << "lblNameLed"
        << "a&lt;b<br>c";
}

void TestOperatorWindow::markupIsShownAsText() {
    QFETCH(QString, button);
    QFETCH(QByteArray, input);
    QFETCH(QString, label);
    QFETCH(QString, shown);
    WorkingFolder wd;
    FormFixture f;
    auto* l = f.form->findChild<QLabel*>(label);
    QVERIFY(l);
    if (button.isEmpty()) {
        QVERIFY(wd.write("options.ini", input));
        LoadDeviceSettings(*f.form);
        QCOMPARE(l->text(), shown);
    } else {
        QTest::mouseClick(f.form->findChild<QPushButton*>(button), Qt::LeftButton);
        QVERIFY(f.pty.write(input));
        QTRY_COMPARE(l->text(), shown);
    }
    verifyShownPlain(l, shown);
}

// Every label of the window, the status bar's included, and the error box show markup as text.
void TestOperatorWindow::everyLabelAndTheErrorBoxArePlain() {
    FormFixture f(PortAtStart::Closed);
    const QString markup = QStringLiteral("<b>bold</b> <i>x</i>");
    const auto labels = f.form->findChildren<QLabel*>();
    QVERIFY(!labels.isEmpty());
    for (QLabel* l : labels) {
        l->setText(markup);
        QVERIFY2(accessibleName(l) == markup, qPrintable(l->objectName()));
    }

    const ScopedSeam<ErrorBox::SetPresenter> productsOwnBox(ErrorBox::Presenter{});
    QString boxText;
    QTimer::singleShot(0, [&boxText] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            boxText = accessibleName(text);
        box->accept();
    });
    ErrorBox::Show(QStringLiteral("Unable to open <b>COM1</b>"));
    QCOMPARE(boxText, "Unable to open <b>COM1</b>.");
}

// A name longer than Qt's default limit of 32767 characters loads whole and is saved whole.
void TestOperatorWindow::longNameLoadsAndSavesWhole() {
    WorkingFolder wd;
    const QString name = QString(40000, u'Ж') + QStringLiteral("end");
    QVERIFY(
        wd.write("options.ini", Win1251::encode("[Edits]\r\ntxtSetNameSensor=" + name + "\r\n")));
    FormFixture f(PortAtStart::Closed);
    LoadDeviceSettings(*f.form);
    QCOMPARE(f.form->txtSetNameSensor->Value().size(), name.size());
    QCOMPARE(f.state.Devices.NameSensor, name);
    QTest::mouseClick(f.form->Button8, Qt::LeftButton);
    QVERIFY(f.errors.isEmpty());
    QVERIFY(wd.read("options.ini").contains(Win1251::encode("txtSetNameSensor=" + name + "\r\n")));
}

void TestOperatorWindow::fieldsTakeOneLineOfWindows1251_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("after");
    QTest::newRow("two lines at the end") << "Насос" << 5 << "1\r\nвторая строка"
                                          << "Насос1";
    QTest::newRow("two lines in the middle keep the tail") << "ab" << 1 << "X\nY"
                                                           << "aXb";
    QTest::newRow("a leading line break pastes nothing") << "ab" << 2 << "\nY"
                                                         << "ab";
    QTest::newRow("letters outside the code page dropped") << "" << 0 << "Café №5"
                                                           << "Caf №5";
    QTest::newRow("emoji dropped, cursor kept after the paste") << "ab" << 1 << "X😀Y"
                                                                << "aXYb";
    QTest::newRow("question mark kept") << "" << 0 << "?1"
                                        << "?1";
}

// Pasting with Ctrl+V into the relay's name: only the first line, only what Windows-1251 holds,
// and that is what the next save stores.
void TestOperatorWindow::fieldsTakeOneLineOfWindows1251() {
    QFETCH(QString, before);
    QFETCH(int, cursor);
    QFETCH(QString, pasted);
    QFETCH(QString, after);
    WorkingFolder wd;
    ShownForm f(PortAtStart::Closed);
    QVERIFY(f.ready());
    QLineEdit* field = f.form->txtSetNameRele;
    field->setText(before);
    f.openPage(f.form->TabSheet3);
    f.key(Qt::Key_Tab);
    QTRY_COMPARE(f.focused(), "txtSetNameRele");
    field->setCursorPosition(cursor);
    QApplication::clipboard()->setText(pasted);
    f.key(Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE(field->text(), after);
    // Typing goes on where the paste ended.
    f.type(QStringLiteral("!"));
    const int end = cursor + static_cast<int>(after.size() - before.size());
    QCOMPARE(field->text(), after.left(end) + "!" + after.mid(end));

    QTest::mouseClick(f.form->Button8, Qt::LeftButton);
    QVERIFY(f.errors.isEmpty());
    QVERIFY(wd.read("options.ini")
                .contains(Win1251::encode("txtSetNameRele=" + field->text() + "\r\n")));
}

// Typed characters that Windows-1251 cannot hold do not go in; an address typed as "é7" goes out
// as "7", not as "?7".
void TestOperatorWindow::typedForeignCharactersAreRefused() {
    WorkingFolder wd;
    ShownForm f;
    QVERIFY(f.ready());
    f.openPage(f.form->TabSheet3);
    f.key(Qt::Key_Tab);
    f.key(Qt::Key_Tab);
    QTRY_COMPARE(f.focused(), "txtSetAdrRele");
    f.key(Qt::Key_End);
    f.key(Qt::Key_Backspace);
    f.type(QStringLiteral("é7"));
    QCOMPARE(f.form->txtSetAdrRele->text(), "7");
    f.key(Qt::Key_Tab);
    QTRY_COMPARE(f.focused(), "txtSetNameSensor");
    f.key(Qt::Key_End);
    f.type(QStringLiteral("Щ€ü"));
    QCOMPARE(f.form->txtSetNameSensor->text(), "РАДИО ДАТЧИКЩ€");
    QTest::mouseClick(f.form->Button8, Qt::LeftButton);
    f.frames();
    QTest::mouseClick(f.form->btnReleOn, Qt::LeftButton);
    QCOMPARE(f.frames(), QStringList{"!SetR1_7\r"});
}

void TestOperatorWindow::screenReaderNames_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("arrow"); // inside an up-down; empty for the control itself
    QTest::addColumn<QString>("name");
    QTest::newRow("level bar") << "SB1"
                               << ""
                               << "ДИММИРОВАНИЕ";
    QTest::newRow("ramp duration") << "Edit3"
                                   << ""
                                   << "ЗАДЕРЖКА/УРОВЕНЬ: СТАРТ";
    QTest::newRow("on delay") << "Edit4"
                              << ""
                              << "ЗАДЕРЖКА/УРОВЕНЬ: ВКЛЮЧИТЬ";
    QTest::newRow("off delay") << "Edit5"
                               << ""
                               << "ЗАДЕРЖКА/УРОВЕНЬ: ВЫКЛЮЧИТЬ";
    QTest::newRow("relay name") << "txtSetNameRele"
                                << ""
                                << "Название реле";
    QTest::newRow("relay address") << "txtSetAdrRele"
                                   << ""
                                   << "Адрес";
    QTest::newRow("sensor name") << "txtSetNameSensor"
                                 << ""
                                 << "Название датчика";
    QTest::newRow("sensor address") << "txtSetAdrSensor"
                                    << ""
                                    << "Адрес";
    QTest::newRow("controller name") << "txtSetNameLed"
                                     << ""
                                     << "Название LED";
    QTest::newRow("controller address") << "txtSetAdrLed"
                                        << ""
                                        << "Адрес";
    QTest::newRow("ramp up") << "UpDown1"
                             << "up"
                             << "больше";
    QTest::newRow("ramp down") << "UpDown1"
                               << "down"
                               << "меньше";
    QTest::newRow("on delay up") << "UpDown2"
                                 << "up"
                                 << "больше";
    QTest::newRow("off delay down") << "UpDown3"
                                    << "down"
                                    << "меньше";
}

void TestOperatorWindow::screenReaderNames() {
    QFETCH(QString, control);
    QFETCH(QString, arrow);
    QFETCH(QString, name);
    FormFixture f(PortAtStart::Closed);
    QObject* o = f.form->findChild<QWidget*>(control);
    QVERIFY(o);
    if (!arrow.isEmpty())
        o = o->findChild<QToolButton*>(arrow);
    QVERIFY(o);
    QCOMPARE(accessibleName(o), name);
}

// Qt's context menus read Russian, as the program's application object makes them when it starts
// (this test runs under that object, made as main() makes it); the set-up dialog keeps its
// English texts, its buttons included.
void TestOperatorWindow::qtTextsSpeakRussian() {
    QTranslator available;
    QVERIFY2(available.load(QStringLiteral("qtbase_ru"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)),
             "Qt's Russian translation (qt6-translations-l10n) is not installed");
    QVERIFY(qobject_cast<TApplication*>(qApp));
    ShownForm f(PortAtStart::Closed);
    QVERIFY(f.ready());
    const QRegularExpression cyrillic(QStringLiteral("[А-Яа-я]"));
    for (QWidget* w : std::initializer_list<QWidget*>{f.form->SB1, f.form->txtSetNameRele}) {
        f.form->PageControl1->setCurrentWidget(w == f.form->SB1 ? f.form->TabSheet4
                                                                : f.form->TabSheet3);
        const QStringList texts = contextMenuTexts(w);
        QVERIFY2(!texts.isEmpty(), qPrintable(w->objectName()));
        for (const QString& t : texts)
            QVERIFY2(t.contains(cyrillic), qPrintable(w->objectName() + ": " + t));
    }

    TComSetupFrm dialog(TComPortSettings{}, {QStringLiteral("/dev/ttyS0")});
    QCOMPARE(dialog.windowTitle(), "Setup");
    QCOMPARE(dialog.findChild<QPushButton*>("btnOk")->text(), "OK");
    QCOMPARE(dialog.findChild<QPushButton*>("btnCancel")->text(), "Cancel");
    QStringList texts;
    for (const QWidget* w : dialog.findChildren<QWidget*>())
        if (auto* l = qobject_cast<const QLabel*>(w))
            texts << l->text();
    QVERIFY(!texts.isEmpty());
    for (const QString& t : texts)
        QVERIFY2(!t.contains(cyrillic), qPrintable(t));
}

// The space around each caption, where no letter is drawn, has the colour of the page behind
// the box, and no frame line runs through it.
void TestOperatorWindow::groupCaptionsSitOnThePage() {
    FormFixture f(PortAtStart::Closed);
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    const QList<QPair<QWidget*, QGroupBox*>> boxes{{f.form->TabSheet1, f.form->GroupBox4},
                                                   {f.form->TabSheet4, f.form->GroupBox5},
                                                   {f.form->TabSheet3, f.form->GroupBox2}};
    for (const auto& [page, box] : boxes) {
        f.form->PageControl1->setCurrentWidget(page);
        const QImage image = f.form->grab().toImage();
        const QColor pageColour = image.pixelColor(box->mapTo(f.form.get(), QPoint(9, -2)));
        const int captionHeight = QFontMetrics(box->font()).height();
        for (int y = 0; y < captionHeight; ++y) {
            const QColor c = image.pixelColor(box->mapTo(f.form.get(), QPoint(9, y)));
            QVERIFY2(c == pageColour, qPrintable(QStringLiteral("%1 at y %2: %3, page %4")
                                                     .arg(box->objectName())
                                                     .arg(y)
                                                     .arg(c.name(), pageColour.name())));
        }
    }
}

void TestOperatorWindow::alarmAsksForAttention_data() {
    QTest::addColumn<QString>("window"); // "front", "behind" or "minimised"
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("requests");
    QTest::newRow("alarm, window in front") << "front" << QByteArray("!SENSOR12\r") << 0;
    QTest::newRow("alarm, another window in front") << "behind" << QByteArray("!SENSOR12\r") << 1;
    QTest::newRow("alarm, window minimised") << "minimised" << QByteArray("!SENSOR12\r") << 1;
    QTest::newRow("a reply, not an alarm, window behind")
        << "behind" << QByteArray("!TEMP025\r") << 0;
}

void TestOperatorWindow::alarmAsksForAttention() {
    QFETCH(QString, window);
    QFETCH(QByteArray, line);
    QFETCH(int, requests);
    QList<QWidget*> asked;
    // A failed check returns early; the handler must not outlive the list it fills.
    const ScopedSeam<Attention::SetHandler> attention([&asked](QWidget* w) { asked << w; });
    ShownForm f;
    QVERIFY(f.ready());
    QWidget other;
    if (window == "behind") {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTRY_VERIFY(!f.form->isActiveWindow());
    } else if (window == "minimised") {
        f.form->showMinimized();
        QTRY_VERIFY(f.form->isMinimized());
    }
    QTest::mouseClick(f.form->btnGetTempS, Qt::LeftButton);
    QVERIFY(f.pty.write(line));
    QTRY_VERIFY(f.form->lblDispSensor->text().startsWith(line.startsWith("!S") ? "Сработал"
                                                                               : "Тепература"));
    QCOMPARE(asked.size(), requests);
    if (requests > 0)
        QCOMPARE(asked.first(), f.form.get());
}

// As QTEST_MAIN, with the program's own application object in place of a plain one.
int main(int argc, char** argv) {
    TApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestOperatorWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return TestMain::exec(test, argc, argv);
}
#include "tst_operatorwindow.moc"
