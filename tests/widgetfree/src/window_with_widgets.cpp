/*
 * Puts corePlain's string into a QLabel and returns the label's text, so this code needs QtWidgets
 * on top of QtCore.
 */
#include <QString>
#include <QtWidgets/QLabel>

QString corePlain();

QString windowWithWidgets() {
    QLabel label(corePlain());
    return label.text();
}
