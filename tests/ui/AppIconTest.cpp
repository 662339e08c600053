#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "ui/AppIcon.h"

namespace varnel {
namespace {

// The package's icon is built in and drawn: a null or blank pixmap means the resource or Qt's
// SVG plugin is missing, and the windows would show the desktop's stand-in.
TEST(AppIconTest, ThePackagesIconDrawsAtTheSizesDesktopsAskFor) {
  const QIcon icon = AppIcon();
  ASSERT_FALSE(icon.isNull());
  for (int size : {16, 48, 128}) {
    SCOPED_TRACE(size);
    const QImage image = icon.pixmap(size, size).toImage();
    ASSERT_EQ(image.width(), size);
    // A rounded square of night blue: the corner clear, inside it opaque and blue.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    const QRgb inside = image.pixel(size / 4, size / 8);
    EXPECT_EQ(qAlpha(inside), 255);
    EXPECT_GT(qBlue(inside), qRed(inside) + 20);
  }
}

}  // namespace
}  // namespace varnel
