// The alarm notice in a process of its own, for a run with a session bus other than the tests'
// (none at all): raises three alarms and ends the period, then prints the lines the system log
// got, one each, as "level: text".
#include "LogCollector.h"
#include "app/AlarmNotice.h"
#include "link/DeviceTable.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    CollectedLog log;
    {
        AlarmNotice notice;
        const DeviceTable devices;
        for (int i = 0; i < 3; ++i)
            notice.Raise(QStringLiteral("1"), QStringLiteral("2"), devices, false);
        notice.EndPeriod();
    }
    for (const QString& line : log.lines())
        std::puts(qPrintable(line));
    return 0;
}
