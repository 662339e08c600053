#pragma once

#include <QColor>
#include <QString>
#include <string>
#include <string_view>

#include "settings/BeaconState.h"

namespace varnel {

// The engine keeps its texts as Latin-1 bytes; the boxes only ever hold Latin-1 characters.
inline QString ToQString(std::string_view latin1) {
  return QString::fromLatin1(latin1.data(), static_cast<qsizetype>(latin1.size()));
}

inline std::string ToLatin1(const QString& text) { return text.toLatin1().toStdString(); }

// Colours are written $BBGGRR.
inline QColor ToQColor(TColour colour) {
  return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

}  // namespace varnel
