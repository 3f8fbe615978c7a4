// velorin-devsim: the relay board, sensor board and lighting controller on a pseudo-terminal.
#include "Options.h"
#include "Simulator.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Help and version are checked before the error, so either one wins even when other arguments
    // are bad.
    const devsim::ParsedOptions parsed = devsim::parseOptions(QCoreApplication::arguments());
    if (parsed.help) {
        std::fputs(devsim::helpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (parsed.version) {
        std::printf("velorin-devsim %s\n", VELORIN_VERSION);
        return 0;
    }
    if (!parsed.error.isEmpty()) {
        std::fprintf(stderr, "velorin-devsim: %s\nTry velorin-devsim --help.\n",
                     parsed.error.toLocal8Bit().constData());
        // Exit code 2 marks a usage error, 1 a failure to start.
        return 2;
    }
    Simulator simulator(parsed.options);
    QString error;
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "velorin-devsim: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    // Runs the event loop, which drives the simulator's notifiers and timers.
    return QCoreApplication::exec();
}
