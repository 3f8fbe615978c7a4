// The parts of the serial port that depend on a POSIX system.
#include "platform/serial/ComPort.h"

#include <cerrno>

#include <poll.h>

bool TComPort::lineCanCarry(const TComPortSettings& settings) {
    // A POSIX line has one or two stop bits; one and a half would silently become one.
    return settings.StopBits != TStopBits::sbOne5StopBits;
}

bool TComPort::deviceGone() const {
    const int fd = static_cast<int>(m_port.handle());
    if (fd < 0)
        return true;
    pollfd p{fd, POLLIN, 0};
    int n;
    do {
        n = ::poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}
