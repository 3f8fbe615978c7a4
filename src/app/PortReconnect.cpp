/*
 * Watches for a lost or missing port through a TPortWatcher, then reopens it with the settings it
 * already has when the watcher reports it back. PortLost and OpenFailed only start the watch, and
 * skip pseudo-terminal names. reopen either opens the port, sets the buttons and shows a timed
 * status message, or, on failure, watches again or shows the error.
 */
#include "PortReconnect.h"

#include "Unit1.h"
#include "platform/serial/ComPort.h"
#include "platform/widgets/ErrorBox.h"

#include <QPushButton>
#include <QStatusBar>

TPortReconnect::TPortReconnect(TForm1& form) : QObject(&form), m_form(form) {
    setObjectName(QStringLiteral("PortReconnect"));
    connect(&m_watcher, &TPortWatcher::Returned, this, &TPortReconnect::reopen);
}

void TPortReconnect::PortLost() {
    const TComPort& port = *m_form.ComPort;
    if (!PortAccess::NamesPseudoTerminal(port.Settings().Port))
        m_watcher.Watch(port.Settings().Port, port.OpenedDevice());
}

void TPortReconnect::OpenFailed() {
    const QString& name = m_form.ComPort->Settings().Port;
    if (!name.trimmed().isEmpty() && !PortAccess::NamesPseudoTerminal(name) &&
        !TPortWatcher::Present(name))
        m_watcher.Watch(name);
}

void TPortReconnect::Stop() {
    m_watcher.Stop();
}

void TPortReconnect::reopen() {
    TComPort& port = *m_form.ComPort;
    // The port is already open by other means, so there is nothing to do.
    if (port.Connected())
        return;
    const QString name = port.Settings().Port;
    try {
        port.Open();
    } catch (const EComPort& failure) {
        // Gone again before it could be opened: keep watching. Anything else is told once.
        if (!TPortWatcher::Present(name))
            m_watcher.Watch(name);
        else
            ErrorBox::Show(failure.Message());
        return;
    }
    // The set-up button is turned off and the port buttons on, to match the port that is now open.
    m_form.Button1->setEnabled(false);
    m_form.SetPortButtonsEnabled(true);
    m_form.StatusBar1->showMessage(QStringLiteral("Порт %1 снова открыт").arg(name), kMessageMs);
}
