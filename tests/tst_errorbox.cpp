// One error box at a time, as an operator meets it: a press held on the level bar's trough with
// the port closed, and a cable that drops again while its box is still open. Each case runs with
// the program's own modal box, found on screen and answered, and with a recorded box held open
// the same way.
#include "AdapterLink.h"
#include "FormFixture.h"
#include "ScopedSeam.h"
#include "WindowTestMain.h"
#include "platform/widgets/ErrorBox.h"
#include "platform/widgets/ScrollBar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Watches the error boxes of one test: how many were shown, how many were open at once, and their
// texts. The first box stays open until firstMayClose() holds, as an operator reading it would
// keep it; whileFirstOpen runs once as it opens. Any later box is answered at once, so that a run
// with the fault still ends.
class BoxWatch {
public:
    BoxWatch(bool realBox, std::function<void()> whileFirstOpen,
             std::function<bool()> firstMayClose)
        : m_whileFirstOpen(std::move(whileFirstOpen)), m_firstMayClose(std::move(firstMayClose)),
          m_presenter(realBox ? ErrorBox::Presenter{}
                              : ErrorBox::Presenter([this](const QString&, const QString& text) {
                                    record(text);
                                })) {
        if (realBox) {
            QObject::connect(&m_poll, &QTimer::timeout, [this] { lookAtTheScreen(); });
            m_poll.start(5);
        }
    }

    int shown = 0;
    int mostAtOnce = 0;
    QStringList texts;

private:
    void opened(const QString& text, int openNow) {
        ++shown;
        texts << text;
        mostAtOnce = std::max(mostAtOnce, openNow);
    }

    // The recorded box: open for as long as the real one would be.
    void record(const QString& text) {
        ++m_open;
        opened(text, m_open);
        if (shown == 1) {
            m_whileFirstOpen();
            QEventLoop loop;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (m_firstMayClose())
                    loop.quit();
            });
            poll.start(5);
            loop.exec();
        }
        --m_open;
    }

    // The real box: every QMessageBox on screen, answered as above.
    void lookAtTheScreen() {
        QList<QMessageBox*> boxes;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                boxes << box;
        }
        for (QMessageBox* box : boxes) {
            // A box nested at the same depth may take the address of one before it.
            if (!box->property("seen").toBool()) {
                box->setProperty("seen", true);
                opened(box->text(), int(boxes.size()));
                if (shown == 1) {
                    m_first = box;
                    m_whileFirstOpen();
                }
            }
        }
        for (QMessageBox* box : boxes) {
            if (box != m_first || m_firstMayClose())
                box->accept();
        }
    }

    std::function<void()> m_whileFirstOpen;
    std::function<bool()> m_firstMayClose;
    QTimer m_poll;
    QPointer<QMessageBox> m_first;
    int m_open = 0;
    // Last, so that the boxes stop reaching this watch before the rest of it goes.
    ScopedSeam<ErrorBox::SetPresenter> m_presenter;
};

// Each case with the program's own box and with a recorded one.
void bothKindsOfBox() {
    QTest::addColumn<bool>("realBox");
    QTest::newRow("the program's modal box") << true;
    QTest::newRow("a recorded box") << false;
}

// The window shown on its lighting page, with error boxes left to the test.
struct LightingPage : FormFixture {
    explicit LightingPage(PortAtStart port) : FormFixture(port) {
        form->show();
        form->PageControl1->setCurrentWidget(form->TabSheet4);
    }
};

} // namespace

class TestErrorBox : public QObject {
    Q_OBJECT
private slots:
    void holdOnTheLevelTroughWithThePortClosed_data();
    void holdOnTheLevelTroughWithThePortClosed();
    void cableThatDropsAgainWhileItsBoxIsOpen_data();
    void cableThatDropsAgainWhileItsBoxIsOpen();
    void anotherFailureStillGetsItsBox();
};

void TestErrorBox::holdOnTheLevelTroughWithThePortClosed_data() {
    bothKindsOfBox();
}

// A press on the trough steps the level once and then, after a pause, again and again until the
// release. With the port closed the first step fails and its box takes the release: the bar must
// stop stepping there, and the box stays the only one.
void TestErrorBox::holdOnTheLevelTroughWithThePortClosed() {
    QFETCH(bool, realBox);
    LightingPage f(PortAtStart::Closed);
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    TScrollBar* bar = f.form->SB1;
    QCOMPARE(bar->Position(), 0);
    QSignalSpy steps(bar, &QScrollBar::valueChanged);

    // The box is read for a second: twice the pause before the bar's auto-repeat sets in, and
    // due after it, so a repeat still running would have stepped by then. The operator lets go
    // of the mouse meanwhile; the box, modal, takes that release.
    const QPoint trough(bar->width() * 3 / 4, bar->height() / 2);
    bool readIt = false;
    BoxWatch watch(
        realBox,
        [&] {
            QTimer::singleShot(1000, [&] { readIt = true; });
            if (realBox)
                QTest::mouseRelease(QApplication::activeModalWidget(), Qt::LeftButton, {},
                                    QPoint(5, 5));
        },
        [&] { return readIt; });
    QTest::mousePress(bar, Qt::LeftButton, {}, trough);
    QTRY_VERIFY_WITH_TIMEOUT(readIt && !QApplication::activeModalWidget(), 30000);
    if (!realBox)
        QTest::mouseRelease(bar, Qt::LeftButton, {}, trough);

    QCOMPARE(watch.shown, 1);
    QCOMPARE(watch.mostAtOnce, 1);
    QVERIFY2(watch.texts.first().startsWith("WriteFile function failed"),
             qPrintable(watch.texts.first()));
    QCOMPARE(steps.size(), 1);
    QCOMPARE(bar->Position(), 1);
    if (!realBox)
        QVERIFY(f.errors.isEmpty()); // the fixture's own recorder was replaced
}

void TestErrorBox::cableThatDropsAgainWhileItsBoxIsOpen_data() {
    bothKindsOfBox();
}

// The port by a name of its own that leads to the adapter; the adapter goes, its box opens, and
// while it is open the adapter comes back, is opened again and goes again. That second loss is
// the same failure: it adds no box.
void TestErrorBox::cableThatDropsAgainWhileItsBoxIsOpen() {
    QFETCH(bool, realBox);
    QTemporaryDir folder;
    AdapterLink adapter(folder.filePath("ttyVELORIN"));
    adapter.plug();
    const QString name = adapter.path();
    LightingPage f(PortAtStart::Closed);
    TComPortSettings settings = f.form->Session->Settings();
    settings.Port = name;
    f.form->Session->SetSettings(settings);
    f.form->Session->Open();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    QSignalSpy losses(f.form->ComPort, &TComPort::Failed);

    // The window's own handler runs before the spy, so inside the first box the spy holds only
    // the losses after it.
    bool droppedAgain = false;
    BoxWatch watch(
        realBox,
        [&] {
            // The cable comes back under the same name and the port opens; a moment later the
            // cable drops and stays away.
            adapter.plug();
            if (!f.form->ComPort->Connected())
                f.form->Session->Open();
            QTimer::singleShot(0, [&] {
                adapter.unplug();
                droppedAgain = true;
            });
        },
        [&] { return droppedAgain && losses.size() >= 1; });
    adapter.unplug();
    QTRY_VERIFY_WITH_TIMEOUT(droppedAgain && losses.size() >= 2, 30000);
    QTRY_VERIFY(!QApplication::activeModalWidget());

    QCOMPARE(losses.size(), 2);
    QCOMPARE(losses[0][0].toString(), losses[1][0].toString());
    QCOMPARE(watch.shown, 1);
    QCOMPARE(watch.mostAtOnce, 1);
    // The port's first line, and the window's second line on what happens next.
    QVERIFY2(watch.texts.first().startsWith(losses[0][0].toString() + "\nThe device of " + name),
             qPrintable(watch.texts.first()));
}

// "The same failure" is a box of the same text: a different one, while a box is open, still gets
// its own box over it, and the same text gets a box again once its box has been closed.
void TestErrorBox::anotherFailureStillGetsItsBox() {
    QStringList shown;
    int open = 0, mostAtOnce = 0;
    {
        const ScopedSeam<ErrorBox::SetPresenter> boxes([&](const QString&, const QString& text) {
            shown << text;
            mostAtOnce = std::max(mostAtOnce, ++open);
            if (shown.size() == 1) {
                ErrorBox::Show(QStringLiteral("Unable to write to ./options.ini"));
                ErrorBox::Show(QStringLiteral("WriteFile function failed (win error code: 6)"));
            }
            --open;
        });
        ErrorBox::Show(QStringLiteral("WriteFile function failed (win error code: 6)"));
        ErrorBox::Show(QStringLiteral("WriteFile function failed (win error code: 6)"));
    }
    QCOMPARE(shown, (QStringList{"WriteFile function failed (win error code: 6)",
                                 "Unable to write to ./options.ini.",
                                 "WriteFile function failed (win error code: 6)"}));
    QCOMPARE(mostAtOnce, 2);
}

VELORIN_TEST_MAIN(TestErrorBox)
#include "tst_errorbox.moc"
