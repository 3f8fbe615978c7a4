#pragma once

#include "platform/serial/ComPort.h"

#include <QString>

// What opening a port says: the refusal's message, or nothing when the port opened.
namespace OpenRefusal {

inline const char* causeName(TPortCause cause) {
    switch (cause) {
    case TPortCause::Other:
        return "other";
    case TPortCause::NoPortChosen:
        return "no port chosen";
    case TPortCause::Missing:
        return "missing";
    case TPortCause::NoPermission:
        return "no permission";
    case TPortCause::InUse:
        return "in use";
    case TPortCause::NotSerial:
        return "not serial";
    case TPortCause::BadLock:
        return "bad lock";
    }
    return "?";
}

} // namespace OpenRefusal

inline QString openError(TComPort& port) {
    try {
        port.Open();
    } catch (const EComPort& e) {
        return e.Message();
    }
    return {};
}

// The message and, after a "|", the cause that a caller acts on.
inline QString openErrorAndCause(TComPort& port) {
    try {
        port.Open();
    } catch (const EComPort& e) {
        return e.Message() + "|" + OpenRefusal::causeName(e.Cause());
    }
    return {};
}
