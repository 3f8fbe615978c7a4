// The port session in a process of its own, for tests that run it as another user: opens the
// port named on the command line and prints each thing the session tells, one line each, until
// its input ends.
//
//   portsession_probe PORT SETTINGS_FILE
//
// Lines: "uid N", "opened", "reopened", "notopen AWAITING", "openfailed CAUSE<TAB>MESSAGE",
// "lost<TAB>MESSAGE"; line breaks inside a message are written as "\n".
#include "EnumName.h"
#include "app/PortSession.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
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
    if (argc != 3) {
        std::fputs("usage: portsession_probe PORT SETTINGS_FILE\n", stderr);
        return 2;
    }
    QCoreApplication app(argc, argv);
    TPortSession session(QString::fromLocal8Bit(argv[2]));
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
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    say(QStringLiteral("uid %1").arg(::getuid()));
    TComPortSettings settings;
    settings.Port = QString::fromLocal8Bit(argv[1]);
    session.Apply(settings);
    QCoreApplication::exec();
    return 0;
}
