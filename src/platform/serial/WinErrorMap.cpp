#include "platform/serial/WinErrorMap.h"

#include <cerrno>
#include <iterator>

namespace WinErrorMap {
namespace {

struct Row {
    int linuxErrno;
    int winError;
};

// Windows names in the comments; the codes are those of winerror.h.
constexpr Row kTable[] = {
    {EPERM, 5},          // ERROR_ACCESS_DENIED
    {ENOENT, 2},         // ERROR_FILE_NOT_FOUND
    {EINTR, 995},        // ERROR_OPERATION_ABORTED
    {EIO, 31},           // ERROR_GEN_FAILURE
    {ENXIO, 2},          // ERROR_FILE_NOT_FOUND: the device behind the node is gone
    {EBADF, 6},          // ERROR_INVALID_HANDLE
    {EAGAIN, 170},       // ERROR_BUSY
    {ENOMEM, 8},         // ERROR_NOT_ENOUGH_MEMORY
    {EACCES, 5},         // ERROR_ACCESS_DENIED
    {EBUSY, 5},          // ERROR_ACCESS_DENIED: Windows' answer to a second opener
    {EEXIST, 80},        // ERROR_FILE_EXISTS
    {ENODEV, 2},         // ERROR_FILE_NOT_FOUND
    {ENOTDIR, 3},        // ERROR_PATH_NOT_FOUND
    {EISDIR, 5},         // ERROR_ACCESS_DENIED: what opening a folder as a file gives
    {EINVAL, 87},        // ERROR_INVALID_PARAMETER
    {ENFILE, 4},         // ERROR_TOO_MANY_OPEN_FILES
    {EMFILE, 4},         // ERROR_TOO_MANY_OPEN_FILES
    {ENOTTY, 1},         // ERROR_INVALID_FUNCTION: the device knows no serial requests
    {ETXTBSY, 32},       // ERROR_SHARING_VIOLATION
    {ENOSPC, 112},       // ERROR_DISK_FULL
    {EROFS, 19},         // ERROR_WRITE_PROTECT
    {EPIPE, 109},        // ERROR_BROKEN_PIPE
    {ENAMETOOLONG, 206}, // ERROR_FILENAME_EXCED_RANGE
    {ENOSYS, 120},       // ERROR_CALL_NOT_IMPLEMENTED
    {ELOOP, 1921},       // ERROR_CANT_RESOLVE_FILENAME
    {EOPNOTSUPP, 50},    // ERROR_NOT_SUPPORTED
    {ETIMEDOUT, 1460},   // ERROR_TIMEOUT
    {EDEADLK, 33},       // ERROR_LOCK_VIOLATION
    {ENOLCK, 36},        // ERROR_SHARING_BUFFER_EXCEEDED
    {ESHUTDOWN, 1167},   // ERROR_DEVICE_NOT_CONNECTED
    {ENOMEDIUM, 1112},   // ERROR_NO_MEDIA_IN_DRIVE
};

constexpr int kGeneralFailure = 31; // ERROR_GEN_FAILURE

} // namespace

int FromErrno(int linuxErrno) {
    for (const Row& row : kTable) {
        if (row.linuxErrno == linuxErrno)
            return row.winError;
    }
    return kGeneralFailure;
}

} // namespace WinErrorMap
