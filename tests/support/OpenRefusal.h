#pragma once

#include "EnumName.h"
#include "platform/serial/ComPort.h"

#include <QString>

// Opens the port: the refusal's message, or an empty text when the port opened.
inline QString openRefusal(TComPort& port) {
    try {
        port.Open();
    } catch (const EComPort& e) {
        return e.Message();
    }
    return {};
}

// The same with the cause that a caller acts on after a "|", e.g. "...|InUse".
inline QString openRefusalAndCause(TComPort& port) {
    try {
        port.Open();
    } catch (const EComPort& e) {
        return e.Message() + "|" + enumName(e.Cause());
    }
    return {};
}
