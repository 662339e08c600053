/*
 * Wraps the compiled-in SVG resource in a QIcon, returned by value.
 */
#include "ui/AppIcon.h"

namespace varnel {

QIcon AppIcon() { return QIcon(QStringLiteral(":/data/varnel.svg")); }

}  // namespace varnel
