#include "cli/PreviewArguments.h"

#include <charconv>
#include <cmath>

namespace varnel {

namespace {

// A whole text as a finite decimal number.
std::optional<double> Number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<int> Pixels(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1 ||
      value > PreviewMaxPixels)
    return std::nullopt;
  return value;
}

std::string Quoted(const std::string& value) { return "'" + value + "'"; }

}  // namespace

std::variant<TPreviewArguments, TUsageError> ParsePreviewArguments(
    std::span<const char* const> arguments) {
  TPreviewArguments args;
  TPreviewOptions& preview = args.Preview;
  const std::string top = std::to_string(static_cast<int>(PreviewTopHz));
  const std::string most = std::to_string(PreviewMaxPixels);
  const TCliOption options[] = {
      SettingsOption(args.Settings),
      TextOption("--output", "a file name", args.OutputPath),
      {"--frame-minutes", nullptr, "a number of minutes or 'all'",
       [&preview](const std::string& value) -> std::optional<std::string> {
         if (value == "all") {
           preview.FrameMinutes = 0;
           return std::nullopt;
         }
         const auto minutes = Number(value);
         if (!minutes || *minutes <= 0 || *minutes > PreviewMaxFrameMinutes)
           return "--frame-minutes " + Quoted(value) + " must be above 0 and at most " +
                  std::to_string(PreviewMaxFrameMinutes) + " minutes, or 'all'";
         preview.FrameMinutes = *minutes;
         return std::nullopt;
       }},
      {"--from", nullptr, "a number of minutes",
       [&preview](const std::string& value) -> std::optional<std::string> {
         const auto minutes = Number(value);
         if (!minutes || *minutes < 0 || *minutes > PreviewMaxFromMinutes)
           return "--from " + Quoted(value) + " must be 0 to " +
                  std::to_string(PreviewMaxFromMinutes) + " minutes";
         preview.FromMinutes = *minutes;
         return std::nullopt;
       }},
      {"--span", nullptr, "LOW:HIGH in audio Hz",
       [&preview, top](const std::string& value) -> std::optional<std::string> {
         const auto colon = value.find(':');
         const auto low = Number(std::string_view(value).substr(0, colon));
         const auto high = colon == std::string::npos
                               ? std::nullopt
                               : Number(std::string_view(value).substr(colon + 1));
         if (!low || !high) return "--span " + Quoted(value) + " is not LOW:HIGH in audio Hz";
         if (*low >= *high) return "--span " + value + " is empty: LOW must be below HIGH";
         if (*low < 0 || *high > PreviewTopHz)
           return "--span " + value + " must lie within 0:" + top + " Hz";
         preview.Low = *low;
         preview.High = *high;
         return std::nullopt;
       }},
      {"--dial", nullptr, "a frequency in MHz",
       [&args](const std::string& value) -> std::optional<std::string> {
         const auto mhz = Number(value);
         if (!mhz || *mhz <= 0) return "--dial " + Quoted(value) + " is not a frequency in MHz";
         args.DialMhz = *mhz;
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
  return args;
}

std::string PreviewHelpText() {
  return "usage: varnel-cli preview [--settings FILE] [--output FILE.png] [--frame-minutes N]\n"
         "                          [--from MIN] [--span LOW:HIGH] [--dial MHZ] [--snr DB]\n"
         "                          [--seed N] [--size WxH] [--bare]\n"
         "\n"
         "Draws the beacon as the receiving stations' grabbers will show it: a spectrogram of\n"
         "one 10-minute frame of the run, the cycle repeating as playback repeats it. The\n"
         "cycle is made as the Create button makes it, with the same checks, but no wave file\n"
         "is written. The signal is taken at 6000 Hz and transformed 16384 samples at a time\n"
         "(0.37 Hz a bin) with a Hann window, one transform every 0.6 s; the colours run from\n"
         "dark (quiet) to yellow (strong) between a floor and a ceiling taken from the picture.\n"
         "A refusal prints the window's message on stderr and exits 1; nothing is written.\n"
         "\n"
         "  --settings FILE      the settings file (default: Varnel.set, skipped when missing)\n"
         "  --output FILE.png    the picture to write (default: Varnel.png)\n"
         "  --frame-minutes N    minutes the picture shows, up to a day (default: 10);\n"
         "                       'all': one cycle's length\n"
         "  --from MIN           where it starts, in minutes from the first cycle's start,\n"
         "                       up to a year (default: 0)\n"
         "  --span LOW:HIGH      the band in audio Hz, within 0:3000 (default: the enabled\n"
         "                       slots' tones with 10 Hz on either side)\n"
         "  --dial MHZ           the dial frequency of the USB transmitter: the frequency axis\n"
         "                       reads the radio frequency\n"
         "  --snr DB             adds noise: a full-level tone (a slot at 0 dB) stands DB above\n"
         "                       the noise in 2500 Hz, a slot at A dB attenuation DB - A\n"
         "  --seed N             the noise's seed (default: 1); the same seed, the same noise\n"
         "  --size WxH           the spectrogram's pixels (default: 1000x400, 1 to 8000 each)\n"
         "  --bare               the spectrogram alone, exactly W x H pixels: column i is the\n"
         "                       time [i T/W, (i+1) T/W) of the frame's T, the rows run\n"
         "                       linearly from HIGH (top) to LOW (bottom)\n";
}

}  // namespace varnel
