// The two adapters against the real libraries: FFTW's transform and Cairo's pictures and PNG.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <numbers>

#include "cairo/PreviewPicture.h"
#include "fftw/FftwRealFft.h"
#include "preview/ColourMap.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

TEST(FftwRealFft, PowerIsTheDiscreteTransformsSquare) {
  // Against the transform written out, on a signal with no symmetry to hide a wrong sign or
  // a missing bin.
  for (std::size_t n : {16u, 30u}) {
    // 16 is a power of two and 30 = 2 * 3 * 5 is not, so more than the simplest kind of transform
    // size is covered.
    SCOPED_TRACE(n);
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = std::sin(0.7 * i * i + 1) + 0.25 * (i % 3);
    TFftwRealFft fft(n);
    EXPECT_EQ(fft.Size(), n);
    // The transform of real input is mirrored about its middle, so n / 2 + 1 bins say everything:
    // 9 for 16 samples, 16 for 30.
    std::vector<double> power(n / 2 + 1);
    fft.Power(x, power);
    for (std::size_t k = 0; k <= n / 2; ++k) {
      std::complex<double> sum = 0;
      for (std::size_t i = 0; i < n; ++i)
        sum += x[i] * std::polar(1.0, -2 * std::numbers::pi * k * i / n);
      // The power is the squared magnitude with no division by n. It can grow with the square of
      // n, and the tolerance grows with it.
      EXPECT_NEAR(power[k], std::norm(sum), 1e-9 * n * n) << "bin " << k;
    }
  }
}

// A small finished preview: levels rising left to right, silence in the bottom row.
TPreview Ramp(int width, int height) {
  // The width must be at least 2, since the ramp divides by width - 1.
  TPreview preview;
  preview.Result = TPreviewResult::Done;
  preview.Frame.Width = width;
  preview.Frame.Height = height;
  preview.Frame.Low = 795;
  preview.Frame.High = 805;
  preview.Tones = {{1, 800, false}, {1, 803, true}};
  // The last byte is not ASCII, and alone it is not valid UTF-8 either.
  preview.CwIdText = "PA0XYZ \xC9";
  preview.CycleLength = 600;
  TSpectrogramPicture& p = preview.Picture;
  p.Width = width;
  p.Height = height;
  p.Floor = -50;
  p.Ceiling = 0;
  // Rows lie one after another, so the level at (x, y) is at y * width + x. Minus infinity, the
  // level of zero power, later fills the bottom row.
  p.Db.assign(static_cast<std::size_t>(width * height), 0);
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
  // At x = 10 the level is -50 + 500 / 49 = -39.8 dB, which is 10 / 49 of the way from floor to
  // ceiling and so gets the colour for x / 49.
  for (int x : {0, 10, 49}) {
    EXPECT_EQ(bare.Pixel(x, 0), PreviewColour(x / 49.0)) << x;
    EXPECT_EQ(bare.Pixel(x, 19), PreviewColour(0)) << "silence is the darkest colour";
  }
  const TPreviewImage full = DrawPreview(preview, {.Bare = false, .DialMhz = 10.1387});
  ASSERT_GT(full.Width, 50);
  ASSERT_GT(full.Height, 20);
  // Somewhere in it, the bare picture whole.
  bool found = false;
  // Each possible offset is tried, so the test does not depend on how wide the margins around the
  // spectrogram are. The bounds keep the 50 by 20 window inside the full image.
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

TEST(PreviewPicture, PngReadsBackAndAFailedWriteLeavesNothing) {
  std::string pattern = (fs::temp_directory_path() / "varnel-png-XXXXXX").string();
  // mkdtemp writes the name it chose over the X characters, so it needs a buffer it may change.
  // The directory starts empty, which the listing at the end relies on.
  const fs::path dir = ::mkdtemp(pattern.data());
  const TPreviewImage image = DrawPreview(Ramp(40, 10), {});
  const std::string path = (dir / "Varnel.png").string();
  ASSERT_EQ(WritePng(image, path), std::nullopt);

  cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_image_surface_get_width(read), image.Width);
  ASSERT_EQ(cairo_image_surface_get_height(read), image.Height);
  const unsigned char* data = cairo_image_surface_get_data(read);
  // A row in Cairo's memory may be longer than 4 bytes times the width, so rows are stepped by the
  // stride.
  const int stride = cairo_image_surface_get_stride(read);
  int differ = 0;
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x) {
      std::uint32_t pixel;
      // Copied byte by byte, so the read does not depend on the alignment of the data. The mask
      // below drops the top byte, which holds no colour.
      std::memcpy(&pixel, data + y * stride + 4 * x, 4);
      differ += (pixel & 0xFFFFFF) != image.Pixel(x, y);
    }
  cairo_surface_destroy(read);
  EXPECT_EQ(differ, 0);

  // Told to stop, the drawing gives nothing and the writing leaves nothing new.
  class TStop : public IPreviewProgress {
   public:
    // The first call already asks for a stop.
    bool Continue(double) override { return false; }
  } stop;
  EXPECT_FALSE(DrawPreview(Ramp(40, 10), {}, stop).has_value());
  const std::string stopped = (dir / "stopped.png").string();
  EXPECT_EQ(WritePng(image, stopped, stop), "\"" + stopped + "\" was not written: stopped");

  // The directory "gone" is never made, so the file cannot be created.
  const std::string missing = (dir / "gone" / "Varnel.png").string();
  EXPECT_EQ(WritePng(image, missing),
            "Cannot write \"" + missing + "\": No such file or directory");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  // Comparing the whole listing also catches a half-written or temporary file under some other
  // name.
  EXPECT_EQ(names, std::vector<std::string>{"Varnel.png"});
  fs::remove_all(dir);
}

TEST(ColourMap, BrighterAlwaysMeansStronger) {
  // Lightness (Rec. 709 luma) rises at every step, from dark for silence.
  auto luma = [](std::uint32_t c) {
    // The shift binds tighter than the '&', so each term picks one byte: red on top, then green,
    // then blue.
    return 0.2126 * (c >> 16 & 0xFF) + 0.7152 * (c >> 8 & 0xFF) + 0.0722 * (c & 0xFF);
  };
  // Below the luma of black, so that step 0 passes the same check as the others.
  double last = -1;
  for (int step = 0; step <= 200; ++step) {
    const double now = luma(PreviewColour(step / 200.0));
    EXPECT_GT(now, last) << step;
    last = now;
  }
  EXPECT_LT(luma(PreviewColour(0)), 40);
  EXPECT_GT(luma(PreviewColour(1)), 200);
  // Levels are clamped to the range: silence gives 0 and 3 dB above the ceiling gives 1, while -25
  // lies halfway, (-25 + 50) / 50 = 0.5.
  EXPECT_EQ(PreviewLevel(-INFINITY, -50, 0), 0);
  EXPECT_EQ(PreviewLevel(-25, -50, 0), 0.5);
  EXPECT_EQ(PreviewLevel(3, -50, 0), 1);
}

}  // namespace
}  // namespace varnel
