#pragma once

#include "DeviceDisplay.h"
#include "DeviceTable.h"

#include <QString>

// Interprets one received line against the pending command: an alarm line, or the reply to the
// temperature or state query held in lastCommand. A line taken as either empties lastCommand.
void ParseReply(const QString& line, QString& lastCommand, const DeviceTable& devices,
                DeviceDisplay& display);
