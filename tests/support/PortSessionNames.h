#pragma once

#include "app/PortSession.h"

// The enumerators of what a port session tells, by their names in code, for lines that tests
// compare.
namespace PortSessionNames {

inline const char* Awaiting(TPortAwait awaiting) {
    switch (awaiting) {
    case TPortAwait::Nothing:
        return "Nothing";
    case TPortAwait::Device:
        return "Device";
    case TPortAwait::Access:
        return "Access";
    case TPortAwait::Release:
        return "Release";
    case TPortAwait::Retry:
        return "Retry";
    }
    return "?";
}

inline const char* Cause(TPortCause cause) {
    switch (cause) {
    case TPortCause::Other:
        return "Other";
    case TPortCause::NoPortChosen:
        return "NoPortChosen";
    case TPortCause::Missing:
        return "Missing";
    case TPortCause::NoPermission:
        return "NoPermission";
    case TPortCause::InUse:
        return "InUse";
    case TPortCause::NotSerial:
        return "NotSerial";
    case TPortCause::BadLock:
        return "BadLock";
    }
    return "?";
}

} // namespace PortSessionNames
