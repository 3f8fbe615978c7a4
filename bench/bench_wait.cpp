// Waiting for a port that is not there: the processor time that the wait costs, on a quiet
// machine and while another program makes and removes files in the port's folder at a steady
// rate. Prints one JSON object; scripts/bench.sh turns it into figures.
//
//   bench_wait --seconds S --rate N
#include "CpuTime.h"
#include "platform/serial/PortWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double nowS() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// In a child process: makes `rate` files a second in the folder, each removed 100 files later,
// until killed; writes how many it made to the pipe when told to stop.
pid_t startChurn(const std::string& folder, int rate, int reportFd) {
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    static volatile sig_atomic_t stop = 0;
    signal(SIGTERM, [](int) { stop = 1; });
    long made = 0;
    const double start = nowS();
    while (!stop) {
        // Catch up with the schedule in small batches, then sleep a millisecond.
        const long due = long((nowS() - start) * rate);
        for (; made < due && !stop; ++made) {
            const std::string name = folder + "/churn." + std::to_string(made);
            const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
            if (made >= 100)
                ::unlink((folder + "/churn." + std::to_string(made - 100)).c_str());
        }
        timespec pause{0, 1'000'000};
        nanosleep(&pause, nullptr);
    }
    const std::string reply = std::to_string(made) + " " + std::to_string(nowS() - start);
    if (::write(reportFd, reply.data(), reply.size()) < 0) {
    }
    _exit(0);
}

// Waits for the missing port for the given time and returns the processor time spent, in ms.
double waitFor(const QString& portName, double seconds) {
    TPortWatcher watcher;
    int returned = 0;
    QObject::connect(&watcher, &TPortWatcher::Returned, [&] { ++returned; });
    watcher.Watch(portName);
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    const double before = ProcessCpuSeconds();
    loop.exec();
    const double spent = ProcessCpuSeconds() - before;
    if (returned != 0)
        std::fprintf(stderr, "the missing port was reported as come\n");
    return spent * 1000;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    int rate = 2000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--seconds")
            seconds = std::stod(argv[i + 1]);
        else if (key == "--rate")
            rate = std::stoi(argv[i + 1]);
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QString port = folder.filePath(QStringLiteral("ttyVELORIN"));

    const double idleMs = waitFor(port, seconds);

    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return 1;
    const pid_t churn =
        startChurn(QFile::encodeName(folder.path()).toStdString(), rate, pipeFds[1]);
    ::close(pipeFds[1]);
    const double churnMs = waitFor(port, seconds);
    ::kill(churn, SIGTERM);
    char reply[128] = {};
    const ssize_t n = ::read(pipeFds[0], reply, sizeof reply - 1);
    ::close(pipeFds[0]);
    waitpid(churn, nullptr, 0);
    long made = 0;
    double churnSeconds = 0;
    if (n > 0)
        std::sscanf(reply, "%ld %lf", &made, &churnSeconds);

    QJsonObject out{
        {"seconds", seconds},
        {"idle_cpu_ms", idleMs},
        {"churn_cpu_ms", churnMs},
        {"churn_rate_asked", rate},
        {"churn_files_made", double(made)},
        {"churn_seconds", churnSeconds},
    };
    std::puts(QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return 0;
}
