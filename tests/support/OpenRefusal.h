#pragma once

#include "EnumName.h"
#include "platform/serial/ComPort.h"

#include <QString>

// What opening a port says: the refusal's message, or nothing when the port opened.
inline QString openError(TComPort& port) {
    try {
        port.Open();
    } catch (const EComPort& e) {
        return e.Message();
    }
    return {};
}

// The message and, after a "|", the cause that a caller acts on, e.g. "...|InUse".
inline QString openErrorAndCause(TComPort& port) {
    try {
        port.Open();
    } catch (const EComPort& e) {
        return e.Message() + "|" + enumName(e.Cause());
    }
    return {};
}
