#pragma once

#include <QMetaEnum>
#include <QString>

// An enumerator's name in the code, e.g. "InUse", taken from its Q_ENUM, for lines that tests
// compare; "?" for a value that names no enumerator.
template <typename Enum> QString enumName(Enum value) {
    const char* key = QMetaEnum::fromType<Enum>().valueToKey(int(value));
    return QString::fromLatin1(key ? key : "?");
}
