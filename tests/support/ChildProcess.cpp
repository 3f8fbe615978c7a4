/*
 * Forks a child that runs prepare and then body, and sends body's text back through a pipe. The
 * parent reads that pipe until end of file or the deadline, then reaps the child. The reply counts
 * only when the child exited with status 0; otherwise a "child failed: ..." text comes back
 * instead.
 */
#include "ChildProcess.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ChildProcess {

QString run(const std::function<bool()>& prepare, const std::function<QString()>& body,
            int deadlineMs) {
    int fds[2];
    if (pipe(fds) != 0)
        return QStringLiteral("child failed: no pipe");
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return QStringLiteral("child failed: no fork");
    }
    // In the child, a failed prepare sends a fixed failure text instead of body's. The write loop
    // retries after EINTR and partial writes until the whole reply is sent.
    if (pid == 0) {
        close(fds[0]);
        const QByteArray reply = prepare() ? body().toUtf8() : QByteArray("child failed: prepare");
        qsizetype done = 0;
        while (done < reply.size()) {
            const ssize_t n = write(fds[1], reply.constData() + done, size_t(reply.size() - done));
            if (n <= 0 && errno != EINTR)
                break;
            done += n > 0 ? n : 0;
        }
        // No exit handlers: the child shares the parent's test state and leak checker.
        _exit(0);
    }
    // Closing the parent's write end lets read see end of file once the child exits; a copy left
    // open here would keep the loop waiting forever.
    close(fds[1]);
    QByteArray reply;
    char buffer[4096];
    QDeadlineTimer deadline(QDeadlineTimer::Forever);
    if (deadlineMs >= 0)
        deadline.setRemainingTime(deadlineMs);
    for (;;) {
        pollfd ready{fds[0], POLLIN, 0};
        const int waited =
            poll(&ready, 1, deadline.isForever() ? -1 : int(deadline.remainingTime()));
        // Nothing became readable before the deadline: the child is killed and reaped, so no
        // process is left behind.
        if (waited == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            close(fds[0]);
            return QStringLiteral("child failed: hung");
        }
        if (waited < 0 && errno == EINTR)
            continue;
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            reply.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("child failed: status %1").arg(status);
    return QString::fromUtf8(reply);
}

bool dropToNobody() {
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0 &&
           geteuid() == kNobody;
}

bool giveToNobody(const QString& path) {
    return chown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0;
}

} // namespace ChildProcess
