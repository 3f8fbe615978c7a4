#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QSerialPortInfo;

// One port the set-up dialog offers: the name the port is opened and stored by, and what the
// system knows of the adapter behind it (description, maker, serial number).
struct TPortEntry {
    QString Name;
    QString Description;

    bool operator==(const TPortEntry&) const = default;
};

// The serial ports the system has, in the order the operator should meet them, with the stable
// names under /dev/serial/by-id beside the kernel names.
namespace SerialPortList {

inline const QString kByIdFolder = QStringLiteral("/dev/serial/by-id");

// USB and ACM adapters first, built-in ttyS ports last, any other port between; alphabetical
// within each, letter case ignored.
QStringList Ordered(QStringList names);

// The kernel's ports in that order, each followed by the stable names in byIdFolder that lead to
// it; stable names that lead to a port not listed come last.
QList<TPortEntry> Arrange(const QList<TPortEntry>& kernelPorts, const QString& byIdFolder);

// The name a port that the system lists is opened and stored by.
QString OpenName(const QSerialPortInfo& info);

// The system's ports arranged so, with the system's own listing (or the one set for tests).
QList<TPortEntry> List(const QString& byIdFolder = kByIdFolder);

// Replaces the system's own listing of kernel ports, e.g. in tests; an empty function restores
// it.
using Lister = std::function<QList<TPortEntry>()>;
void SetSystemLister(Lister lister);

} // namespace SerialPortList
