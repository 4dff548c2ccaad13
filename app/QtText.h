// The program's texts to and from Qt's strings. Both are UTF-16, so every code unit survives,
// the lone ones that carry undecodable name bytes included.
#pragma once

#include "platform/Text.h"

#include <QString>

inline QString ToQString(TextView text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline Text FromQString(const QString& text) {
    return Text(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}
