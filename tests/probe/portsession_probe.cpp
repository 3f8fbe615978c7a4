// The port session in a process of its own, for tests that run it as another user: opens the
// port named on the command line and prints each thing the session tells, one line each, until
// its input ends.
//
//   portsession_probe PORT SETTINGS_FILE [turned]
//
// Lines: "uid N", "opened", "reopened", "notopen AWAITING", "openfailed CAUSE<TAB>MESSAGE",
// "lost<TAB>MESSAGE"; line breaks inside a message are written as "\n".
//
// With "turned" the session runs on a clock that stands still: an input line "advance MS" moves
// it on (the timers due meanwhile fire) and is answered with "at MS", the time since the start.
#include "EnumName.h"
#include "ManualTime.h"
#include "app/PortSession.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <string_view>
#include <unistd.h>

namespace {

void say(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

QString oneLine(QString text) {
    return text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

} // namespace

int main(int argc, char** argv) {
    const bool turned = argc == 4 && std::string_view(argv[3]) == "turned";
    if (argc != 3 && !turned) {
        std::fputs("usage: portsession_probe PORT SETTINGS_FILE [turned]\n", stderr);
        return 2;
    }
    QCoreApplication app(argc, argv);
    ManualTime manual;
    const qint64 start = manual.NowMs();
    TPortSession session(QString::fromLocal8Bit(argv[2]),
                         turned ? static_cast<TimeSource&>(manual) : TimeSource::Real());
    QObject::connect(&session, &TPortSession::Opened, [] { say(QStringLiteral("opened")); });
    QObject::connect(&session, &TPortSession::Reopened, [] { say(QStringLiteral("reopened")); });
    QObject::connect(&session, &TPortSession::NotOpen, [](const QString&, TPortAwait awaiting) {
        say(QStringLiteral("notopen ") + enumName(awaiting));
    });
    QObject::connect(&session, &TPortSession::OpenFailed,
                     [](const QString&, const QString& message, TPortCause cause) {
                         say(QStringLiteral("openfailed ") + enumName(cause) + QLatin1Char('\t') +
                             oneLine(message));
                     });
    QObject::connect(&session, &TPortSession::Lost, [](const QString&, const QString& message) {
        say(QStringLiteral("lost\t") + oneLine(message));
    });
    // Ends when the test closes the input.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            const QByteArray line = pending.left(end);
            if (turned && line.startsWith("advance ")) {
                manual.Advance(line.mid(8).toLongLong());
                say(QStringLiteral("at %1").arg(manual.NowMs() - start));
            }
        }
    });
    say(QStringLiteral("uid %1").arg(::getuid()));
    TComPortSettings settings;
    settings.Port = QString::fromLocal8Bit(argv[1]);
    session.Apply(settings);
    QCoreApplication::exec();
    return 0;
}
