#pragma once

#include "link/DeviceTable.h"
#include "platform/files/IniFile.h"
#include "platform/files/IniPrefetch.h"

// The program's state that lives outside the window, created before it: the device table and the
// device settings file (named relative to the working folder; creating it reads nothing), with
// what the start-up reads of it ahead of need.
struct ModuleState {
    DeviceTable Devices;
    TIniFile Options{QStringLiteral("./options.ini")};
    TIniPrefetch OptionsAhead;
};
