#pragma once

#include "link/DeviceTable.h"

// The program's state that lives outside the window: the device table and the device
// settings file.
struct ModuleState {
    DeviceTable Devices;
};
