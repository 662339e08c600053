/*
 * Works out when timetable entries send, whether they may run together, and how a transmission
 * reads as text. The arithmetic rests on FirstStartOf, which finds an entry's next start from the
 * UTC day and a repeat index k; the search for the next start and the listing of a span both go
 * through it. Entries sit at indexes 1 to MaxTimetableEntries, and unset ones are passed over.
 * Nothing is stored between calls, so the same entries and moment give the same answer. The
 * refusal check lays out one day's transmissions plus the first of the next and looks for two that
 * collide.
 */
#include "schedule/Timetable.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

namespace varnel {

namespace {

// Rounds down also for a negative a, where C++ division rounds towards zero: -7 / 2 is -3 with a
// remainder, so the result is -4. It needs a positive b. Moments before 1970 thus fall in the
// right day.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && a < 0); }

// Rounds up by flooring the negated value: 7 and 2 give -FloorDiv(-7, 2) = 4.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

// How many times the entry sends in one UTC day.
std::int64_t StartsPerDay(const TTimetableEntry& entry) {
  // An entry at minute 8 of every 10 has (1440 - 8) / 10 = 143.2, rounded up to 144 starts: k runs
  // from 0 to 143, and the last is minute 1438, 23:58. One more would fall in the next day, where
  // counting begins afresh.
  return CeilDiv(MinutesPerDay - entry.AtMinute, entry.EveryMinutes);
}

std::int64_t StartDelayMs(TTransmissionKind kind) {
  return kind == TTransmissionKind::Wspr ? WsprStartDelayMs : 0;
}

// "00:08": a minute of the UTC day.
std::string MinuteText(std::int64_t minuteOfDay) {
  char text[8];
  // The hour wraps at 24, so minute 1448, tomorrow's first start in the overlap check, reads
  // 00:08.
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(minuteOfDay / 60 % 24),
                static_cast<int>(minuteOfDay % 60));
  return text;
}

// The entry's k-th start of the day beginning at `day`.
TTimetableStart StartOf(const TTimetable& entries, int n, TUtcMs day, std::int64_t k) {
  const TTimetableEntry& entry = *entries[n];
  TTimetableStart start;
  start.Entry = n;
  start.Kind = entry.Kind;
  start.DialHz = entry.DialHz;
  const std::int64_t minuteOfDay = entry.AtMinute + k * entry.EveryMinutes;
  start.Minute = day + minuteOfDay * MsPerMinute;
  start.Start = start.Minute + StartDelayMs(entry.Kind);
  // The entry's own transmissions counted from 1970-01-01: a pair takes turns across midnight,
  // also when the entry sends once a day.
  if (entry.Kind == TTransmissionKind::Wspr)
    start.WsprNumber = FloorDiv(day, MsPerUtcDay) * StartsPerDay(entry) + k;
  return start;
}

// The entry's first start at or after `t`.
TTimetableStart FirstStartOf(const TTimetable& entries, int n, TUtcMs t) {
  const TTimetableEntry& entry = *entries[n];
  const TUtcMs day = FloorDiv(t, MsPerUtcDay) * MsPerUtcDay;
  const std::int64_t first = day + entry.AtMinute * MsPerMinute + StartDelayMs(entry.Kind);
  // The rounding up skips a start already begun. For a QRSS entry at minute 8 of every 10 and t at
  // 00:20, (20 - 8) / 10 = 1.2 becomes k = 2, which is 00:28. Before the day's first start the
  // quotient is zero or negative, and the clamp gives k = 0.
  const std::int64_t k =
      std::max<std::int64_t>(0, CeilDiv(t - first, entry.EveryMinutes * MsPerMinute));
  // A k past the day's last start means that t lies after it, so the answer is the first start of
  // the next day, not a further step of the period.
  if (k < StartsPerDay(entry)) return StartOf(entries, n, day, k);
  return StartOf(entries, n, day + MsPerUtcDay, 0);
}

bool Earlier(const TTimetableStart& a, const TTimetableStart& b) {
  return a.Start != b.Start ? a.Start < b.Start : a.Entry < b.Entry;
}

// The time one transmission holds, from its minute's start, in ms of the day.
struct THeld {
  std::int64_t Begin = 0;
  std::int64_t End = 0;
  int Entry = 0;
};

// Lists the span each transmission holds, sorts the spans by their beginning and returns the first
// collision in time. A WSPR entry holds its whole slot from the minute, including the silence
// around its sound; a negative QRSS length counts as zero.
std::optional<std::string> OverlapRefusal(const TTimetable& entries, std::int64_t qrssSoundMs) {
  std::vector<THeld> held;
  for (int n = 1; n <= MaxTimetableEntries; ++n) {
    const auto& entry = entries[n];
    if (!entry) continue;
    const std::int64_t length = entry->Kind == TTransmissionKind::Wspr
                                    ? WsprSlotMs
                                    : std::max<std::int64_t>(qrssSoundMs, 0);
    // Today's transmissions and the first of tomorrow's, which today's last may run into.
    const std::int64_t count = StartsPerDay(*entry);
    for (std::int64_t k = 0; k <= count; ++k) {
      const std::int64_t begin = k < count
                                     ? (entry->AtMinute + k * entry->EveryMinutes) * MsPerMinute
                                     : MsPerUtcDay + entry->AtMinute * MsPerMinute;
      held.push_back({begin, begin + length, n});
    }
  }
  std::sort(held.begin(), held.end(), [](const THeld& a, const THeld& b) {
    return a.Begin != b.Begin ? a.Begin < b.Begin : a.Entry < b.Entry;
  });
  // The transmission that holds the time longest so far, against each that begins after it.
  const THeld* longest = nullptr;
  for (const THeld& h : held) {
    // The strict comparison lets one transmission begin exactly when another ends. A WSPR entry at
    // 00:08 holds 480000 to 600000 ms: a start at 00:09 (540000) is refused, one at 00:10 is not.
    if (longest && h.Begin < longest->End) {
      const std::string at = MinuteText(h.Begin / MsPerMinute) + " UTC";
      if (longest->Entry == h.Entry)
        return "Timetable entry " + std::to_string(h.Entry) +
               " overlaps its own next transmission at " + at + " !";
      // The lower number is named first, whichever of the two begins earlier.
      const int first = std::min(longest->Entry, h.Entry);
      const int second = std::max(longest->Entry, h.Entry);
      return "Timetable entries " + std::to_string(first) + " and " + std::to_string(second) +
             " overlap at " + at + " !";
    }
    // Keeps a pointer into held, which must not grow during this loop.
    if (!longest || h.End > longest->End) longest = &h;
  }
  return std::nullopt;
}

}  // namespace

bool HasTimetable(const TTimetable& entries) {
  for (int n = 1; n <= MaxTimetableEntries; ++n)
    if (entries[n]) return true;
  return false;
}

bool HasTimetable(const TBeaconState& state) {
  return HasTimetable(state.Timetable) || !state.TimetableUnread.empty();
}

std::optional<std::string> TimetableRefusal(const TTimetable& entries, std::int64_t qrssSoundMs,
                                            TPttKind keying) {
  for (int n = 1; n <= MaxTimetableEntries; ++n) {
    const auto& entry = entries[n];
    if (!entry) continue;
    const std::string number = std::to_string(n);
    // Every start of the day falls on an even minute only when the first does and the period
    // is even, or when the period leaves room for one start alone.
    if (entry->Kind == TTransmissionKind::Wspr &&
        (entry->AtMinute % 2 != 0 ||
         (entry->EveryMinutes % 2 != 0 && entry->AtMinute + entry->EveryMinutes < MinutesPerDay)))
      return "WSPR of timetable entry " + number + " must start at even minutes !";
    if (entry->DialHz && keying != TPttKind::Rig && keying != TPttKind::Rigctld)
      return "Dial frequency of timetable entry " + number +
             " needs CAT keying (rig: or rigctld:) !";
  }
  return OverlapRefusal(entries, qrssSoundMs);
}

TTimetableStart NextTimetableStart(const TTimetable& entries, TUtcMs t) {
  std::optional<TTimetableStart> next;
  for (int n = 1; n <= MaxTimetableEntries; ++n) {
    if (!entries[n]) continue;
    const TTimetableStart start = FirstStartOf(entries, n, t);
    // Entries are tried in rising number and replaced only by an earlier start, so a tie stays
    // with the lower number.
    if (!next || Earlier(start, *next)) next = start;
  }
  assert(next && "a timetable without entries has no start");
  return *next;
}

TTimetableStart NextEntryStart(const TTimetable& entries, int n, TUtcMs t) {
  assert(entries[n]);
  return FirstStartOf(entries, n, t);
}

std::vector<TTimetableStart> TimetableStartsBetween(const TTimetable& entries, TUtcMs from,
                                                    TUtcMs to) {
  std::vector<TTimetableStart> starts;
  for (int n = 1; n <= MaxTimetableEntries; ++n) {
    if (!entries[n]) continue;
    // Adding 1 ms to the start just found moves the search past it; without that the same start
    // would come back for ever. The span is half open: a start equal to `to` is left out.
    for (TTimetableStart start = FirstStartOf(entries, n, from); start.Start < to;
         start = FirstStartOf(entries, n, start.Start + 1))
      starts.push_back(start);
  }
  // The starts were gathered entry by entry, so they need sorting into time order.
  std::sort(starts.begin(), starts.end(), Earlier);
  return starts;
}

std::int64_t TransmissionSoundMs(TTransmissionKind kind, std::int64_t qrssSoundMs) {
  return kind == TTransmissionKind::Wspr ? WsprSoundMs : qrssSoundMs;
}

std::string TimetableStartText(const TTimetableStart& start) {
  const std::int64_t s = FloorDiv(start.Start, MsPerSecond);
  // The second remainder step brings moments before 1970 into the day: s = -1 becomes 86399, shown
  // as 23:59:59.
  const std::int64_t ofDay = ((s % 86400) + 86400) % 86400;
  char text[40];
  std::snprintf(text, sizeof text, "%s at %02d:%02d:%02d",
                std::string(TransmissionKindName(start.Kind)).c_str(),
                static_cast<int>(ofDay / 3600), static_cast<int>(ofDay / 60 % 60),
                static_cast<int>(ofDay % 60));
  return text;
}

std::size_t WsprMessageIndex(const TTimetableStart& start, std::size_t messageCount) {
  // Number 145 with two messages gives index 1. The 0 for no messages only avoids dividing by zero
  // and is no valid index, so TimetableSendsText tests for an empty list first.
  return messageCount == 0 ? 0 : static_cast<std::size_t>(start.WsprNumber) % messageCount;
}

std::string TimetableSendsText(const TTimetableStart& start,
                               const std::vector<std::string>& wsprTexts) {
  std::string text(TransmissionKindName(start.Kind));
  if (start.Kind == TTransmissionKind::Wspr && !wsprTexts.empty())
    text += " \"" + wsprTexts[WsprMessageIndex(start, wsprTexts.size())] + "\"";
  if (start.DialHz) text += " on " + DialMhzText(*start.DialHz) + " MHz";
  return text;
}

}  // namespace varnel
