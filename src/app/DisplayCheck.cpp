#include "DisplayCheck.h"

#include "platform/system/LogText.h"

#include <QList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

// A message held back, with copies of its context's texts.
struct Held {
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

// Messages may come from other threads too (the port list is gathered meanwhile).
std::mutex s_mutex;
QtMessageHandler s_previous = nullptr;
bool s_active = false;
QList<Held> s_held;
QString s_failure; // the line to print if Qt gives up
bool s_showHeld = false;

void hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    std::lock_guard lock(s_mutex);
    if (type != QtFatalMsg) {
        s_held.append({type, context.file, context.line, context.function, context.category, text});
        return;
    }
    // Qt aborts once this returns; nothing has been written yet, so leaving here is clean.
    std::fputs(qPrintable(s_failure + QLatin1Char('\n')), stderr);
    if (s_showHeld) {
        for (const Held& h : s_held)
            std::fputs(qPrintable(h.text + QLatin1Char('\n')), stderr);
        // Of the fatal text itself only the list of platforms helps; not the advice to reinstall.
        for (const QString& line : text.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("Available platform plugins")))
                std::fputs(qPrintable(line + QLatin1Char('\n')), stderr);
    }
    std::fflush(stderr);
    std::_Exit(DisplayCheck::kExitCode);
}

// The platform the application object will start: -platform beats QT_QPA_PLATFORM.
QString platformAskedFor(int argc, const char* const* argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    return qEnvironmentVariable("QT_QPA_PLATFORM");
}

bool isX11(const QString& platform) {
    return platform.isEmpty() || platform.startsWith(QLatin1String("xcb"));
}

} // namespace

DisplayCheck::DisplayCheck(int argc, const char* const* argv) {
    const QString platform = platformAskedFor(argc, argv);
    s_failure = Explain(platform, qgetenv("DISPLAY"));
    // Qt's own words matter only when it is not the display that is missing.
    s_showHeld = !isX11(platform);
    s_held.clear();
    s_previous = qInstallMessageHandler(hold);
    s_active = true;
}

DisplayCheck::~DisplayCheck() {
    Passed();
}

void DisplayCheck::Passed() {
    QList<Held> held;
    {
        std::lock_guard lock(s_mutex);
        if (!s_active)
            return;
        s_active = false;
        qInstallMessageHandler(s_previous);
        held = std::exchange(s_held, {});
    }
    for (const Held& h : held) {
        const QMessageLogContext context(h.file.isNull() ? nullptr : h.file.constData(), h.line,
                                         h.function.isNull() ? nullptr : h.function.constData(),
                                         h.category.isNull() ? nullptr : h.category.constData());
        qt_message_output(h.type, context, h.text);
    }
}

QString DisplayCheck::Explain(const QString& platform, const QByteArray& display) {
    if (!isX11(platform))
        return QStringLiteral("velorin-panel: cannot start the window system %1 (-platform or "
                              "QT_QPA_PLATFORM); Qt says:")
            .arg(LogText::Quoted(platform));
    if (display.isEmpty())
        return QStringLiteral(
            "velorin-panel: no display: DISPLAY is not set. Start it in a desktop "
            "session, set DISPLAY (e.g. DISPLAY=:0), or run it with xvfb-run.");
    return QStringLiteral("velorin-panel: cannot open display %1 (DISPLAY). Set DISPLAY to a "
                          "running X server, or run it with xvfb-run.")
        .arg(LogText::Quoted(QString::fromLocal8Bit(display)));
}
