// varnel-cli preview: the pictures it writes, read back with Cairo, and its refusals.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CliFixture.h"

namespace {

using namespace varnel::test;

// A PNG read back as luma (Rec. 709) per pixel, row by row.
struct TLuma {
  int Width = 0;
  int Height = 0;
  std::vector<double> Values;
  double At(int x, int y) const { return Values[static_cast<std::size_t>(y * Width + x)]; }
};

TLuma ReadLuma(const fs::path& path) {
  TLuma luma;
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  EXPECT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS) << path;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    luma.Width = cairo_image_surface_get_width(surface);
    luma.Height = cairo_image_surface_get_height(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < luma.Height; ++y)
      for (int x = 0; x < luma.Width; ++x) {
        std::uint32_t p;
        std::memcpy(&p, data + y * stride + 4 * x, 4);
        luma.Values.push_back(0.2126 * (p >> 16 & 0xFF) + 0.7152 * (p >> 8 & 0xFF) +
                              0.0722 * (p & 0xFF));
      }
  }
  cairo_surface_destroy(surface);
  return luma;
}

TEST_F(Cli, PreviewBareShowsTheDotsAtTheirSecondsOnTheirTone) {
  // "EEE" at 10 s a dot on 800 Hz in a 3-minute cycle: keyed during seconds [1, 11), [41, 51)
  // and [81, 91) of each cycle; the 10-minute frame holds three cycles and a third.
  WriteBytes(Dir / "Varnel.set",
             Settings({"S1 TRUE", "M1 EEE", "D1 10", "F1 800", "CY 180", "SR 11025"}));
  const TRun run =
      Run({"preview", "--bare", "--size", "300x40", "--span", "780:820", "--output", "dots.png"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(run.Out.starts_with("dots.png: 300x40, 0 to 10 min, 780 to 820 Hz, colours from "))
      << run.Out;
  const TLuma picture = ReadLuma(Dir / "dots.png");
  ASSERT_EQ(picture.Width, 300);  // 2 s a column
  ASSERT_EQ(picture.Height, 40);  // 1 Hz a row: 800 Hz is in row 20
  const double darkest = *std::min_element(picture.Values.begin(), picture.Values.end());
  const double brightest = *std::max_element(picture.Values.begin(), picture.Values.end());
  const double half = (darkest + brightest) / 2;

  auto keyed = [](double from, double to) {
    for (int cycle = 0; cycle < 4; ++cycle)
      for (int dot : {1, 41, 81})
        if (cycle * 180 + dot < to && cycle * 180 + dot + 10 > from) return true;
    return false;
  };
  for (int i = 0; i < picture.Width; ++i) {
    const double from = 2.0 * i;
    const double to = from + 2;
    int brightestRow = 0;
    for (int j = 0; j < picture.Height; ++j)
      if (picture.At(i, j) > picture.At(i, brightestRow)) brightestRow = j;
    const bool bright = picture.At(i, brightestRow) > half;
    if (bright) {
      EXPECT_LE(std::abs(brightestRow - 20), 1) << "column " << i;
      EXPECT_TRUE(keyed(from - 2, to + 2)) << "column " << i << " is bright";
    }
    // Keyed as far as the window reaches (1.4 s either side).
    bool throughout = true;
    for (double t = from - 1.4; t < to + 1.4; t += 0.1)
      throughout = throughout && keyed(t, t + 0.1);
    if (throughout) {
      EXPECT_TRUE(bright) << "column " << i << " is keyed throughout";
    }
    if (!keyed(from - 2, to + 2)) {
      for (int j = 0; j < picture.Height; ++j)
        EXPECT_EQ(picture.At(i, j), darkest) << "silence in column " << i << " row " << j;
    }
  }
}

TEST_F(Cli, PreviewNoiseRepeatsWithItsSeed) {
  WriteBytes(Dir / "Varnel.set", Settings({"S1 TRUE", "M1 TEST", "CY 120", "ID PA0XYZ"}));
  for (const char* name : {"a.png", "b.png"})
    ASSERT_EQ(
        Run({"preview", "--snr", "0", "--seed", "5", "--size", "200x80", "--output", name}).Status,
        0);
  ASSERT_EQ(
      Run({"preview", "--snr", "0", "--seed", "6", "--size", "200x80", "--output", "c.png"}).Status,
      0);
  ASSERT_EQ(Run({"preview", "--size", "200x80"}).Status, 0);  // no noise, to Varnel.png
  EXPECT_EQ(ReadBytes(Dir / "a.png"), ReadBytes(Dir / "b.png"));
  EXPECT_NE(ReadBytes(Dir / "a.png"), ReadBytes(Dir / "c.png"));
  EXPECT_NE(ReadBytes(Dir / "a.png"), ReadBytes(Dir / "Varnel.png"));
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"Varnel.png", "Varnel.set", "a.png", "b.png", "c.png"}))
      << "no wave file";
}

TEST_F(Cli, PreviewBadOptionsAndRefusalsWriteNothing) {
  struct {
    std::vector<std::string> Args;
    const char* Line;
  } usage[] = {
      {{"--span", "810:800"}, "--span 810:800 is empty: LOW must be below HIGH"},
      {{"--span=800:800"}, "--span 800:800 is empty: LOW must be below HIGH"},
      {{"--span", "800"}, "--span '800' is not LOW:HIGH in audio Hz"},
      {{"--span", "2990:3100"}, "--span 2990:3100 must lie within 0:3000 Hz"},
      {{"--size", "0x400"}, "--size '0x400' must be WIDTHxHEIGHT, each 1 to 8000 pixels"},
      {{"--size", "640"}, "--size '640' must be WIDTHxHEIGHT, each 1 to 8000 pixels"},
      {{"--frame-minutes", "0"},
       "--frame-minutes '0' must be above 0 and at most 1440 minutes, or 'all'"},
      {{"--frame-minutes=1441"},
       "--frame-minutes '1441' must be above 0 and at most 1440 minutes, or 'all'"},
      {{"--from", "-1"}, "--from '-1' must be 0 to 525600 minutes"},
      {{"--snr"}, "--snr needs a number of dB"},
      {{"--seed", "x"}, "--seed 'x' is not a whole number of 0 or more"},
      {{"--bare=yes"}, "--bare takes no value"},
      {{"--quiet"}, "unknown option '--quiet' for preview"},
  };
  WriteBytes(Dir / "Varnel.set", Settings({"S1 TRUE", "M1 E"}));
  for (const auto& c : usage) {
    SCOPED_TRACE(c.Line);
    std::vector<std::string> args = {"preview"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const TRun run = Run(args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err,
              "varnel-cli: " + std::string(c.Line) + " (try 'varnel-cli preview --help')\n");
    EXPECT_EQ(run.Out, "");
  }

  const TRun unwritable = Run({"preview", "--output", "missing/beacon.png"});
  EXPECT_EQ(unwritable.Status, 2);
  EXPECT_EQ(unwritable.Err, "Cannot write \"missing/beacon.png\": No such file or directory\n");

  // The window's messages, as render gives them.
  WriteBytes(Dir / "Varnel.set", Settings({"S1 TRUE", "M1 EEEE", "D1 50"}));
  const TRun refused = Run({"preview"});
  EXPECT_EQ(refused.Status, 1);
  EXPECT_EQ(refused.Err, "The length of one or more messages exceeds the cycle length !\n");
  EXPECT_EQ(Files(), std::vector<std::string>{"Varnel.set"});
}

}  // namespace
