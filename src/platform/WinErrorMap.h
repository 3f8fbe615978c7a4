#pragma once

// The one table from Linux error numbers to the Windows error numbers that the port's messages
// carry: an operator and the original's documentation know the Windows codes, and a raw Linux
// number printed as a Windows code would point at the wrong cause.
namespace WinErrorMap {

// The nearest Windows error number for errno; one that has no near match gives
// ERROR_GEN_FAILURE (31), never the Linux number itself.
int FromErrno(int linuxErrno);

} // namespace WinErrorMap
