/*
 * Turns the arguments after "preview" into checked options for the picture, or into one usage
 * line. Each option's function parses its text with the strict readers at the top, tests the range
 * and stores the value; rules that join two options are tested only after ReadOptions has seen
 * them all, since options may come in any order. ParseUtc stands apart as the reader of clock
 * times and gives milliseconds since 1970 in UTC.
 */
#include "cli/PreviewArguments.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace varnel {

namespace {

// As `varnel-cli beacon` takes its frame and offset.
constexpr std::int64_t MaxFrameSeconds = 7 * 86400;
// The dial of the highest amateur band and then some; past it the radio frequency's hertz
// no longer fit a double's digits.
constexpr double MaxDialMhz = 300000;
// Levels the colours can run between: far below any noise, far above the loudest cycle.
constexpr double RangeLimitDb = 300;
// The least distance from LOW to HIGH, which also refuses a range given the wrong way round.
constexpr double LeastRangeDb = 1;

// A whole text as a finite decimal number.
std::optional<double> Number(std::string_view text) {
  double value = 0;
  // from_chars ignores the locale and takes no leading space or plus sign. It does read "inf" and
  // "nan", hence the test for a finite value, and it stops at the first character that does not
  // fit, so "10x" is caught by comparing the end. "1e3" is a valid 1000.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<int> Pixels(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // An empty text and a number too large for an int come back as errors; "-5" and "0" parse and
  // are refused as less than 1.
  if (error != std::errc() || end != text.data() + text.size() || value < 1 ||
      value > PreviewMaxPixels)
    return std::nullopt;
  return value;
}

// Plain decimal digits, nothing else, within `max`.
std::optional<std::int64_t> WholeNumber(const std::string& text, std::int64_t max) {
  // Twelve digits stay below 10^12, so the sum below cannot overflow before it is compared with
  // max. Leading zeros count towards the twelve.
  if (text.empty() || text.size() > 12) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

// "LOW:HIGH" as two numbers.
std::optional<std::pair<double, double>> Pair(std::string_view text) {
  // The first colon splits. In "1:2:3" the second part is "2:3", which Number refuses. The order
  // of the two numbers is left to the caller, as --span and --range set different rules for it.
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto low = Number(text.substr(0, colon));
  const auto high = Number(text.substr(colon + 1));
  if (!low || !high) return std::nullopt;
  return std::pair(*low, *high);
}

std::string Quoted(const std::string& value) { return "'" + value + "'"; }

// Three significant digits: "0.366".
std::string Short(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

// Fixed-width fields of an ISO 8601 text, read one after the other.
class TIsoReader {
 public:
  // Keeps a view, not a copy, so the text must outlive the reader.
  explicit TIsoReader(std::string_view text) : Text(text) {}
  // Takes exactly count digits or nothing: on a failure the position stays where it was, so the
  // caller can try something else there.
  std::optional<int> Digits(std::size_t count) {
    if (At + count > Text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = Text[At + i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    At += count;
    return value;
  }
  // Takes one character if it is among those in any. False at the end of the text too, which makes
  // it fit for optional parts.
  bool Take(std::string_view any) {
    if (At < Text.size() && any.find(Text[At]) != std::string_view::npos) {
      ++At;
      return true;
    }
    return false;
  }
  bool Ended() const { return At == Text.size(); }
  // Index of the next character to read; it moves only when something was taken.
  std::size_t At = 0;

 private:
  std::string_view Text;
};

}  // namespace

// Reads date, hour and minute, then optional seconds, fraction and zone. "2026-12-16T18:10+01:00"
// is 17:10 UTC. The reader checks only the count of digits; the ranges of the time and the date
// are tested at the end.
std::optional<std::int64_t> ParseUtc(std::string_view text) {
  TIsoReader in(text);
  const auto year = in.Digits(4);
  if (!year || !in.Take("-")) return std::nullopt;
  const auto month = in.Digits(2);
  if (!month || !in.Take("-")) return std::nullopt;
  const auto day = in.Digits(2);
  if (!day || !in.Take("Tt ")) return std::nullopt;
  const auto hour = in.Digits(2);
  if (!hour || !in.Take(":")) return std::nullopt;
  const auto minute = in.Digits(2);
  if (!minute) return std::nullopt;
  int second = 0;
  int ms = 0;
  // Without seconds the minute starts at 0; a fraction is accepted only after seconds.
  if (in.Take(":")) {
    const auto s = in.Digits(2);
    if (!s) return std::nullopt;
    second = *s;
    if (in.Take(".,")) {
      // Milliseconds from up to three digits; more are refused rather than rounded.
      int digits = 0;
      // The first digit counts 100 ms, the next 10, the third 1: ".25" gives 200 + 50 = 250 ms. A
      // fourth digit is left unread, and the zone part below refuses it.
      for (int scale = 100; scale >= 1 && !in.Ended(); scale /= 10) {
        const auto d = in.Digits(1);
        // Something other than a digit ends the fraction, such as the Z after ".5".
        if (!d) break;
        ms += *d * scale;
        ++digits;
      }
      // A point or comma with no digit after it is refused.
      if (digits == 0) return std::nullopt;
    }
  }
  int zoneMinutes = 0;  // east of UTC
  // A time without a zone is taken as UTC, the same as one with Z.
  if (in.Take("Zz")) {
  } else if (!in.Ended()) {
    const bool east = in.Take("+");
    if (!east && !in.Take("-")) return std::nullopt;
    const auto zoneHours = in.Digits(2);
    if (!zoneHours || *zoneHours > 23) return std::nullopt;
    int zoneRest = 0;
    // "+01", "+0100" and "+01:00" all mean one hour. A colon with no minutes after it fails at the
    // digits.
    if (!in.Ended()) {
      in.Take(":");
      const auto m = in.Digits(2);
      if (!m || *m > 59) return std::nullopt;
      zoneRest = *m;
    }
    // The sign covers hours and minutes together: "-03:30" is -210, not -180 + 30.
    zoneMinutes = (east ? 1 : -1) * (*zoneHours * 60 + zoneRest);
  }
  // Anything left after the zone is refused here. So are 24:00 and a leap second's 60.
  if (!in.Ended() || *hour > 23 || *minute > 59 || second > 59) return std::nullopt;
  using namespace std::chrono;
  const year_month_day date{std::chrono::year(*year),
                            std::chrono::month(static_cast<unsigned>(*month)),
                            std::chrono::day(static_cast<unsigned>(*day))};
  // ok() knows the length of each month, so 30 February and month 0 are refused before the date is
  // turned into days.
  if (!date.ok() || *year < 1970) return std::nullopt;
  const std::int64_t days = sys_days(date).time_since_epoch().count();
  // The zone is subtracted because local time east of UTC runs ahead of it. For
  // 1970-01-02T01:00+01:00 this is (1 * 24 + 1) * 60 - 60 = 1440 minutes, or 86400000 ms. The days
  // are 64 bits wide, which carries the whole product.
  const std::int64_t ms1970 =
      ((days * 24 + *hour) * 60 + *minute - zoneMinutes) * 60000 + second * 1000 + ms;
  // A zone can still push a time in 1970 before the epoch: 1970-01-01T00:30+01:00 would be
  // -1800000.
  if (ms1970 < 0) return std::nullopt;
  return ms1970;
}

std::variant<TPreviewArguments, TUsageError> ParsePreviewArguments(
    std::span<const char* const> arguments) {
  TPreviewArguments args;
  TPreviewOptions& preview = args.Preview;
  // Kept apart from the value, since "--offset 0" has to be told from no --offset at all.
  bool offsetGiven = false;
  // The span as typed, for the message about the bin width after all options are read.
  std::string spanText;
  const std::string top = std::to_string(static_cast<int>(PreviewTopHz));
  const std::string most = std::to_string(PreviewMaxPixels);
  // The rows refer to args and the locals above, so the table is usable only inside this function.
  // An option given twice is taken twice, and the later value stands.
  const TCliOption options[] = {
      SettingsOption(args.Settings),
      TextOption("--output", "a file name", args.OutputPath),
      {"--at", nullptr, "a UTC time in ISO 8601, for example 2026-12-16T18:10:00Z",
       [&args](const std::string& value) -> std::optional<std::string> {
         args.AtUtcMs = ParseUtc(value);
         if (!args.AtUtcMs)
           return "--at " + Quoted(value) +
                  " is not a time in ISO 8601 from 1970 to 9999, for example "
                  "2026-12-16T18:10:00Z";
         return std::nullopt;
       }},
      {"--frame", nullptr, "whole seconds from 0 (no frame) to 604800",
       [&args](const std::string& value) -> std::optional<std::string> {
         // Stays empty without --frame, which differs from a given 0, the choice of no frame. The
         // 604800 in these texts is MaxFrameSeconds, 7 * 86400, written out by hand.
         args.FrameSeconds = WholeNumber(value, MaxFrameSeconds);
         if (!args.FrameSeconds) return "--frame needs whole seconds from 0 (no frame) to 604800";
         return std::nullopt;
       }},
      {"--offset", nullptr, "whole seconds from 0 to 604800",
       [&args, &offsetGiven](const std::string& value) -> std::optional<std::string> {
         const auto seconds = WholeNumber(value, MaxFrameSeconds);
         if (!seconds) return "--offset needs whole seconds from 0 to 604800";
         args.OffsetSeconds = *seconds;
         offsetGiven = true;
         return std::nullopt;
       }},
      {"--frame-minutes", nullptr, "a number of minutes or 'all'",
       [&preview](const std::string& value) -> std::optional<std::string> {
         if (value == "all") {
           // 0 stands for one cycle's length; it cannot be typed as a number, as the lower limit
           // refuses it.
           preview.FrameMinutes = 0;
           return std::nullopt;
         }
         const auto minutes = Number(value);
         // The message spells out the lower limit, so PreviewMinFrameMinutes and the text have to
         // change together.
         if (!minutes || *minutes < PreviewMinFrameMinutes || *minutes > PreviewMaxFrameMinutes)
           return "--frame-minutes " + Quoted(value) + " must be 0.01 to " +
                  std::to_string(PreviewMaxFrameMinutes) + " minutes, or 'all'";
         preview.FrameMinutes = *minutes;
         return std::nullopt;
       }},
      {"--from", nullptr, "a number of minutes",
       [&args](const std::string& value) -> std::optional<std::string> {
         const auto minutes = Number(value);
         if (!minutes || *minutes < 0 || *minutes > PreviewMaxFromMinutes)
           return "--from " + Quoted(value) + " must be 0 to " +
                  std::to_string(PreviewMaxFromMinutes) + " minutes";
         args.Preview.FromMinutes = *minutes;
         // "--from 0" is a real choice and must still clash with --at, so the value alone would
         // not do.
         args.FromGiven = true;
         return std::nullopt;
       }},
      {"--span", nullptr, "LOW:HIGH in audio Hz",
       [&preview, &spanText, top](const std::string& value) -> std::optional<std::string> {
         spanText = value;
         const auto span = Pair(value);
         if (!span) return "--span " + Quoted(value) + " is not LOW:HIGH in audio Hz";
         // With LOW known to be below HIGH, testing LOW against 0 and HIGH against the top is
         // enough to place both ends.
         if (span->first >= span->second)
           return "--span " + value + " is empty: LOW must be below HIGH";
         if (span->first < 0 || span->second > PreviewTopHz)
           return "--span " + value + " must lie within 0:" + top + " Hz";
         preview.Low = span->first;
         preview.High = span->second;
         return std::nullopt;
       }},
      {"--dial", nullptr, "a frequency in MHz",
       [&args](const std::string& value) -> std::optional<std::string> {
         const auto mhz = Number(value);
         // Zero is refused along with negative values.
         if (!mhz || *mhz <= 0 || *mhz > MaxDialMhz)
           return "--dial " + Quoted(value) + " is not a frequency in MHz up to 300000";
         args.DialMhz = *mhz;
         return std::nullopt;
       }},
      {"--range", nullptr, "LOW:HIGH in dB of a full-level tone",
       [&preview](const std::string& value) -> std::optional<std::string> {
         const auto range = Pair(value);
         // "0:-50" has a width of -50 and "-60:-59.5" one of 0.5, so both fail the first test.
         if (!range || range->second - range->first < LeastRangeDb ||
             std::abs(range->first) > RangeLimitDb || std::abs(range->second) > RangeLimitDb)
           return "--range " + Quoted(value) +
                  " must be LOW:HIGH in dB of a full-level tone, LOW at least 1 dB below HIGH, "
                  "both within -300 to 300";
         preview.Range = TLevelRange{range->first, range->second};
         return std::nullopt;
       }},
      {"--resolution", nullptr, "a bin width in Hz",
       [&preview](const std::string& value) -> std::optional<std::string> {
         const auto hz = Number(value);
         // The limits in the message are typed by hand and must follow PreviewMinBinHz and
         // PreviewMaxBinHz.
         if (!hz || *hz < PreviewMinBinHz || *hz > PreviewMaxBinHz)
           return "--resolution " + Quoted(value) + " must be a bin width of 0.02 to 50 Hz";
         preview.BinHz = *hz;
         return std::nullopt;
       }},
      {"--snr", nullptr, "a number of dB",
       [&preview](const std::string& value) -> std::optional<std::string> {
         const auto db = Number(value);
         if (!db || std::abs(*db) > 200) return "--snr " + Quoted(value) + " is not a number of dB";
         preview.SnrDb = *db;
         return std::nullopt;
       }},
      {"--seed", nullptr, "a whole number",
       [&preview](const std::string& value) -> std::optional<std::string> {
         // Read as an unsigned 64-bit number: a minus sign is not accepted, and a value past the
         // largest is refused rather than wrapped.
         std::uint64_t seed = 0;
         const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seed);
         if (error != std::errc() || end != value.data() + value.size())
           return "--seed " + Quoted(value) + " is not a whole number of 0 or more";
         preview.Seed = seed;
         return std::nullopt;
       }},
      {"--size", nullptr, "WIDTHxHEIGHT in pixels",
       [&preview, most](const std::string& value) -> std::optional<std::string> {
         const auto x = value.find('x');
         // Without an x the whole text is read as the width and the height stays empty, so "1000"
         // is refused. "1000x400x2" fails because "400x2" is not a number.
         const auto width = Pixels(std::string_view(value).substr(0, x));
         const auto height =
             x == std::string::npos ? std::nullopt : Pixels(std::string_view(value).substr(x + 1));
         if (!width || !height)
           return "--size " + Quoted(value) + " must be WIDTHxHEIGHT, each 1 to " + most +
                  " pixels";
         preview.Width = *width;
         preview.Height = *height;
         return std::nullopt;
       }},
      FlagOption("--bare", args.Bare),
  };
  if (auto error = ReadOptions("preview", arguments, options, args.Help)) return *error;
  // Tested here because either option may come first.
  if (args.AtUtcMs && args.FromGiven)
    return Usage(
        "--at and --from both say where the picture starts, on the clock and in the run: give one",
        "preview");
  // An empty FrameSeconds does not equal 0, so --offset without --frame passes and goes with the
  // default frame; only a typed "--frame 0" clashes.
  if (offsetGiven && args.FrameSeconds == 0)
    return Usage("--offset needs a frame (--frame 0 has none)", "preview");
  // A band narrower than a bin shows the same two bins in every row: nothing to see, and an
  // axis whose marks a double cannot tell apart.
  if (preview.Low && preview.High) {
    // Waits until here since --resolution may follow --span. At 6000 Hz and 16384 samples a bin is
    // about 0.366 Hz, so "--span 1000:1000.3" is refused and "1000:1001" passes.
    const double binHz = TSpectrogram::Rate / static_cast<double>(PreviewFftSize(preview.BinHz));
    if (*preview.High - *preview.Low < binHz)
      return Usage("--span " + spanText + " is narrower than one bin of " + Short(binHz) + " Hz",
                   "preview");
  }
  return args;
}

std::string PreviewHelpText() {
  // The usage lines end at the first empty line, where UsageText cuts. Continuation lines are
  // indented to stay in line when "usage: " is replaced by spaces. The limits and defaults named
  // below are plain text and have to follow the checks above.
  return "usage: varnel-cli preview [--settings FILE] [--output FILE.png] [--at UTC | --from MIN]\n"
         "                          [--frame SECONDS] [--offset SECONDS] [--frame-minutes N]\n"
         "                          [--span LOW:HIGH] [--dial MHZ] [--range LOW:HIGH]\n"
         "                          [--resolution HZ] [--snr DB] [--seed N] [--size WxH] [--bare]\n"
         "\n"
         "Draws the beacon as the receiving stations' grabbers will show it: a spectrogram of\n"
         "one 10-minute frame of the run on the UTC clock, the cycle repeating as the beacon\n"
         "repeats it. The cycle is made as the Create button makes it, with the same checks,\n"
         "but no wave file is written. The signal is taken at 6000 Hz and transformed 16384\n"
         "samples at a time (0.37 Hz a bin) with a Hann window, one transform every 0.6 s,\n"
         "each drawn at the centre of its window; the colours run from dark (quiet) to yellow\n"
         "(strong) between a floor and a ceiling taken from the picture. The subtitle states\n"
         "the resolution. A refusal prints the window's message on stderr and exits 1;\n"
         "nothing is written. SIGTERM or Ctrl-C stops it at once, also while it writes, and\n"
         "leaves no file (exit 130).\n"
         "\n"
         "Memory follows the picture's size: about 8 bytes a pixel, so a frame of a day at\n"
         "8000x8000 takes about 527 MB, the default 1000x400 a few MB.\n"
         "\n"
         "  --settings FILE      the settings file (default: Varnel.set, skipped when missing)\n"
         "  --output FILE.png    the picture to write (default: Varnel.png)\n"
         "  --at UTC             where the picture starts, in ISO 8601, for example\n"
         "                       2026-12-16T18:10:00Z (default: the start of the frame that is\n"
         "                       sounding now, or of the next); the time axis reads UTC and the\n"
         "                       title has the date and the start, as a grabber stamps them\n"
         "  --frame SECONDS      cycles start where (time - offset) is a whole multiple of the\n"
         "  --offset SECONDS     frame since 1970-01-01 00:00 UTC, as with 'varnel-cli beacon'\n"
         "                       (default: the cycle length, offset 0); --frame 0: the run\n"
         "                       starts where the picture does\n"
         "  --from MIN           instead of --at: the picture starts MIN minutes after the\n"
         "                       run's first cycle, off the clock, up to a year\n"
         "  --frame-minutes N    minutes the picture shows, 0.01 to a day (default: 10);\n"
         "                       'all': one cycle's length\n"
         "  --span LOW:HIGH      the band in audio Hz, within 0:3000 and at least a bin wide\n"
         "                       (default: the enabled slots' tones with 10 Hz on either side)\n"
         "  --dial MHZ           the dial frequency of the USB transmitter: the frequency axis\n"
         "                       reads the radio frequency\n"
         "  --range LOW:HIGH     fixed colours from LOW to HIGH dB of a full-level tone, as a\n"
         "                       grabber sets them, so that pictures compare (default: from the\n"
         "                       picture, at most 50 dB)\n"
         "  --resolution HZ      the bin width, 0.02 to 50 Hz (default: 0.37); the transform\n"
         "                       takes the nearest size of 2, 3 and 5 factors\n"
         "  --snr DB             adds noise: a full-level tone (a slot at 0 dB) stands DB above\n"
         "                       the noise in 2500 Hz, a slot at A dB attenuation DB - A\n"
         "  --seed N             the noise's seed (default: 1); the same seed, the same noise\n"
         "  --size WxH           the spectrogram's pixels (default: 1000x400, 1 to 8000 each)\n"
         "  --bare               the spectrogram alone, exactly W x H pixels: column i is the\n"
         "                       time [i T/W, (i+1) T/W) of the frame's T, the rows run\n"
         "                       linearly from HIGH (top) to LOW (bottom)\n";
}

}  // namespace varnel
