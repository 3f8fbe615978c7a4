// Stands in for the desktop's notification service on the session bus that
// DBUS_SESSION_BUS_ADDRESS names (a bus of the test's own): registers
// org.freedesktop.Notifications, reads markup in bodies, and appends each call it gets as one line
// to a file. SIGUSR1 clicks the latest notification, as an operator does; SIGTERM, SIGINT or its
// parent going away end it. Prints "ready" once it is on the bus.
//
//   notify_catch OUTPUT
#include "NotificationService.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

int s_signalPipe[2] = {-1, -1};

void onSignal(int signalNumber) {
    const char c = char(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(s_signalPipe[1], &c, 1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    QCoreApplication app(argc, argv);
    if (::pipe(s_signalPipe) != 0)
        return 1;
    for (int signalNumber : {SIGUSR1, SIGTERM, SIGINT})
        std::signal(signalNumber, onSignal);

    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
        return 1;
    NotificationService service({true, NotificationService::Answers::AtOnce});
    QObject::connect(&service, &NotificationService::Called, [&](const QString& method) {
        QString line = method;
        if (method == QLatin1String("Notify"))
            line = NotificationService::Describe(service.Notices().last());
        else if (method == QLatin1String("CloseNotification"))
            line += QLatin1Char(' ') + QString::number(service.Closed().last());
        out.write(line.toUtf8() + '\n');
        out.flush();
    });

    QSocketNotifier signalled(s_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalled, &QSocketNotifier::activated, [&] {
        char c = 0;
        if (::read(s_signalPipe[0], &c, 1) != 1)
            return;
        if (c != SIGUSR1) {
            QCoreApplication::quit();
            return;
        }
        const auto notices = service.Notices();
        if (!notices.isEmpty())
            service.Click(notices.last().id);
    });

    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty() || !service.Register(QString::fromUtf8(address))) {
        std::fprintf(stderr, "cannot register the notification service on \"%s\"\n",
                     address.constData());
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    const int status = QCoreApplication::exec();
    service.Unregister();
    return status;
}
