#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <csignal>
#include <sys/prctl.h>

// A session bus of a test's own: dbus-daemon with the tests' configuration (SESSION_BUS_CONF, no
// service started on demand), listening on a socket in a scratch folder. It ends with this
// object, or with the test process.
class PrivateBus {
public:
    PrivateBus() {
        m_address = QStringLiteral("unix:path=") + m_folder.filePath(QStringLiteral("bus"));
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        m_daemon.setArguments({QStringLiteral("--config-file=" SESSION_BUS_CONF),
                               QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                               QStringLiteral("--address=") + m_address});
        m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
        m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_daemon.start();
        // The address comes once the socket listens.
        while (m_printed.isEmpty() && m_daemon.waitForReadyRead(10000))
            m_printed = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Listening at the address; otherwise why not.
    bool isValid() const { return m_printed.startsWith(m_address); }
    QString problem() {
        return QStringLiteral("dbus-daemon: %1 %2")
            .arg(m_daemon.errorString(), QString::fromUtf8(m_daemon.readAllStandardError()));
    }
    const QString& address() const { return m_address; }
    // Makes this the session bus of the test process, which must not have asked for one before:
    // the process keeps the first it connects to. True when it is connected.
    bool becomeSessionBus() const {
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
        return QDBusConnection::sessionBus().isConnected();
    }

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    QString m_printed;
};
