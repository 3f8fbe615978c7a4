// Soak: the real window against the device simulator with alarms, byte gaps, CRLF line ends and
// dropped replies, queried by button presses at random gaps for a set time. Every answer the
// simulator sends must be shown, nothing but expected losses may go unanswered, no error box may
// appear, and memory must stay flat. VELORIN_SOAK_SECONDS sets the length (20 s by default, for the
// test suite); the result is one "SOAK" line for scripts/reliability.sh.
#include "DialogDriver.h"
#include "ScopedSeam.h"
#include "WindowTestMain.h"
#include "WorkingFolder.h"
#include "app/ModuleState.h"
#include "app/PanelAssembly.h"
#include "app/Unit1.h"
#include "platform/serial/ComPort.h"
#include "platform/widgets/ComSetupDialog.h"
#include "platform/widgets/ErrorBox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <unistd.h>

namespace {

long residentKb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// The window as the program builds it, with what reaches its three status displays recorded.
class WatchedForm : public TForm1 {
public:
    using TForm1::TForm1;
    struct Shown {
        char where; // 'r' relay, 's' sensor, 'l' lighting
        QString text;
    };
    QList<Shown> shown;
    void ShowReleStatus(const QString& text) override {
        shown.append({'r', text});
        TForm1::ShowReleStatus(text);
    }
    void ShowSensorStatus(const QString& text) override {
        shown.append({'s', text});
        TForm1::ShowSensorStatus(text);
    }
    void ShowLedTemperature(const QString& text) override {
        shown.append({'l', text});
        TForm1::ShowLedTemperature(text);
    }
};

// One query button and what its answer shows, where.
struct Query {
    QPushButton* button;
    char where;
    QString prefix;
};

} // namespace

class TestReliabilitySoak : public QObject {
    Q_OBJECT
private slots:
    void queriesAndAlarmsAgainstTheSimulator();
};

void TestReliabilitySoak::queriesAndAlarmsAgainstTheSimulator() {
    const int seconds = qEnvironmentVariableIntValue("VELORIN_SOAK_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("VELORIN_SOAK_SECONDS")
                            : 20;
#ifndef DEVSIM_PATH
    QSKIP("the device simulator is not built");
#else
    const QString simulator = QStringLiteral(DEVSIM_PATH);

    WorkingFolder wd;
    QProcess sim;
    sim.setStandardOutputFile(wd.path("devsim.log"));
    sim.setStandardErrorFile(wd.path("devsim.err"));
    const QStringList faults{"--crlf", "--byte-gap", "1", "--drop-every", "7", "--alarm-every",
                             "4",      "--seed",     "8"};
    sim.start(simulator, faults);
    QVERIFY(sim.waitForStarted());
    auto stop = qScopeGuard([&] {
        sim.terminate();
        sim.waitForFinished(5000);
    });
    QTRY_VERIFY(wd.read("devsim.log").startsWith("PTY ") && wd.read("devsim.log").contains('\n'));
    const QByteArray pty = wd.read("devsim.log").split('\n').first().mid(4).trimmed();
    QVERIFY(wd.write("test.ini", "[ComPort]\r\nPort=" + pty + "\r\n"));

    QStringList errors;
    const ScopedSeam<ErrorBox::SetPresenter> boxes(
        [&](const QString&, const QString& text) { errors << text; });
    ModuleState state;
    PanelAssembly panel(state);
    auto form = std::make_unique<WatchedForm>(panel);
    {
        DialogDriver<TComSetupFrm> dialog(true);
        form->FormCreate();
    }
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join("\n")));
    QVERIFY(form->ComPort->Connected());
    form->show();

    const QList<Query> queries{
        {form->btnGetTempR, 'r', "Тепература платы реле: "},
        {form->btnGetRele, 'r', "Состояние реле "},
        {form->btnGetTempS, 's', "Тепература платы датчика: "},
        {form->btnGetLed, 's', "Состояние светодиода "},
        {form->Button7, 'l', ""},
    };
    int sent = 0, answered = 0, displacedByAlarm = 0, unanswered = 0;
    qsizetype pendingFrom = -1;
    const Query* pending = nullptr;
    // The outcome of the query in flight: its answer shown, or an alarm in between (an alarm
    // line ends the wait for a reply), or nothing.
    auto settle = [&] {
        if (!pending)
            return;
        bool answer = false, alarm = false;
        for (qsizetype i = pendingFrom; i < form->shown.size(); ++i) {
            const auto& s = form->shown[i];
            answer |= s.where == pending->where && s.text.startsWith(pending->prefix);
            alarm |= s.text.startsWith("Сработал датчик ");
        }
        answered += answer ? 1 : 0;
        displacedByAlarm += !answer && alarm ? 1 : 0;
        unanswered += !answer && !alarm ? 1 : 0;
        pending = nullptr;
    };
    // Presses at random gaps of 150..350 ms: a fixed gap would fall into step with the
    // simulator's alarm timer and meet the alarms always at the same point of a query.
    const quint32 seed = QRandomGenerator::system()->generate();
    QRandomGenerator random(seed);
    QTimer clicker;
    clicker.setTimerType(Qt::PreciseTimer);
    clicker.setSingleShot(true);
    connect(&clicker, &QTimer::timeout, this, [&] {
        settle();
        pending = &queries[sent % queries.size()];
        pendingFrom = form->shown.size();
        ++sent;
        pending->button->click();
        clicker.start(random.bounded(150, 351));
    });

    // Memory is taken once start-up allocations have settled, then at the end.
    QElapsedTimer clock;
    clock.start();
    clicker.start(250);
    long memoryStart = -1;
    while (clock.elapsed() < seconds * 1000LL) {
        QTest::qWait(500);
        if (memoryStart < 0 && clock.elapsed() >= qMin(10000LL, seconds * 100LL))
            memoryStart = residentKb();
    }
    clicker.stop();
    QTest::qWait(300); // the last answer
    settle();
    const long memoryEnd = residentKb();

    // What the simulator did, from its log.
    int dropped = 0, alarmsSent = 0, repliesSent = 0;
    for (const QByteArray& line : wd.read("devsim.log").split('\n')) {
        dropped += line.contains("left unanswered") ? 1 : 0;
        const bool tx = line.contains(" tx ");
        alarmsSent += tx && line.contains("SENSOR") ? 1 : 0;
        repliesSent += tx && !line.contains("SENSOR") ? 1 : 0;
    }
    int alarmsShown = 0;
    for (const auto& s : form->shown)
        alarmsShown += s.text.startsWith("Сработал датчик ") ? 1 : 0;

    form->close();
    form.reset();
    qInfo("SOAK seed=%u seconds=%d queries=%d answered=%d dropped_by_simulator=%d "
          "displaced_by_alarm=%d "
          "unanswered=%d replies_sent=%d alarms_sent=%d alarms_shown=%d error_boxes=%lld "
          "rss_start_kb=%ld rss_end_kb=%ld",
          seed, seconds, sent, answered, dropped, displacedByAlarm, unanswered, repliesSent,
          alarmsSent, alarmsShown, qlonglong(errors.size()), memoryStart, memoryEnd);

    QVERIFY2(errors.isEmpty(), qPrintable(errors.join("\n")));
    QVERIFY(sent >= seconds * 3);
    // Each reply the simulator sent is shown, unless an alarm came between query and reply.
    QVERIFY(answered + displacedByAlarm >= repliesSent);
    // Only the queries the simulator chose not to answer go unanswered.
    QVERIFY2(unanswered <= dropped,
             qPrintable(QString("%1 unanswered, %2 dropped").arg(unanswered).arg(dropped)));
    QVERIFY(alarmsSent > 0 && alarmsShown == alarmsSent);
#if !defined(__SANITIZE_ADDRESS__)
    // (Under AddressSanitizer freed memory is held back on purpose, so the figure only grows.)
    QVERIFY2(memoryEnd - memoryStart < 8 * 1024,
             qPrintable(QString("resident memory %1 kB -> %2 kB").arg(memoryStart).arg(memoryEnd)));
#endif
#endif
}

VELORIN_TEST_MAIN(TestReliabilitySoak)
#include "tst_reliability_soak.moc"
