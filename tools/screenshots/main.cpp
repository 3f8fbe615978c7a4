// Renders the panel for the documentation: the set-up dialog and each page of the main window,
// one PNG each, going through the real start-up against a pseudo-terminal that answers nothing.
#include "app/ModuleState.h"
#include "app/PanelAssembly.h"
#include "app/Unit1.h"
#include "platform/widgets/ComSetupDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <pty.h>
#include <unistd.h>

#include <cstdio>

namespace {

bool save(QWidget* widget, const QString& path) {
    const bool ok = widget->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    // Made absolute before the working folder changes below, so a relative OUTPUT_FOLDER still
    // means the caller's folder.
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);

    int master = -1;
    int slave = -1;
    char name[256] = {};
    // The master side is never read or written, so the panel's requests get no answer.
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return 1;
    QTemporaryDir work;
    // The test.ini written next lands in this throw-away folder, which is removed when work goes
    // out of scope.
    QDir::setCurrent(work.path());
    QFile ini(QStringLiteral("test.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    // Port= names the slave side that openpty reported; the line ends in CRLF.
    ini.write("[ComPort]\r\nPort=" + QByteArray(name) + "\r\n");
    ini.close();

    bool ok = true;
    // Photograph the dialog once it is up, then accept it as the operator would.
    QTimer poll;
    // Started before the start-up so it can catch the set-up dialog while that dialog is modal; it
    // checks every 20 ms.
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TComSetupFrm*>(QApplication::activeModalWidget());
        // Waits until the active modal widget is a visible set-up dialog.
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        ok &= save(dialog, out + "/setup-dialog.png");
        dialog->accept();
    });
    poll.start();

    ModuleState state;
    PanelAssembly panel(state);
    TForm1 form(panel);
    form.FormCreate();
    form.show();
    form.ShowReleStatus(QStringLiteral("Тепература платы реле: 023C"));
    form.ShowSensorStatus(QStringLiteral("Сработал датчик 1 платы №2"));
    form.ShowLedTemperature(QStringLiteral("025C"));
    // Lets layout and the status texts be painted before anything is grabbed.
    QApplication::processEvents();

    const struct {
        QWidget* page;
        const char* file;
    } pages[] = {{form.TabSheet1, "page-relay.png"},
                 {form.TabSheet2, "page-sensor.png"},
                 {form.TabSheet4, "page-lighting.png"},
                 {form.TabSheet3, "page-settings.png"}};
    // Each page is brought forward and painted before the whole form is grabbed.
    for (const auto& p : pages) {
        form.PageControl1->setCurrentWidget(p.page);
        QApplication::processEvents();
        ok &= save(&form, out + "/" + p.file);
    }
    ::close(master);
    ::close(slave);
    // Succeeds only if the dialog and all four pages were saved.
    return ok ? 0 : 1;
}
