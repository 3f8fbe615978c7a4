/*
 * Builds the list of serial ports offered to the operator. Kernel port names come from the lister
 * installed with SetSystemLister or, while it tests false, from QSerialPortInfo. Arrange orders
 * them by rank and name, puts after each port the links of the by-id folder that lead to it, and
 * ends with any link whose device is not listed.
 */
#include "platform/serial/SerialPortList.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

namespace SerialPortList {
namespace {

Lister& lister() {
    static Lister l;
    return l;
}

int rank(const QString& name) {
    const QString base = QFileInfo(name).fileName();
    // USB and ACM adapters come first (0), ttyS ports last (2), anything else between:
    // /dev/rfcomm0 ranks 1. Only the file name counts, case-sensitively.
    if (base.startsWith(QLatin1String("ttyUSB")) || base.startsWith(QLatin1String("ttyACM")))
        return 0;
    if (base.startsWith(QLatin1String("ttyS")))
        return 2;
    return 1;
}

QList<TPortEntry> systemPorts() {
    QList<TPortEntry> ports;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos) {
        QStringList known;
        for (const QString& part : {info.description(), info.manufacturer()}) {
            // Description and manufacturer are trimmed and kept once each: both "X" with serial
            // "S" give "X, serial number S".
            if (!part.trimmed().isEmpty() && !known.contains(part.trimmed()))
                known << part.trimmed();
        }
        if (!info.serialNumber().trimmed().isEmpty())
            known << QStringLiteral("serial number %1").arg(info.serialNumber().trimmed());
        ports.append({OpenName(info), known.join(QStringLiteral(", "))});
    }
    return ports;
}

} // namespace

QStringList Ordered(QStringList names) {
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int ra = rank(a);
        const int rb = rank(b);
        if (ra != rb)
            return ra < rb;
        // Ties break by case-insensitive text, so ttyUSB10 comes before ttyUSB2.
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

QList<TPortEntry> Arrange(const QList<TPortEntry>& kernelPorts, const QString& byIdFolder) {
    QStringList names;
    for (const TPortEntry& port : kernelPorts) {
        // Each name is kept once; for a duplicate, the entry found below is always its first,
        // since find_if scans from the start.
        if (!names.contains(port.Name))
            names << port.Name;
    }
    names = Ordered(names);

    // Each stable name by the device it leads to.
    QList<QPair<QString, QString>> stable; // link, device
    const QFileInfoList links =
        QDir(byIdFolder)
            .entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot,
                           QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& link : links) {
        // A broken link has an empty canonical path and is dropped; a missing folder yields no
        // links at all.
        const QString device = link.canonicalFilePath();
        if (!device.isEmpty())
            stable.append({link.absoluteFilePath(), device});
    }

    QList<TPortEntry> arranged;
    QStringList placed;
    for (const QString& name : names) {
        const auto it = std::find_if(kernelPorts.begin(), kernelPorts.end(),
                                     [&](const TPortEntry& p) { return p.Name == name; });
        const TPortEntry& port = *it;
        arranged.append(port);
        const QString device = QFileInfo(name).canonicalFilePath();
        for (const auto& [link, target] : stable) {
            // The raw name is compared too, since a name that no longer resolves has an empty
            // canonical path.
            if (target == device || target == name) {
                const QString about =
                    port.Description.isEmpty()
                        ? QStringLiteral("stable name of %1").arg(name)
                        : QStringLiteral("stable name of %1: %2").arg(name, port.Description);
                arranged.append({link, about});
                placed << link;
            }
        }
    }
    // Links whose device matched no listed port are described by that device's path.
    for (const auto& [link, target] : stable) {
        if (!placed.contains(link))
            arranged.append({link, QStringLiteral("stable name of %1").arg(target)});
    }
    return arranged;
}

QList<TPortEntry> List(const QString& byIdFolder) {
    return Arrange(lister() ? lister()() : systemPorts(), byIdFolder);
}

void SetSystemLister(Lister l) {
    lister() = std::move(l);
}

} // namespace SerialPortList
