// The port's open on a busy machine: how long TComPort::Open holds the user-interface thread
// while other processes hold many descriptors (the open looks through /proc for programs that
// hold the port). Children raise their descriptor limit to its hard limit and open that many;
// the open is timed first on the quiet machine, then with the children's descriptors.
// Prints one JSON object. Usage: bench_portopen [--descriptors 120000] [--runs 20]
#include "PtyPair.h"
#include "platform/serial/ComPort.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A child that holds about `count` descriptors of /dev/null until it is killed; returns its pid,
// and how many it holds through `held`.
pid_t holdDescriptors(int count, int& held) {
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        const int first = ::open("/dev/null", O_RDONLY);
        int opened = first >= 0 ? 1 : 0;
        while (opened < count && ::dup(first) >= 0)
            ++opened;
        if (::write(ready[1], &opened, sizeof opened) == sizeof opened)
            ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    held = 0;
    if (::read(ready[0], &held, sizeof held) != sizeof held)
        held = 0;
    ::close(ready[0]);
    return pid;
}

QJsonObject timeOpens(TComPort& port, int runs) {
    QList<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        port.Open();
        ms << double(clock.nsecsElapsed()) / 1e6;
        port.Close();
    }
    QJsonArray all;
    for (double m : ms)
        all.append(m);
    std::sort(ms.begin(), ms.end());
    return {{"ms", all},
            {"min_ms", ms.front()},
            {"median_ms", ms[ms.size() / 2]},
            {"max_ms", ms.back()}};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int wanted = 120000;
    int runs = 20;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--descriptors")
            wanted = args[i + 1].toInt();
        else if (args[i] == "--runs")
            runs = args[i + 1].toInt();
    }

    PtyPair pty;
    TComPort port;
    TComPortSettings settings;
    settings.Port = pty.slavePath();
    port.SetSettings(settings);
    QJsonObject result;
    result["runs"] = runs;
    result["quiet"] = timeOpens(port, runs);

    // As many children as the hard limit per process asks for.
    QList<pid_t> children;
    int total = 0;
    while (total < wanted) {
        int held = 0;
        const pid_t child = holdDescriptors(wanted - total, held);
        if (child < 0 || held <= 1) {
            if (child > 0)
                children << child;
            break;
        }
        children << child;
        total += held;
    }
    result["descriptors_held"] = total;
    result["children"] = int(children.size());
    result["busy"] = timeOpens(port, runs);
    for (pid_t child : children) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    return 0;
}
