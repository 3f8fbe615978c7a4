#pragma once

#include "platform/common/Exception.h"

#include <cstdint>

// Why a port could not be had, so that a caller can tell a cause that may settle by itself (a
// node not there yet, not yet given its group, held for a moment) from one that lasts.
enum class TPortCause : std::uint8_t {
    Other,        // settings refused, a read or write failed, anything not named below
    NoPortChosen, // the name is blank
    Missing,      // the name leads to no device
    NoPermission, // the device is there, but this user may not open it
    InUse,        // another process has the device or its lock
    NotSerial,    // a folder, a regular file, a device that is no terminal
    BadLock,      // the lock file is not a lock that this program can read
};

// A failure of the serial port; its message ends in " (win error code: N)" where the system gave
// a code, and may go on with a second line that says why.
class EComPort : public Exception {
public:
    explicit EComPort(QString message, TPortCause cause = TPortCause::Other)
        : Exception(std::move(message)), m_cause(cause) {}
    TPortCause Cause() const noexcept { return m_cause; }

private:
    TPortCause m_cause;
};
