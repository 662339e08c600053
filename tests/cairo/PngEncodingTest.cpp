// The preview's PNG made in memory, as the web page serves it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "cairo/PngEncoding.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

// A small picture of distinct pixels, so that a row or a channel out of place changes the PNG.
TPreviewImage Pixels(int width, int height) {
  TPreviewImage image;
  image.Width = width;
  image.Height = height;
  image.Stride = 4 * width + 8;  // rows with padding after them, as Cairo may lay them out
  image.Bytes.assign(static_cast<std::size_t>(image.Stride * height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint32_t pixel = 0xFF000000u | static_cast<std::uint32_t>(x * 40 << 16 | y * 60);
      std::memcpy(image.Bytes.data() + y * image.Stride + 4 * x, &pixel, 4);
    }
  return image;
}

TEST(PngEncoding, TheBytesAreThoseOfTheWrittenFile) {
  const TPreviewImage image = Pixels(5, 3);
  std::string pattern = (fs::temp_directory_path() / "varnel-png-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  const std::string path = (dir / "p.png").string();
  ASSERT_EQ(WritePng(image, path), std::nullopt);
  std::ifstream in(path, std::ios::binary);
  const std::string file(std::istreambuf_iterator<char>(in), {});
  fs::remove_all(dir);

  std::string error;
  const auto png = EncodePng(image, error);
  ASSERT_TRUE(png.has_value()) << error;
  EXPECT_EQ(png->substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(*png, file);
}

TEST(PngEncoding, APictureCairoCannotTakeGivesItsReason) {
  TPreviewImage image = Pixels(5, 3);
  image.Stride = 3;  // shorter than a row
  std::string error;
  EXPECT_EQ(EncodePng(image, error), std::nullopt);
  EXPECT_EQ(error, "cannot encode the preview as PNG: invalid value for stride");
}

}  // namespace
}  // namespace varnel
