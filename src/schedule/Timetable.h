#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "keying/PttMethod.h"
#include "schedule/FrameSchedule.h"
#include "settings/BeaconState.h"

namespace varnel {

// A timetable's transmissions on the UTC clock. Each entry sends at minute AtMinute of every
// period of EveryMinutes, the periods counted from 00:00 UTC afresh each day. A QRSS
// transmission's first sample is on the minute and it lasts its wave file; a WSPR one starts
// 1 s after its (even) minute, lasts 110.6 s and holds its two minutes for itself.

inline constexpr std::int64_t MsPerMinute = 60000;
inline constexpr std::int64_t WsprStartDelayMs = 1000;
// 162 symbols of 8192/12000 s: 110.592 s.
inline constexpr std::int64_t WsprSoundMs = 110592;
inline constexpr std::int64_t WsprSlotMs = 2 * MsPerMinute;

// True when at least one entry is set: then the entries alone say when the beacon sends.
bool HasTimetable(const TTimetable& entries);

// True when the settings give a timetable: an entry, or a T line that gave none, which refuses
// the timetable rather than leave the beacon to send its plain cycle.
bool HasTimetable(const TBeaconState& state);

// Why the timetable cannot run, in the words of the other refusals, or nothing: a WSPR entry
// that would start at an odd minute; an entry with a dial frequency when the transmitter is not
// keyed by CAT (`keying` is neither rig: nor rigctld:); two transmissions that would overlap on
// any day, an entry's own next one included (QRSS lasting `qrssSoundMs`, WSPR two minutes).
// The entries are judged in their order, the overlaps last.
std::optional<std::string> TimetableRefusal(const TTimetable& entries, std::int64_t qrssSoundMs,
                                            TPttKind keying);

// One transmission of the timetable.
struct TTimetableStart {
  int Entry = 0;  // 1..8
  TTransmissionKind Kind = TTransmissionKind::Qrss;
  std::optional<std::int64_t> DialHz;
  TUtcMs Minute = 0;  // the minute it belongs to
  TUtcMs Start = 0;   // its first sample: the minute, or 1 s after it for WSPR
  // For WSPR: how many transmissions of its entry came before it since 1970-01-01 UTC, so that
  // the two messages of a pair take turns, the same way in every run and every preview, and
  // across midnight too.
  std::int64_t WsprNumber = 0;

  bool operator==(const TTimetableStart&) const = default;
};

// The first transmission whose first sample is at or after `t`; the lowest entry number first
// when two start together. The timetable must have an entry.
TTimetableStart NextTimetableStart(const TTimetable& entries, TUtcMs t);

// The first transmission of entry `n` (which must be set) whose first sample is at or after `t`.
TTimetableStart NextEntryStart(const TTimetable& entries, int n, TUtcMs t);

// Every transmission whose first sample lies in [from, to), in time order.
std::vector<TTimetableStart> TimetableStartsBetween(const TTimetable& entries, TUtcMs from,
                                                    TUtcMs to);

// How long a transmission sounds: the QRSS wave file's `qrssSoundMs`, or a WSPR transmission.
std::int64_t TransmissionSoundMs(TTransmissionKind kind, std::int64_t qrssSoundMs);

// "WSPR at 12:08:01": what the status line says sends next (the first sample, UTC).
std::string TimetableStartText(const TTimetableStart& start);

// Which of the station's WSPR messages (one, or a pair sent in turn) a WSPR transmission sends.
std::size_t WsprMessageIndex(const TTimetableStart& start, std::size_t messageCount);

// What a transmission sends, for the operator: "QRSS" or "WSPR \"K1ABC FN42 37\"" (the message
// it sends of `wsprTexts`, when given), with " on 10.138700 MHz" when it sets the dial.
std::string TimetableSendsText(const TTimetableStart& start,
                               const std::vector<std::string>& wsprTexts);

}  // namespace varnel
