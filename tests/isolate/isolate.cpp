// Runs one test with the machine's shared serial-port state out of reach: the lock folder, the
// pseudo-terminals and the process list are the test's own, so that another program's port locks
// and terminals neither disturb it nor are disturbed by it.
//
//   velorin-isolate COMMAND [ARGUMENT...]
//
// As root, where mount namespaces work, COMMAND runs in a private mount namespace and a new PID
// namespace with a fresh /proc, an empty tmpfs over /run/lock (and over /var/lock when that is a
// folder of its own), and a new devpts instance on /dev/pts whose ptmx stands in for /dev/ptmx.
// Otherwise it says so in one line on stderr and runs COMMAND as it is. Its exit status, or the
// signal that ended it, is COMMAND's.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const kTool = "velorin-isolate";

// Says why the test cannot have its own locks and terminals.
void sayShared(const std::string& why) {
    std::fprintf(stderr, "%s: %s; the test runs with the machine's shared locks and terminals\n",
                 kTool, why.c_str());
}

// Becomes COMMAND; when it cannot be run, says so and ends with 127, as a shell does.
[[noreturn]] void execCommand(char** command) {
    ::execvp(command[0], command);
    std::fprintf(stderr, "%s: cannot run %s: %s\n", kTool, command[0], std::strerror(errno));
    std::_Exit(127);
}

[[noreturn]] void runAsItIs(char** command, const std::string& why) {
    sayShared(why);
    execCommand(command);
}

std::string failed(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Ends this process as the status says its child ended: same exit code, or same signal.
[[noreturn]] void endAs(int status) {
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        // The child has dumped its core already, if it was going to.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        std::signal(sig, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, sig);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(sig);
        std::_Exit(128 + sig);
    }
    std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

// Termination signals reach the process that the forwarder watches.
volatile sig_atomic_t forwardTo = 0;

void forward(int sig) {
    if (forwardTo > 0)
        ::kill(forwardTo, sig);
}

void forwardTerminationSignals(pid_t to) {
    forwardTo = to;
    struct sigaction action {};
    action.sa_handler = forward;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        ::sigaction(sig, &action, nullptr);
}

// Waits for pid, reaping every other child meanwhile (as the first process of a PID namespace
// must); returns pid's wait status.
int waitFor(pid_t pid) {
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(-1, &status, 0);
        if (ended == pid)
            return status;
        if (ended < 0 && errno == ECHILD)
            return 1 << 8;
    }
}

bool isFolderOfItsOwn(const char* path, const char* other) {
    struct stat st {};
    if (::lstat(path, &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    char* real = ::realpath(path, nullptr);
    char* otherReal = ::realpath(other, nullptr);
    const bool own = real && (!otherReal || std::strcmp(real, otherReal) != 0);
    std::free(real);
    std::free(otherReal);
    return own;
}

// The first process of the namespace ends with this when it cannot give the test a process list
// of its own; the launcher then runs the test itself, outside the new PID namespace, so that the
// process numbers it sees and /proc agree.
constexpr int kNoOwnProcessList = 254;

// Makes the mounts private and mounts a /proc of the namespace: what failed, or an empty text.
std::string makePrivateProcessList() {
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failed("making the mounts private");
    if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        return failed("mounting /proc");
    return {};
}

// The mounts that give the test its own locks and terminals: what failed, or an empty text.
std::string makePrivateLocksAndTerminals() {
    for (const char* folder : {"/run/lock", "/var/lock"}) {
        if (std::strcmp(folder, "/var/lock") == 0 && !isFolderOfItsOwn(folder, "/run/lock"))
            continue;
        if (::mount("none", folder, "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
            return failed((std::string("mounting a tmpfs on ") + folder).c_str());
    }
    if (::mount("devpts", "/dev/pts", "devpts", MS_NOSUID | MS_NOEXEC,
                "newinstance,ptmxmode=0666,mode=0620,gid=5") != 0)
        return failed("mounting a new devpts instance");
    if (::mount("/dev/pts/ptmx", "/dev/ptmx", nullptr, MS_BIND, nullptr) != 0)
        return failed("binding /dev/pts/ptmx over /dev/ptmx");
    return {};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(argc < 2 ? stderr : stdout, "Usage: %s COMMAND [ARGUMENT...]\n", kTool);
        return argc < 2 ? 2 : 0;
    }
    char** command = argv + 1;
    if (::geteuid() != 0)
        runAsItIs(command, "not root, so no private lock folder and terminals");
    if (::unshare(CLONE_NEWNS | CLONE_NEWPID) != 0)
        runAsItIs(command, failed("no namespaces (unshare)"));

    // The first child is the namespace's first process: it mounts, starts the test, forwards
    // signals to it and reaps what it leaves. Its end ends everything left in the namespace.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        runAsItIs(command, failed("no pipe"));
    const pid_t init = ::fork();
    if (init < 0)
        runAsItIs(command, failed("no fork"));
    if (init > 0) {
        ::close(report[1]);
        forwardTerminationSignals(init);
        const int status = waitFor(init);
        int testStatus = 0;
        ssize_t n;
        while ((n = ::read(report[0], &testStatus, sizeof testStatus)) < 0 && errno == EINTR) {
        }
        if (n != sizeof testStatus && WIFEXITED(status) &&
            WEXITSTATUS(status) == kNoOwnProcessList) {
            std::signal(SIGTERM, SIG_DFL);
            std::signal(SIGINT, SIG_DFL);
            std::signal(SIGHUP, SIG_DFL);
            std::signal(SIGQUIT, SIG_DFL);
            execCommand(command);
        }
        endAs(n == sizeof testStatus ? testStatus : status);
    }

    ::close(report[0]);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::string problem = makePrivateProcessList();
    if (!problem.empty()) {
        sayShared(problem);
        std::_Exit(kNoOwnProcessList);
    }
    problem = makePrivateLocksAndTerminals();
    if (!problem.empty())
        sayShared(problem);
    const pid_t test = ::fork();
    if (test < 0) {
        std::fprintf(stderr, "%s: %s\n", kTool, failed("no fork").c_str());
        std::_Exit(127);
    }
    if (test == 0) {
        ::close(report[1]);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        execCommand(command);
    }
    forwardTerminationSignals(test);
    const int status = waitFor(test);
    while (::write(report[1], &status, sizeof status) < 0 && errno == EINTR) {
    }
    std::_Exit(0);
}
