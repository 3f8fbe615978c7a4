#include "PortConnection.h"

#include "Unit1.h"
#include "platform/ComPort.h"
#include "platform/ComPortStorage.h"
#include "platform/ComSetupDialog.h"

#include <QPushButton>

void SetupAndOpenPort(TForm1& form) {
    TComPort& port = *form.ComPort;
    {
        TComSetupFrm dialog(port.Settings(), TComSetupFrm::systemPorts(), &form);
        if (dialog.exec() == QDialog::Accepted)
            port.SetSettings(dialog.settings());
    }
    StoreComPortSettings(port.Settings(), kPortSettingsFile);
    if (port.Connected())
        port.Close();
    port.Open();
    form.Button1->setEnabled(false);
    for (QPushButton* b :
         {form.btnGetRele, form.btnGetTempR, form.btnReleOn, form.btnReleOff, form.btnGetTempS})
        b->setEnabled(true);
}
