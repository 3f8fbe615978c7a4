#include "PortConnection.h"

#include "PortReconnect.h"
#include "Unit1.h"
#include "platform/serial/ComPort.h"
#include "platform/serial/ComPortStorage.h"
#include "platform/widgets/ComSetupDialog.h"

#include <QFileInfo>
#include <QPushButton>

void SetupAndOpenPort(TForm1& form) {
    TComPort& port = *form.ComPort;
    {
        const QList<TPortEntry> ports = TComSetupFrm::systemPorts();
        // The first start offers the first port the system has rather than a name that may not
        // exist here; "COM1" stays only where there is no port at all.
        if (!ports.isEmpty() && !QFileInfo::exists(kPortSettingsFile)) {
            TComPortSettings first = port.Settings();
            first.Port = ports.first().Name;
            port.SetSettings(first);
        }
        TComSetupFrm dialog(port.Settings(), ports, &form);
        if (dialog.exec() == QDialog::Accepted)
            port.SetSettings(dialog.settings());
    }
    StoreComPortSettings(port.Settings(), kPortSettingsFile);
    if (port.Connected())
        port.Close();
    form.Reconnect->Stop();
    try {
        port.Open();
    } catch (const EComPort&) {
        // An adapter plugged in later is opened then, without a restart.
        form.Reconnect->OpenFailed();
        throw;
    }
    form.Button1->setEnabled(false);
    for (QPushButton* b :
         {form.btnGetRele, form.btnGetTempR, form.btnReleOn, form.btnReleOff, form.btnGetTempS})
        b->setEnabled(true);
}
