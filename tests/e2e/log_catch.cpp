// Stands in for the machine's logger where there is none: binds the datagram socket /dev/log
// that syslog(3) writes to, and appends each datagram as one line to a file. It never takes the
// place of a logger that is there: when /dev/log exists it exits with 77 (a skip for CTest). It
// removes the socket it made when it ends (SIGTERM, SIGINT, or its parent going away).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char kPath[] = "/dev/log";
volatile sig_atomic_t s_stop = 0;

void onSignal(int) {
    s_stop = 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    struct sigaction action = {};
    action.sa_handler = onSignal; // no SA_RESTART: recv returns at once
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    struct stat existing;
    if (lstat(kPath, &existing) == 0) {
        std::printf("%s already exists: a logger of this machine has it\n", kPath);
        return 77;
    }
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::perror("socket");
        return 1;
    }
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, kPath);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // Someone made it since the look: theirs, not ours.
        const bool taken = errno == EADDRINUSE;
        std::printf("cannot bind %s: %s\n", kPath, std::strerror(errno));
        return taken ? 77 : 1;
    }
    struct stat ours;
    const bool known = lstat(kPath, &ours) == 0;
    // Every user's programs may write to a logger's socket.
    chmod(kPath, 0666);
    std::FILE* out = std::fopen(argv[1], "a");
    std::printf("ready\n");
    std::fflush(stdout);

    char buffer[65536];
    while (!s_stop && out) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0)
            continue; // EINTR: look at s_stop
        std::fwrite(buffer, 1, size_t(n), out);
        std::fputc('\n', out);
        std::fflush(out);
    }
    // Only the socket made here, should another have replaced it meanwhile.
    struct stat now;
    if (known && lstat(kPath, &now) == 0 && now.st_dev == ours.st_dev && now.st_ino == ours.st_ino)
        unlink(kPath);
    close(fd);
    if (out)
        std::fclose(out);
    return 0;
}
