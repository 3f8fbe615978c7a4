// Where the main window opens: at its design position where it fits on the screen, moved just
// enough where it does not, here at a scale factor of 2 on a 1280 x 1024 screen.
#include "FormFixture.h"
#include "TestMain.h"
#include "platform/widgets/ScreenFit.h"

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

class TestWindowPlacement : public QObject {
    Q_OBJECT
private slots:
    void fit_data();
    void fit();
    void windowStaysOnAScaledScreen();
};

void TestWindowPlacement::fit_data() {
    QTest::addColumn<QRect>("outer");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("topLeft");
    const QRect wide(0, 0, 1280, 1024);
    QTest::newRow("design position fits") << QRect(181, 70, 477, 424) << wide << QPoint(181, 70);
    QTest::newRow("28 px past the right edge")
        << QRect(181, 70, 487, 426) << QRect(0, 0, 640, 512) << QPoint(153, 70);
    QTest::newRow("past the bottom above a panel")
        << QRect(181, 70, 477, 424) << QRect(0, 0, 800, 460) << QPoint(181, 36);
    QTest::newRow("larger than the screen keeps the title bar on it")
        << QRect(181, 70, 946, 796) << QRect(0, 24, 640, 480) << QPoint(0, 24);
    QTest::newRow("second screen to the right")
        << QRect(1300, 70, 477, 424) << QRect(1280, 0, 1024, 768) << QPoint(1300, 70);
}

void TestWindowPlacement::fit() {
    QFETCH(QRect, outer);
    QFETCH(QRect, available);
    QFETCH(QPoint, topLeft);
    QCOMPARE(TScreenFit::Fit(outer, available), topLeft);
}

void TestWindowPlacement::windowStaysOnAScaledScreen() {
    FormFixture f(PortAtStart::Closed);
    TForm1& form = *f.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect available = form.screen()->availableGeometry();
    QCOMPARE(available.width(), 640); // 1280 px at a scale factor of 2
    const QRect frame = form.frameGeometry();
    QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                       .arg(frame.x())
                                                       .arg(frame.y())
                                                       .arg(frame.width())
                                                       .arg(frame.height())));
    // Moved only as far as needed: flush with the right edge, still at the design height.
    QCOMPARE(frame.right(), available.right());
    QCOMPARE(form.pos().y(), 70);
}

// A screen of 1280 x 1024 pixels shown at a scale factor of 2, on the offscreen platform.
int main(int argc, char** argv) {
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"windowFrameMargins": true, "screens": [{"name": "wide", "x": 0, "y": 0,
        "width": 1280, "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestWindowPlacement test;
    return TestMain::exec(test, argc, argv);
}

#include "tst_windowplacement.moc"
