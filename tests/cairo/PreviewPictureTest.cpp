// The Cairo adapter: the preview's pictures and their PNG files.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "cairo/PreviewPicture.h"
#include "preview/ColourMap.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

// A small finished preview: levels rising left to right, silence in the bottom row.
TPreview Ramp(int width, int height) {
  TPreview preview;
  preview.Result = TPreviewResult::Done;
  preview.Frame.Width = width;
  preview.Frame.Height = height;
  preview.Frame.Low = 795;
  preview.Frame.High = 805;
  preview.Tones = {{1, 800, false}, {1, 803, true}};
  preview.CwIdText = "PA0XYZ \xC9";
  preview.CycleLength = 600;
  TSpectrogramPicture& p = preview.Picture;
  p.Width = width;
  p.Height = height;
  p.Floor = -50;
  p.Ceiling = 0;
  // The zeros only size the grid, since the loop below writes every cell, row by row from the top.
  p.Db.assign(static_cast<std::size_t>(width * height), 0);
  // Levels run evenly from Floor in the first column to Ceiling in the last: at width 50, column
  // 10 gets -50 + 500/49, about -39.8. The width must be at least 2, as the step divides by width
  // - 1.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p.Db[static_cast<std::size_t>(y * width + x)] =
          y == height - 1 ? -INFINITY : static_cast<float>(-50 + 50.0 * x / (width - 1));
  return preview;
}

TEST(PreviewPicture, BareIsTheSpectrogramAloneAndTheFullOneHoldsItUnchanged) {
  const TPreview preview = Ramp(50, 20);
  const TPreviewImage bare = DrawPreview(preview, {.Bare = true, .DialMhz = std::nullopt});
  ASSERT_EQ(bare.Width, 50);
  ASSERT_EQ(bare.Height, 20);
  // Column x of 50 lies x/49 of the way from Floor to Ceiling, so 0, 10 and 49 check both ends and
  // a point between. Row 19 is the silent one, where minus infinity must come out as the colour
  // for 0.
  for (int x : {0, 10, 49}) {
    EXPECT_EQ(bare.Pixel(x, 0), PreviewColour(x / 49.0)) << x;
    EXPECT_EQ(bare.Pixel(x, 19), PreviewColour(0)) << "silence is the darkest colour";
  }
  const TPreviewImage full = DrawPreview(preview, {.Bare = false, .DialMhz = 10.1387});
  ASSERT_GT(full.Width, 50);
  ASSERT_GT(full.Height, 20);
  // Somewhere in it, the bare picture whole.
  bool found = false;
  // Tries each offset at which a 50 by 20 block still fits, so no read leaves the full picture.
  // The test thus doesn't depend on where the margins put the spectrogram.
  for (int top = 0; top + 20 <= full.Height && !found; ++top)
    for (int left = 0; left + 50 <= full.Width && !found; ++left) {
      bool same = true;
      for (int y = 0; y < 20 && same; ++y)
        for (int x = 0; x < 50 && same; ++x)
          same = full.Pixel(left + x, top + y) == bare.Pixel(x, y);
      found = same;
    }
  EXPECT_TRUE(found);
}

TEST(PreviewPicture, CyclesAreNamedInWholeMinutesOrElseInSeconds) {
  // Minutes are used only when the seconds divide by 60: 5940 is 99 minutes, while 90 and 1000
  // leave a remainder and stay in seconds.
  const std::pair<double, const char*> cases[] = {
      {600, "10-minute cycles"},    {5940, "99-minute cycles"}, {60, "1-minute cycles"},
      {20, "20-second cycles"},     {90, "90-second cycles"},   {605, "605-second cycles"},
      {1000, "1000-second cycles"},
  };
  for (const auto& [seconds, words] : cases)
    EXPECT_EQ(PreviewCycleWords(seconds), words) << seconds;
}

TEST(PreviewPicture, PngReadsBackAndAFailedWriteLeavesNothing) {
  // mkdtemp overwrites the X's in place, so the pattern has to be a writable string.
  std::string pattern = (fs::temp_directory_path() / "varnel-png-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  const TPreviewImage image = DrawPreview(Ramp(40, 10), {});
  const std::string path = (dir / "Varnel.png").string();
  ASSERT_EQ(WritePng(image, path), std::nullopt);

  cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
  // Cairo reports a failed load through the surface's status, not a null pointer, so this comes
  // before any use of the pixels.
  ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_image_surface_get_width(read), image.Width);
  ASSERT_EQ(cairo_image_surface_get_height(read), image.Height);
  const unsigned char* data = cairo_image_surface_get_data(read);
  // Rows are stepped by the loaded surface's own stride, which may differ from the drawn image's.
  const int stride = cairo_image_surface_get_stride(read);
  int differ = 0;
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x) {
      std::uint32_t pixel;
      std::memcpy(&pixel, data + y * stride + 4 * x, 4);
      // The mask drops the top byte, leaving the 24 colour bits. Counting gives one failure
      // instead of one per pixel.
      differ += (pixel & 0xFFFFFF) != image.Pixel(x, y);
    }
  // This frees the pixels that data points to, so it must follow the loop.
  cairo_surface_destroy(read);
  EXPECT_EQ(differ, 0);

  // Told to stop, the drawing gives nothing and the writing leaves nothing new.
  class TStop : public IPreviewProgress {
   public:
    bool Continue(double) override { return false; }
  } stop;
  EXPECT_FALSE(DrawPreview(Ramp(40, 10), {}, stop).has_value());
  const std::string stopped = (dir / "stopped.png").string();
  EXPECT_EQ(WritePng(image, stopped, stop), "\"" + stopped + "\" was not written: stopped");

  // The folder "gone" is never created, so the file cannot be opened.
  const std::string missing = (dir / "gone" / "Varnel.png").string();
  EXPECT_EQ(WritePng(image, missing),
            "Cannot write \"" + missing + "\": No such file or directory");
  std::vector<std::string> names;
  // With a single name expected, the unspecified listing order doesn't matter; a partial or
  // temporary file left by either failed write would show up here.
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"Varnel.png"});
  fs::remove_all(dir);
}

}  // namespace
}  // namespace varnel
