#pragma once

// Windows error numbers that the port's messages name where no Linux error number stands behind
// them.
namespace WinError {
constexpr int FileNotFound = 2;
constexpr int AccessDenied = 5;
constexpr int InvalidHandle = 6;
constexpr int InvalidParameter = 87;
constexpr int Timeout = 1460;
} // namespace WinError

// The one table from Linux error numbers to the Windows error numbers that the port's messages
// carry: an operator and the original's documentation know the Windows codes, and a raw Linux
// number printed as a Windows code would point at the wrong cause.
namespace WinErrorMap {

// The nearest Windows error number for errno; one that has no near match gives
// ERROR_GEN_FAILURE (31), never the Linux number itself.
int FromErrno(int linuxErrno);

} // namespace WinErrorMap
