#pragma once

#include "DeviceSettingsStore.h"
#include "link/DeviceTable.h"

// The program's state that lives outside the window, created before it: the device table and the
// store of the device settings (named relative to the working folder; creating it reads nothing).
struct ModuleState {
    DeviceTable Devices;
    DeviceSettingsStore Options;
};
