#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "keying/DialFrequency.h"

namespace varnel {

// What a timetable entry sends: the beacon's QRSS cycle as Create makes it, or one WSPR
// transmission of the station's callsign, locator and power.
enum class TTransmissionKind { Qrss, Wspr };

inline constexpr int MinutesPerDay = 1440;
inline constexpr int MaxTimetableEntries = 8;

// One entry of a timetable, as a settings line "T1 QRSS 10 0 10.138700" holds it: every
// EveryMinutes minutes, at minute AtMinute of each period. Periods are counted from 00:00 UTC
// afresh each day, so a period that does not divide the day ends the day short: every 7 at 0
// sends at 00:00, 00:07, ... 23:48, 23:55 and again at 00:00.
struct TTimetableEntry {
  TTransmissionKind Kind = TTransmissionKind::Qrss;
  int EveryMinutes = 10;               // 1..1440
  int AtMinute = 0;                    // 0..EveryMinutes - 1
  std::optional<std::int64_t> DialHz;  // the USB dial to set before it sends, none to leave it

  bool operator==(const TTimetableEntry&) const = default;
};

// A timetable line of the settings file that gives no entry ("T9 QRSS 10 0", "T1 WSPR 10 8
// -14.0956", a second "T1" line): the line as it stood, without its line end, and why.
struct TUnreadTimetableLine {
  std::string Line;
  std::string Why;

  bool operator==(const TUnreadTimetableLine&) const = default;
};

// "QRSS" or "WSPR".
std::string_view TransmissionKindName(TTransmissionKind kind);

// The entry in "KIND EVERY AT [DIAL]" (dial in MHz, up to 6 decimals), fields apart by one or
// more spaces, or nothing with the reason in `error` ("the period must be 1 to 1440 minutes").
std::optional<TTimetableEntry> ParseTimetableEntry(std::string_view text, std::string& error);

// The text ParseTimetableEntry reads back to the same entry: "WSPR 10 8 10.138700".
std::string FormatTimetableEntry(const TTimetableEntry& entry);

}  // namespace varnel
