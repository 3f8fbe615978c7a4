#pragma once

#include "platform/serial/ComPortSettings.h"

#include <QMetaType>

// Port settings as rows of a QtTest table.
Q_DECLARE_METATYPE(TComPortSettings)

// Port settings away from the defaults in every key that "./test.ini" stores, so that a load or a
// dialog that replaced or dropped one shows.
inline TComPortSettings unusualPortSettings() {
    TComPortSettings settings;
    settings.Port = "/dev/ttyUSB1";
    settings.BaudRate = TBaudRate::br115200;
    settings.CustomBaudRate = 4800;
    settings.StopBits = TStopBits::sbTwoStopBits;
    settings.DataBits = TDataBits::dbSeven;
    settings.Parity = TParityBits::prEven;
    settings.FlowControl.SetFlowControl(TFlowControl::fcHardware);
    return settings;
}
