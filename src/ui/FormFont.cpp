/*
 * Asks Qt for Verdana, with a style hint to steer any substitute.
 */
#include "ui/FormFont.h"

namespace varnel {

QFont FormFont() {
  QFont font(QStringLiteral("Verdana"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(8);
  return font;
}

}  // namespace varnel
