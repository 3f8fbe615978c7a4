#pragma once

#include "platform/serial/ComPortSettings.h"

#include <QString>

// Keeps the port's basic line settings in section "ComPort" of an INI file.

// Replaces each setting whose key is present; a missing file, section or key leaves that setting
// as it is. A value that is not in its list gives the setting's fallback (9600 baud, 1 stop bit,
// 8 data bits, no parity, flow control unchanged). Throws EComPort "Failed to load settings", and
// for a file too large to be read, with its path and size on the lines after; the settings are
// then left as they are.
void LoadComPortSettings(TComPortSettings& settings, const QString& iniPath);

// Writes the keys Port, BaudRate, CustomBaudRate (only for a custom rate), StopBits, DataBits,
// Parity and FlowControl, creating file and section when missing. Throws EComPort
// "Failed to store settings", with why on a second line where there is more to say (a port name
// with a line break, a file that is not written); the file is then left as it was.
void StoreComPortSettings(const TComPortSettings& settings, const QString& iniPath);
