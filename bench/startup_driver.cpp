// Starts a program on the X display and watches it from outside, as a person at the screen would:
// when its first window is mapped and drawn, when the window after the dialog's OK (a Return key,
// sent through XTest) is drawn, and its resident and peak memory then. Runs the panel and the floor
// program alternately, so both share the machine's mood; prints one JSON object. With --floor none
// only the panel runs, for comparing the panel with itself over other settings files. With
// --boxes N the panel is expected to show N message boxes after OK, before its main window: each
// is timed when drawn and closed with Return as soon as it is.
//   startup_driver --runs N --panel PATH --floor PATH|none --workdir DIR [--boxes N]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <pty.h>
#include <string>
#include <sys/select.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

double nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

long statusKb(pid_t pid, const char* key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string k;
    while (in >> k) {
        if (k == key) {
            long kb = 0;
            in >> kb;
            return kb;
        }
        in.ignore(1 << 16, '\n');
    }
    return -1;
}

std::string windowName(Display* dpy, Window w) {
    Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(dpy, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return name;
}

struct Run {
    double dialogMs = -1, okToMainMs = -1;
    // With boxes: OK to the first box drawn, and the time the boxes were open (drawn to Return).
    double okToBoxMs = -1, boxesOpenMs = 0;
    long rssKb = -1, anonKb = -1, peakKb = -1;
    int dialogW = 0, dialogH = 0, mainW = 0, mainH = 0;
    std::string dialogName, mainName, error;
};

int g_xerrors = 0;
int onXError(Display*, XErrorEvent*) { // windows may vanish under us; not our concern
    ++g_xerrors;
    return 0;
}

// Waits for the next top-level window of the child to be mapped and drawn (its first damage),
// other than `except`; returns it, or 0 after timeoutMs.
struct Watcher {
    Display* dpy;
    int damageEvent;
    std::map<Window, Damage> damages;
    std::map<Window, bool> mapped;

    Window next(Window except, double timeoutMs, double* drawnAt) {
        const double end = nowMs() + timeoutMs;
        const int fd = ConnectionNumber(dpy);
        for (;;) {
            while (XPending(dpy)) {
                XEvent ev;
                XNextEvent(dpy, &ev);
                if (ev.type == CreateNotify && ev.xcreatewindow.parent == DefaultRootWindow(dpy)) {
                    // Damage is watched from creation, so that a first drawing is never missed.
                    damages[ev.xcreatewindow.window] =
                        XDamageCreate(dpy, ev.xcreatewindow.window, XDamageReportNonEmpty);
                } else if (ev.type == MapNotify) {
                    mapped[ev.xmap.window] = true;
                } else if (ev.type == UnmapNotify) {
                    mapped[ev.xunmap.window] = false;
                } else if (ev.type == damageEvent + XDamageNotify) {
                    const auto* d = reinterpret_cast<XDamageNotifyEvent*>(&ev);
                    XDamageSubtract(dpy, d->damage, None, None);
                    if (d->drawable != except && mapped[d->drawable]) {
                        *drawnAt = nowMs();
                        return d->drawable;
                    }
                }
            }
            const double left = end - nowMs();
            if (left <= 0)
                return 0;
            fd_set set;
            FD_ZERO(&set);
            FD_SET(fd, &set);
            timeval tv{long(left / 1000), long(std::fmod(left, 1000.0) * 1000)};
            select(fd + 1, &set, nullptr, nullptr, &tv);
        }
    }
    void reset() {
        for (auto& [w, d] : damages)
            XDamageDestroy(dpy, d);
        damages.clear();
        mapped.clear();
        XSync(dpy, False);
    }
};

// Gives the window the focus and presses Return there; the time of the press.
double pressReturn(Display* dpy, Window w) {
    XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
    XSync(dpy, False);
    usleep(50 * 1000);
    const KeyCode ret = XKeysymToKeycode(dpy, XK_Return);
    const double pressedAt = nowMs();
    XTestFakeKeyEvent(dpy, ret, True, CurrentTime);
    XTestFakeKeyEvent(dpy, ret, False, CurrentTime);
    XFlush(dpy);
    return pressedAt;
}

Run runOnce(Display* dpy, Watcher& watcher, const std::string& program,
            const std::vector<std::string>& args, const std::string& workdir, int boxes = 0) {
    Run r;
    watcher.reset();
    XSync(dpy, True); // drop events of the previous program
    const double start = nowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0); // its own group, so that a wrapper and what it started end together
        if (chdir(workdir.c_str()) != 0)
            _exit(127);
        unsetenv("QT_QPA_PLATFORM");
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDERR_FILENO);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    double drawn = 0;
    const Window dialog = watcher.next(0, 20000, &drawn);
    if (!dialog) {
        r.error = "no dialog";
    } else {
        r.dialogMs = drawn - start;
        r.dialogName = windowName(dpy, dialog);
        XWindowAttributes a{};
        XGetWindowAttributes(dpy, dialog, &a);
        r.dialogW = a.width;
        r.dialogH = a.height;
        // Let it settle, as a person would take a moment before pressing OK.
        usleep(300 * 1000);
        const double okAt = pressReturn(dpy, dialog);
        Window last = dialog;
        for (int b = 0; b < boxes && r.error.empty(); ++b) {
            const Window box = watcher.next(last, 20000, &drawn);
            if (!box) {
                r.error = "no message box";
                break;
            }
            if (b == 0)
                r.okToBoxMs = drawn - okAt;
            const double boxAt = drawn;
            pressReturn(dpy, box);
            r.boxesOpenMs += nowMs() - boxAt;
            last = box;
        }
        const Window main = r.error.empty() ? watcher.next(last, 20000, &drawn) : 0;
        if (!r.error.empty()) {
        } else if (!main) {
            r.error = "no main window";
        } else {
            r.okToMainMs = drawn - okAt;
            r.mainName = windowName(dpy, main);
            XWindowAttributes m{};
            XGetWindowAttributes(dpy, main, &m);
            r.mainW = m.width;
            r.mainH = m.height;
            usleep(500 * 1000); // whatever it does right after showing is part of its footprint
            r.rssKb = statusKb(pid, "VmRSS:");
            r.anonKb = statusKb(pid, "RssAnon:");
            r.peakKb = statusKb(pid, "VmHWM:");
        }
    }
    kill(-pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        usleep(10 * 1000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return r;
}

std::string json(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string json(const Run& r) {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "{\"dialog_ms\":%.3f,\"ok_to_main_ms\":%.3f,\"ok_to_box_ms\":%.3f,"
                  "\"boxes_open_ms\":%.3f,\"rss_kb\":%ld,\"anon_kb\":%ld,\"peak_kb\":%ld,"
                  "\"dialog_size\":[%d,%d],\"main_size\":[%d,%d],",
                  r.dialogMs, r.okToMainMs, r.okToBoxMs, r.boxesOpenMs, r.rssKb, r.anonKb, r.peakKb,
                  r.dialogW, r.dialogH, r.mainW, r.mainH);
    // Appended step by step: a chain of operator+ here trips a false -Wrestrict in GCC 12.
    std::string out = buf;
    out.append("\"dialog_name\":").append(json(r.dialogName));
    out.append(",\"main_name\":").append(json(r.mainName));
    out.append(",\"error\":").append(json(r.error)).append("}");
    return out;
}

} // namespace

int main(int argc, char** argv) {
    std::string panel, floor, workdir = ".";
    int runs = 10, boxes = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        if (k == "--runs")
            runs = std::atoi(argv[i + 1]);
        else if (k == "--panel")
            panel = argv[i + 1];
        else if (k == "--floor")
            floor = argv[i + 1];
        else if (k == "--workdir")
            workdir = argv[i + 1];
        else if (k == "--boxes")
            boxes = std::atoi(argv[i + 1]);
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy || panel.empty() || floor.empty()) {
        std::fprintf(stderr, "usage: startup_driver --runs N --panel PATH --floor PATH|none "
                             "--workdir DIR [--boxes N] (with an X display)\n");
        return 2;
    }
    XSetErrorHandler(onXError);
    int damageEvent = 0, damageError = 0, xtestEvent, xtestError, major, minor;
    if (!XDamageQueryExtension(dpy, &damageEvent, &damageError) ||
        !XTestQueryExtension(dpy, &xtestEvent, &xtestError, &major, &minor)) {
        std::fprintf(stderr, "the X server lacks DAMAGE or XTEST\n");
        return 1;
    }
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    Watcher watcher{dpy, damageEvent, {}, {}};

    // The panel's port: a pseudo-terminal held open here, named in its settings file.
    int master = -1, slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return 1;
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    {
        std::ofstream ini(workdir + "/test.ini", std::ios::binary);
        ini << "[ComPort]\r\nPort=" << name << "\r\n";
    }

    // The panel's first run warms the file cache and gives the floor its window sizes; it is
    // reported apart. Then pairs, the order changing every pair.
    const Run first = runOnce(dpy, watcher, panel, {}, workdir, boxes);
    const std::vector<std::string> floorArgs{std::to_string(first.dialogW ? first.dialogW : 300),
                                             std::to_string(first.dialogH ? first.dialogH : 200),
                                             std::to_string(first.mainW ? first.mainW : 473),
                                             std::to_string(first.mainH ? first.mainH : 398)};
    std::string out = "{\"warmup\":" + json(first) + ",\"panel\":[";
    std::string floorOut = "\"floor\":[";
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    const bool withFloor = floor != "none";
    for (int i = 0; i < runs; ++i) {
        const std::string sep = i ? "," : "";
        if (!withFloor) {
            out += sep + json(runOnce(dpy, watcher, panel, {}, workdir, boxes));
        } else if (i % 2 == 0) {
            floorOut += sep + json(runOnce(dpy, watcher, floor, floorArgs, workdir));
            out += sep + json(runOnce(dpy, watcher, panel, {}, workdir, boxes));
        } else {
            out += sep + json(runOnce(dpy, watcher, panel, {}, workdir, boxes));
            floorOut += sep + json(runOnce(dpy, watcher, floor, floorArgs, workdir));
        }
        char junk[4096]; // drained so that the panel's writes never fill the terminal
        while (read(master, junk, sizeof junk) > 0) {
        }
    }
    std::printf("%s],%s]}\n", out.c_str(), floorOut.c_str());
    close(slave);
    close(master);
    XCloseDisplay(dpy);
    return 0;
}
