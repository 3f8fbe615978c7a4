// How a POSIX system names the ports it lists.
#include "platform/serial/SerialPortList.h"

#include <QSerialPortInfo>

namespace SerialPortList {

QString OpenName(const QSerialPortInfo& info) {
    // The full device path, so that devices outside /dev open too.
    return info.systemLocation();
}

} // namespace SerialPortList
