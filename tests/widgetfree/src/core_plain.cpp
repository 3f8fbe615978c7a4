/*
 * Returns a fixed string and uses nothing beyond QtCore types.
 */
#include <QString>

QString corePlain() {
    return QStringLiteral("core");
}
