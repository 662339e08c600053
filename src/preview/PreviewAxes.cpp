/*
 * Finds round positions for axis marks and writes the labels that go with them. Both step choosers
 * try candidate steps from small to large and keep the first whose multiples fit the allowed
 * number of marks. The chosen step travels with the values, because the label functions take their
 * number of decimals from it. TimeAxis joins the two halves, in minutes or in UTC. Nothing is kept
 * between calls, and a range that cannot be marked gives no marks.
 */
#include "preview/PreviewAxes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace varnel {

namespace {

// Multiples of a step that a double still tells apart from their neighbours.
constexpr double LargestMultiple = 0x1.0p52;
// Decades from the smallest step to the largest: a double spans about 630.
constexpr int MostDecades = 700;
// Minor marks closer than this many pixels run together into a grey band.
constexpr double LeastMinorPixels = 4;

// Decimals that show a step of `step` units exactly enough.
int Decimals(double step) {
  // Multiplies by growing powers of ten until the step is whole: 0.25, 2.5, 25 stops at 2
  // decimals. The tolerance absorbs the error of binary fractions.
  int decimals = 0;
  while (decimals < 9 && std::abs(step * std::pow(10.0, decimals) -
                                  std::round(step * std::pow(10.0, decimals))) > 1e-6)
    ++decimals;
  return decimals;
}

std::string Fixed(double value, int decimals) {
  char text[64];
  // Adding 0.0 turns a negative zero into a plain one, which would otherwise print as "-0".
  std::snprintf(text, sizeof text, "%.*f", decimals, value + 0.0);
  return text;
}

// The multiples of `step` from `low` to `high`, when there are at most `most` of them and
// the step tells them apart.
std::optional<TAxisTicks> Multiples(double low, double high, double step, int most) {
  const double first = std::ceil(low / step - 1e-9);
  // The slack keeps an end that is itself a multiple: 0.3 / 0.1 comes out just below 3, and a bare
  // floor would lose that mark.
  const double last = std::floor(high / step + 1e-9);
  // Written as a negated test so that a NaN is refused too.
  if (!(std::abs(first) < LargestMultiple && std::abs(last) < LargestMultiple)) return std::nullopt;
  // Stays a double until it has been compared with `most`, so that a huge count cannot overflow
  // the int below.
  const double count = std::max(0.0, last - first + 1);
  if (count > most) return std::nullopt;
  TAxisTicks ticks;
  ticks.Step = step;
  // Each value is multiplied afresh; adding the step repeatedly would pile up rounding errors.
  for (int i = 0; i < static_cast<int>(count); ++i) ticks.Values.push_back((first + i) * step);
  return ticks;
}

// The difference is tested as well, because two finite ends can lie an infinite span apart: -1e308
// to 1e308 overflows.
bool Usable(double low, double high, int most) {
  return std::isfinite(low) && std::isfinite(high) && std::isfinite(high - low) && high > low &&
         most >= 1;
}

}  // namespace

TAxisTicks AxisTicks(double low, double high, int most) {
  if (!Usable(low, high, most)) return {};
  // The power of ten at or below the ideal step. For 0 to 10 with at most 8 marks, 1.25 gives 1;
  // step 1 makes 11 marks, step 2 makes 6 and is taken.
  double power = std::pow(10.0, std::floor(std::log10((high - low) / most)));
  if (!(power > 0)) power = 1e-300;  // a span of a few subnormals
  for (int decade = 0; decade < MostDecades && std::isfinite(power); ++decade, power *= 10)
    for (double factor : {1.0, 2.0, 5.0})
      if (auto ticks = Multiples(low, high, factor * power, most)) return *ticks;
  return {};
}

TAxisTicks ClockTicks(double low, double high, int most) {
  if (!Usable(low, high, most)) return {};
  if ((high - low) / most < 1) {
    // The decimal search may still end at a step of a second or more, as for 0 to 9.5 with 10
    // marks; the clock steps then decide.
    TAxisTicks fine = AxisTicks(low, high, most);
    if (fine.Step < 1) return fine;
  }
  constexpr double Steps[] = {1,   2,   5,    10,   15,   30,    60,    120,   300,
                              600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
  for (double step : Steps)
    if (auto ticks = Multiples(low, high, step, most)) return *ticks;
  // Whole days, by the decimal steps.
  constexpr double Day = 86400;
  // Counted in days, 0 to 14 with at most 5 marks gives steps of 5 days. The values are then made
  // again in seconds.
  TAxisTicks days = AxisTicks(low / Day, high / Day, most);
  days.Step = std::max(1.0, days.Step);
  if (auto ticks = Multiples(low, high, days.Step * Day, most)) return *ticks;
  return {};
}

std::string MinutesText(double minutes, double step) {
  const double seconds = minutes * 60;
  const double stepSeconds = step * 60;
  // The step counts too, so that labels on one axis match: with half-minute steps, minute 12 reads
  // "12:00" beside "12:30".
  if (std::abs(seconds - 60 * std::round(minutes)) < 1e-6 && stepSeconds >= 60 - 1e-6)
    return Fixed(std::round(minutes), 0);
  const int decimals = stepSeconds >= 1 - 1e-9 ? 0 : Decimals(stepSeconds);
  // A time a rounding error short of a whole minute counts as that minute, or it would read
  // "11:60"; the tiny negative rest this leaves is set to zero.
  const double whole = std::floor(seconds / 60 + 1e-9);
  double rest = seconds - whole * 60;
  if (rest < 0) rest = 0;
  return Fixed(whole, 0) + (rest < 10 ? ":0" : ":") + Fixed(rest, decimals);
}

std::string UtcTimeText(double seconds, double step) {
  const int decimals = step >= 1 - 1e-9 ? 0 : Decimals(step);
  const auto scale = static_cast<std::int64_t>(std::llround(std::pow(10.0, decimals)));
  const std::int64_t day = 86400 * scale;
  // Rounds once, in units of the last decimal shown, so that a carry reaches the minutes: 59.96 s
  // with a step of 0.1 becomes 600 tenths, "00:01:00.0".
  const std::int64_t units = std::llround(seconds * static_cast<double>(scale));
  // The second remainder brings times before 1970 into the day: -1 s becomes 86399, "23:59:59".
  const std::int64_t inDay = (units % day + day) % day;
  const std::int64_t whole = inDay / scale;
  char text[64];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(whole / 3600),
                static_cast<int>(whole / 60 % 60), static_cast<int>(whole % 60));
  std::string result = text;
  if (decimals > 0) {
    // Leading zeros are restored by hand: 5 thousandths must read ".005".
    const std::string fraction = std::to_string(inDay % scale);
    result +=
        "." + std::string(static_cast<std::size_t>(decimals) - fraction.size(), '0') + fraction;
  }
  return result;
}

std::string UtcStampText(std::int64_t ms) {
  using namespace std::chrono;
  const sys_time<milliseconds> moment{milliseconds(ms)};
  // Rounds down, not towards zero, so 1 ms before 1970 belongs to 1969-12-31 and the time in the
  // day is not negative.
  const sys_days day = floor<days>(moment);
  const year_month_day date{day};
  const std::int64_t inDay = (moment - day).count();
  std::string text = std::to_string(static_cast<int>(date.year()));
  char rest[64];
  std::snprintf(rest, sizeof rest, "-%02u-%02u ", static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()));
  text += rest;
  text += UtcTimeText(static_cast<double>(inDay) / 1000, inDay % 1000 == 0 ? 1 : 0.001);
  return text + " UTC";
}

TTimeAxis TimeAxis(double beginSeconds, double lengthSeconds,
                   std::optional<std::int64_t> originUtcMs, int most) {
  TTimeAxis axis;
  const double end = beginSeconds + lengthSeconds;
  if (!originUtcMs) {
    // Steps are chosen in minutes, but the marks go back to seconds, the unit of TAxisMark::At.
    const TAxisTicks minutes = AxisTicks(beginSeconds / 60, end / 60, most);
    for (double m : minutes.Values) axis.Marks.push_back({m * 60, MinutesText(m, minutes.Step)});
    axis.Caption = "minutes from the start of the first cycle";
    return axis;
  }
  // Whole seconds of the origin apart, so that the marks' values stay small and exact.
  const std::int64_t originSeconds = *originUtcMs / 1000 - (*originUtcMs % 1000 < 0 ? 1 : 0);
  const double originRest = static_cast<double>(*originUtcMs - originSeconds * 1000) / 1000;
  const double dayStart =
      static_cast<double>(originSeconds - (originSeconds % 86400 + 86400) % 86400);
  // With an origin at 18:10:00.5 this is 65400.5, so the mark for 18:11:00 (65460) stands 59.5 s
  // into the run.
  const double shift = static_cast<double>(originSeconds) - dayStart + originRest;  // into its day
  const TAxisTicks clock = ClockTicks(shift + beginSeconds, shift + end, most);
  for (double t : clock.Values)
    axis.Marks.push_back({t - shift, UtcTimeText(dayStart + t, clock.Step)});
  axis.Caption = "UTC";
  return axis;
}

std::string FrequencyText(double hz, double step) { return Fixed(hz, Decimals(step)); }

std::string RadioFrequencyText(double dialMhz, double audioHz, double step) {
  // Whole hertz at least: the dial is given to the hertz.
  return Fixed(dialMhz + audioHz / 1e6, 6 + Decimals(step));
}

std::vector<double> HertzTicks(double low, double high, double pixelsPerHz, double dialHz,
                               const TAxisTicks& major) {
  std::vector<double> ticks;
  if (!(pixelsPerHz >= LeastMinorPixels) || !(major.Step > 1) || !Usable(low, high, 1) ||
      std::max(std::abs(low), std::abs(high)) > 1e9 || high - low > 1e5 || !std::isfinite(dialHz))
    return ticks;
  // With a dial ending in .3 Hz and `low` at 800, the first mark is 801 - 0.3 = 800.7 Hz, where
  // the sum is whole.
  const double rest = dialHz - std::floor(dialHz);  // the dial's part of a hertz
  const double first = std::ceil(low + rest);
  const auto count = static_cast<std::int64_t>(std::floor(high + rest) - first) + 1;
  for (std::int64_t i = 0; i < count; ++i) {
    const double hz = first + static_cast<double>(i) - rest;
    // Compared with a tolerance, because the two sets of marks come from different arithmetic.
    const bool marked = std::any_of(major.Values.begin(), major.Values.end(),
                                    [hz](double value) { return std::abs(value - hz) < 1e-6; });
    if (!marked) ticks.push_back(hz);
  }
  return ticks;
}

}  // namespace varnel
