#pragma once

#include "link/DeviceTable.h"
#include "platform/files/IniFile.h"

// The program's state that lives outside the window, created before it: the device table and the
// device settings file (named relative to the working folder; creating it reads nothing).
struct ModuleState {
    DeviceTable Devices;
    TIniFile Options{QStringLiteral("./options.ini")};
};
