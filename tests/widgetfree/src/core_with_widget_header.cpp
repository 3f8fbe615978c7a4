/*
 * Builds a QLabel only to read its text back, so this code needs QtWidgets to compile and link.
 */
#include <QString>
#include <QtWidgets/QLabel>

QString coreWithWidgetHeader() {
    QLabel label(QStringLiteral("core"));
    return label.text();
}
