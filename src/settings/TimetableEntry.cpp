/*
 * Turns the text of a timetable entry into its fields and back. Reading splits the text at spaces,
 * then checks kind, period, minute and dial in that order and stops at the first that fails, with
 * the reason in words. The period has to come before the minute because it sets the minute's upper
 * bound. Writing puts the same fields out in the same order, so its text can be read again.
 */
#include "settings/TimetableEntry.h"

#include <algorithm>
#include <vector>

#include "base/IntConversion.h"

namespace varnel {

namespace {

// The fields are views into `text` and live no longer than its characters do. Leading, trailing
// and repeated spaces give no empty fields; a tab does not separate.
std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    // The last field has no space after it; the minimum turns the "not found" position into the
    // end of the text.
    const std::size_t end = std::min(text.find(' ', start), text.size());
    fields.push_back(text.substr(start, end - start));
    at = end;
  }
  return fields;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits with at most one point between them: a number, whatever its size.
bool IsDecimalNumber(std::string_view text) {
  // Only the first point splits, so a second one lands in the fraction and fails the digit test:
  // "10.1.3" is refused, as are ".5" and "5.". Without a point the fraction counts as "0".
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view("0") : text.substr(point + 1);
  return !whole.empty() && !fraction.empty() && std::all_of(whole.begin(), whole.end(), IsDigit) &&
         std::all_of(fraction.begin(), fraction.end(), IsDigit);
}

// Why a dial does not read: a number out of every rig's reach, or no dial at all.
std::string DialProblem(std::string_view text) {
  // Reached only after ParseDialMhz has refused the text, so a well-formed number is reported as
  // out of range and the rest as badly written.
  const std::string quoted = "\"" + std::string(text) + "\"";
  const std::size_t point = text.find('.');
  // "10.138700" has 9 - 2 - 1 = 6 decimals and passes. The missing point is tested first, since
  // the subtraction would be meaningless without one.
  const bool fine = point == std::string_view::npos || text.size() - point - 1 <= 6;
  if (IsDecimalNumber(text) && fine)
    return "the dial " + quoted + " is not a frequency: it must be above 0 and below " +
           std::to_string(MaxDialHz / 1'000'000) + " MHz";
  return "the dial must be in MHz with up to 6 decimals, as 10.138700, not " + quoted;
}

}  // namespace

std::string_view TransmissionKindName(TTransmissionKind kind) {
  return kind == TTransmissionKind::Wspr ? "WSPR" : "QRSS";
}

// `error` is written only on failure; after a success it still holds whatever it held before.
std::optional<TTimetableEntry> ParseTimetableEntry(std::string_view text, std::string& error) {
  const std::vector<std::string_view> fields = Fields(text);
  if (fields.size() < 3 || fields.size() > 4) {
    error = "a timetable entry is KIND EVERY AT [DIAL], as \"QRSS 10 0 10.138700\"";
    return std::nullopt;
  }
  TTimetableEntry entry;
  if (fields[0] == "QRSS") {
    entry.Kind = TTransmissionKind::Qrss;
  } else if (fields[0] == "WSPR") {
    entry.Kind = TTransmissionKind::Wspr;
  } else {
    error = "a timetable entry sends QRSS or WSPR, not \"" + std::string(fields[0]) + "\"";
    return std::nullopt;
  }
  const auto every = TryStrToInt(fields[1]);
  if (!every || *every < 1 || *every > MinutesPerDay) {
    error = "the period must be 1 to 1440 minutes, not \"" + std::string(fields[1]) + "\"";
    return std::nullopt;
  }
  entry.EveryMinutes = *every;
  const auto at = TryStrToInt(fields[2]);
  // The minute lies inside the period: a period of 10 takes 0 to 9, a period of 1 only 0.
  if (!at || *at < 0 || *at >= *every) {
    error = "the minute must be 0 to " + std::to_string(*every - 1) + " of the " +
            std::to_string(*every) + "-minute period, not \"" + std::string(fields[2]) + "\"";
    return std::nullopt;
  }
  entry.AtMinute = *at;
  if (fields.size() == 4) {
    entry.DialHz = ParseDialMhz(fields[3]);
    if (!entry.DialHz) {
      error = DialProblem(fields[3]);
      return std::nullopt;
    }
  }
  return entry;
}

std::string FormatTimetableEntry(const TTimetableEntry& entry) {
  std::string text = std::string(TransmissionKindName(entry.Kind)) + " " +
                     std::to_string(entry.EveryMinutes) + " " + std::to_string(entry.AtMinute);
  // Without a dial the text ends after the minute, which reads back as an entry with none.
  if (entry.DialHz) text += " " + DialMhzText(*entry.DialHz);
  return text;
}

}  // namespace varnel
