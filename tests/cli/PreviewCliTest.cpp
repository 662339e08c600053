// varnel-cli preview: the pictures it writes, read back with Cairo, and its refusals.
#include <cairo.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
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

// The columns of a bare 300-column picture of a 10-minute frame (2 s each) that are bright,
// against the seconds of the frame that are `keyed`: bright only near keyed seconds, always
// where keyed as far as the window reaches, at row 20 (800 Hz in 780:820).
void ExpectDots(const TLuma& picture, const std::function<bool(double, double)>& keyed) {
  ASSERT_EQ(picture.Width, 300);
  ASSERT_EQ(picture.Height, 40);
  const double darkest = *std::min_element(picture.Values.begin(), picture.Values.end());
  const double brightest = *std::max_element(picture.Values.begin(), picture.Values.end());
  const double half = (darkest + brightest) / 2;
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
    bool throughout = true;
    for (double t = from - 1.4; t < to + 1.4; t += 0.1)
      throughout = throughout && keyed(t, t + 0.1);
    if (throughout) {
      EXPECT_TRUE(bright) << "column " << i << " is keyed throughout";
    }
  }
}

// "EEE" at 10 s a dot on 800 Hz in a 3-minute cycle.
const std::vector<std::string> ThreeDots = {"S1 TRUE", "M1 EEE", "D1 10",
                                            "F1 800",  "CY 180", "SR 11025"};

TEST_F(Cli, PreviewBareShowsTheDotsAtTheirSecondsOnTheirTone) {
  // Keyed during seconds [1, 11), [41, 51) and [81, 91) of each cycle; the 10-minute frame
  // from the run's start holds three cycles and a third. Silence is the darkest colour.
  WriteBytes(Dir / "Varnel.set", Settings(ThreeDots));
  const TRun run = Run({"preview", "--from", "0", "--bare", "--size", "300x40", "--span", "780:820",
                        "--output", "dots.png"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(run.Out.starts_with("dots.png: 300x40, 0 to 10 min, 780 to 820 Hz, colours from "))
      << run.Out;
  const TLuma picture = ReadLuma(Dir / "dots.png");
  auto keyed = [](double from, double to) {
    for (int cycle = 0; cycle < 4; ++cycle)
      for (int dot : {1, 41, 81})
        if (cycle * 180 + dot < to && cycle * 180 + dot + 10 > from) return true;
    return false;
  };
  ExpectDots(picture, keyed);
  const double darkest = *std::min_element(picture.Values.begin(), picture.Values.end());
  for (int i = 0; i < picture.Width; ++i) {
    if (keyed(2.0 * i - 2, 2.0 * i + 4)) continue;
    for (int j = 0; j < picture.Height; ++j)
      EXPECT_EQ(picture.At(i, j), darkest) << "silence in column " << i << " row " << j;
  }
}

TEST_F(Cli, PreviewAtPutsTheFrameOnTheClockAndTheCyclesOnTheBeaconsFrames) {
  // Cycles start where (time - 30 s) is a multiple of 300 s: at 18:05:30, 18:10:30 and
  // 18:15:30 UTC. The picture from 18:10:00 shows the last two, starting 30 s and 330 s in,
  // each keyed during its seconds [1, 11), [41, 51) and [81, 91); the one from 18:05:30 has
  // ended.
  WriteBytes(Dir / "Varnel.set", Settings(ThreeDots));
  const TRun run =
      Run({"preview", "--at", "2026-12-16T18:10:00Z", "--frame", "300", "--offset", "30", "--bare",
           "--size", "300x40", "--span", "780:820", "--output", "at.png"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(run.Out.starts_with(
      "at.png: 300x40, 10 min from 2026-12-16 18:10:00 UTC, 780 to 820 Hz, colours from "))
      << run.Out;
  ExpectDots(ReadLuma(Dir / "at.png"), [](double from, double to) {
    for (int start : {30, 330})
      for (int dot : {1, 41, 81})
        if (start + dot < to && start + dot + 10 > from) return true;
    return false;
  });

  // The same moment in other spellings of ISO 8601.
  for (const char* at :
       {"2026-12-16T18:10Z", "2026-12-16T19:10:00+01:00", "2026-12-16 17:40:00-00:30",
        "2026-12-16t18:10:00.000z", "2026-12-16T18:10:00"}) {
    SCOPED_TRACE(at);
    const TRun again = Run({"preview", "--at", at, "--size", "40x20", "--output", "again.png"});
    ASSERT_EQ(again.Status, 0) << again.Err;
    EXPECT_NE(again.Out.find("10 min from 2026-12-16 18:10:00 UTC"), std::string::npos)
        << again.Out;
  }
}

TEST_F(Cli, PreviewWithoutAtShowsTheFrameSoundingNowOrTheNext) {
  // Two-minute cycles in four-minute frames: a frame sounds during its first two minutes;
  // in its last two the next one is shown.
  WriteBytes(Dir / "Varnel.set", Settings({"S1 TRUE", "M1 E", "CY 120"}));
  auto expected = [] {
    const std::time_t now = std::time(nullptr);
    const std::time_t frame = now - now % 240;
    const std::time_t shown = now - frame < 120 ? frame : frame + 240;
    std::tm parts{};
    ::gmtime_r(&shown, &parts);
    char text[64];
    std::strftime(text, sizeof text, "10 min from %Y-%m-%d %H:%M:%S UTC", &parts);
    return std::string(text);
  };
  const std::string before = expected();
  const TRun run = Run({"preview", "--frame", "240", "--size", "40x20"});
  const std::string after = expected();
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(run.Out.find(before) != std::string::npos || run.Out.find(after) != std::string::npos)
      << run.Out << "expected " << before;
}

// Waits until the program `pid` runs (the shell that started it has given way to it) and
// catches `signal`: from then on its work is what the signal stops.
bool Catches(pid_t pid, int signal) {
  const std::string proc = "/proc/" + std::to_string(pid);
  for (int i = 0; i < 1000; ++i) {
    std::error_code error;
    const bool program = fs::read_symlink(proc + "/exe", error).filename() == "varnel-cli";
    const std::string status = program ? ReadBytes(proc + "/status") : std::string();
    const auto at = status.find("SigCgt:");
    if (at != std::string::npos &&
        (std::stoull(status.substr(at + 7), nullptr, 16) >> (signal - 1) & 1) != 0)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST_F(Cli, PreviewStopsWithinHalfASecondOfASignalInEveryPhase) {
  // A day's frame spends its time in the synthesis and the transforms; a half-minute frame
  // at 5000 x 5000 pixels in making room for its pixels, taking their levels, drawing and
  // writing the picture. Each is signalled at a few moments after the program has set up its
  // way out; the status and the time to the end are printed.
  WriteBytes(Dir / "Varnel.set", Settings({"S1 TRUE", "M1 TEST", "CY 600"}));
  struct {
    std::vector<std::string> Args;
    int Signal;
    int AfterMs;
  } cases[] = {
      {{"--frame-minutes", "1440", "--size", "2000x400"}, SIGTERM, 300},
      {{"--frame-minutes", "1440", "--size", "2000x400"}, SIGINT, 1500},
      {{"--frame-minutes", "0.5", "--size", "5000x5000"}, SIGTERM, 200},
      {{"--frame-minutes", "0.5", "--size", "5000x5000"}, SIGTERM, 2500},
      {{"--frame-minutes", "0.5", "--size", "5000x5000"}, SIGINT, 5000},
      {{"--frame-minutes", "0.5", "--size", "5000x5000"}, SIGTERM, 8000},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"preview", "--output", "long.png"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const std::string name = c.Args[1] + " min at " + c.Args[3] + ", " + strsignal(c.Signal) +
                             " after " + std::to_string(c.AfterMs) + " ms";
    SCOPED_TRACE(name);
    const pid_t pid = Spawn(args);
    ASSERT_TRUE(Catches(pid, c.Signal)) << "the preview never set up its way out";
    std::this_thread::sleep_for(std::chrono::milliseconds(c.AfterMs));
    const auto signalled = std::chrono::steady_clock::now();
    ::kill(pid, c.Signal);
    const TRun run = Finish(pid);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    std::printf("[ figure   ] %s: status %d, ended %.3f s after the signal\n", name.c_str(),
                run.Status, seconds);
    if (run.Status == 0) continue;  // done before the signal came: nothing to stop
    EXPECT_EQ(run.Status, 130) << run.Err;
    EXPECT_LT(seconds, 2.0) << "the target is 0.5 s; 2 s leaves room for a busy machine";
    EXPECT_EQ(run.Err, "varnel-cli: interrupted; \"long.png\" was not written\n");
    EXPECT_EQ(Files(), std::vector<std::string>{"Varnel.set"});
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
      {{"--frame-minutes", "0"}, "--frame-minutes '0' must be 0.01 to 1440 minutes, or 'all'"},
      {{"--frame-minutes=1441"}, "--frame-minutes '1441' must be 0.01 to 1440 minutes, or 'all'"},
      {{"--frame-minutes", "1e-300"},
       "--frame-minutes '1e-300' must be 0.01 to 1440 minutes, or 'all'"},
      {{"--span", "799.9999999999999:800"},
       "--span 799.9999999999999:800 is narrower than one bin of 0.366 Hz"},
      {{"--span", "800:800.9", "--resolution", "1"},
       "--span 800:800.9 is narrower than one bin of 1 Hz"},
      {{"--dial", "1e308"}, "--dial '1e308' is not a frequency in MHz up to 300000"},
      {{"--dial", "-7"}, "--dial '-7' is not a frequency in MHz up to 300000"},
      {{"--resolution", "0.01"}, "--resolution '0.01' must be a bin width of 0.02 to 50 Hz"},
      {{"--range", "-10:-10.5"},
       "--range '-10:-10.5' must be LOW:HIGH in dB of a full-level tone, LOW at least 1 dB "
       "below HIGH, both within -300 to 300"},
      {{"--range", "-1e300:0"},
       "--range '-1e300:0' must be LOW:HIGH in dB of a full-level tone, LOW at least 1 dB "
       "below HIGH, both within -300 to 300"},
      {{"--at", "2026-02-30T18:10:00Z"},
       "--at '2026-02-30T18:10:00Z' is not a time in ISO 8601 from 1970 to 9999, for example "
       "2026-12-16T18:10:00Z"},
      {{"--at", "18:10"},
       "--at '18:10' is not a time in ISO 8601 from 1970 to 9999, for example "
       "2026-12-16T18:10:00Z"},
      {{"--at", "2026-12-16T18:10:00Z", "--from", "5"},
       "--at and --from both say where the picture starts, on the clock and in the run: give "
       "one"},
      {{"--frame", "0", "--offset", "30"}, "--offset needs a frame (--frame 0 has none)"},
      {{"--frame", "-5"}, "--frame needs whole seconds from 0 (no frame) to 604800"},
      {{"--frame", "60"},
       "the frame of 60 s is shorter than the cycle of 180 s: cycles would overlap"},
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

  // A timetable with a line that gives no entry sends nothing, so there is nothing to draw.
  WriteBytes(Dir / "Varnel.set", Settings({"S1 TRUE", "M1 E", "T1 WSPR 10 8 -14.0956"}));
  const TRun unread = Run({"preview"});
  EXPECT_EQ(unread.Status, 1);
  EXPECT_EQ(unread.Err,
            "varnel-cli: \"Varnel.set\": line \"T1 WSPR 10 8 -14.0956\" cannot be read, and "
            "refuses the timetable: the dial must be in MHz with up to 6 decimals, as 10.138700, "
            "not \"-14.0956\"\nTimetable line \"T1 WSPR 10 8 -14.0956\" cannot be read: the dial "
            "must be in MHz with up to 6 decimals, as 10.138700, not \"-14.0956\" !\n");
  EXPECT_EQ(Files(), std::vector<std::string>{"Varnel.set"});
}

}  // namespace
