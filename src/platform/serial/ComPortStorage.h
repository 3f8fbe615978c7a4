#pragma once

#include "platform/serial/ComPortSettings.h"

#include <QString>

// Keeps the port's basic line settings in section "ComPort" of an INI file.

// Replaces each setting whose key is present; a missing file, section or key leaves that setting
// as it is. A value that is not in its list gives the setting's fallback (9600 baud, 1 stop bit,
// 8 data bits, no parity, flow control unchanged). Throws EComPort "Failed to load settings".
void LoadComPortSettings(TComPortSettings& settings, const QString& iniPath);

// Writes the keys Port, BaudRate, CustomBaudRate (only for a custom rate), StopBits, DataBits,
// Parity and FlowControl, creating file and section when missing. Throws EComPort
// "Failed to store settings".
void StoreComPortSettings(const TComPortSettings& settings, const QString& iniPath);
