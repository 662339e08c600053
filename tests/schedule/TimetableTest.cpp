/*
 * Checks timetable arithmetic on plain values, with no clock or rig: settings lines become
 * numbered entries, and those are asked for their next start, for the starts in a span, or for the
 * reason they cannot be sent. Periods are counted from 00:00 UTC and begin afresh with the day,
 * and a WSPR transmission starts one second after its minute. Many cases sit on a boundary, a
 * millisecond or a minute to either side, so a changed comparison shows as a failing named case.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

#include "schedule/Timetable.h"

namespace varnel {
namespace {

// 2024-05-01 00:00:00 UTC.
constexpr TUtcMs Day = 1714521600000;

constexpr TUtcMs T(int h, int m, int s, int ms = 0, int days = 0) {
  return Day + days * MsPerUtcDay + ((h * 60LL + m) * 60 + s) * 1000 + ms;
}
constexpr std::int64_t Min(int minutes) { return minutes * MsPerMinute; }

// Entries numbered from 1 in the order given, read as the settings lines hold them.
TTimetable Table(std::initializer_list<const char*> lines) {
  TTimetable entries;
  int n = 0;
  for (const char* line : lines) {
    std::string error;
    entries[++n] = ParseTimetableEntry(line, error);
    // EXPECT rather than ASSERT, since ASSERT works only in functions that return void. A line
    // that does not parse is reported here with its error, and the entry stays empty.
    EXPECT_TRUE(entries[n].has_value()) << line << ": " << error;
  }
  return entries;
}

TEST(Timetable, NextStartOfEachEntryOnTheUtcDay) {
  struct Case {
    const char* name;
    TTimetable entries;
    TUtcMs after;
    int entry;
    TUtcMs start;
    // Compared for WSPR alone, so the QRSS cases leave it out.
    std::int64_t wsprNumber = 0;
  };
  const TTimetable beacon30m = Table({"QRSS 10 0 10.138700", "WSPR 10 8 10.138700"});
  // An entry counts its own transmissions from 1970-01-01: the test's day is day d.
  const std::int64_t d = Day / MsPerUtcDay;
  // The time asked from counts itself: at 12:08:01.000 the start is that very moment, a
  // millisecond later it is the QRSS of 12:10. A WSPR number is the transmissions of the days
  // before plus those earlier today: every 10 minutes gives 144 a day, and 12:08 has 12 * 6 = 72
  // before it, from 00:08 to 11:58. The day's last, 23:58, is d * 144 + 143 and the next day's
  // first d * 144 + 144, so the count runs on over midnight.
  const Case cases[] = {
      {"QRSS on its minute", beacon30m, T(12, 0, 0), 1, T(12, 0, 0)},
      {"WSPR 1 s after its minute", beacon30m, T(12, 0, 0, 1), 2, T(12, 8, 1), d * 144 + 12 * 6},
      {"at the start itself", beacon30m, T(12, 8, 1), 2, T(12, 8, 1), d * 144 + 12 * 6},
      {"just after: the next period", beacon30m, T(12, 8, 1, 1), 1, T(12, 10, 0)},
      {"the day's last WSPR", beacon30m, T(23, 50, 0, 1), 2, T(23, 58, 1), d * 144 + 143},
      {"over midnight: QRSS first", beacon30m, T(23, 58, 1, 1), 1, T(0, 0, 0, 0, 1)},
      {"the next day's first WSPR counts on", beacon30m, T(0, 0, 0, 1, 1), 2, T(0, 8, 1, 0, 1),
       d * 144 + 144},
      // A period that does not divide the day starts afresh at 00:00: 23:55, then 00:00.
      {"every 7 from 00:00", Table({"QRSS 7 0"}), T(23, 55, 0, 1), 1, T(0, 0, 0, 0, 1)},
      {"every 7 at 6: 23:54 is the last", Table({"QRSS 7 6"}), T(23, 48, 0, 1), 1, T(23, 54, 0)},
      {"every 7 at 6: then 00:06", Table({"QRSS 7 6"}), T(23, 54, 0, 1), 1, T(0, 6, 0, 0, 1)},
      {"once a day, the last minute", Table({"QRSS 1440 1439"}), T(0, 0, 0), 1, T(23, 59, 0)},
      {"once a day, passed", Table({"QRSS 1440 1439"}), T(23, 59, 0, 1), 1, T(23, 59, 0, 0, 1)},
      {"every minute", Table({"QRSS 1 0"}), T(7, 7, 7), 1, T(7, 8, 0)},
      // Each entry counts its own transmissions, so a pair takes turns in each of them.
      {"an entry's own count", Table({"WSPR 10 2", "WSPR 10 6"}), T(0, 10, 0), 1, T(0, 12, 1),
       d * 144 + 1},
      {"another entry's own count", Table({"WSPR 10 2", "WSPR 10 6"}), T(0, 12, 2), 2, T(0, 16, 1),
       d * 144 + 1},
      {"once a day: today's", Table({"WSPR 1440 480"}), T(7, 0, 0), 1, T(8, 0, 1), d},
      {"once a day: tomorrow's is the next", Table({"WSPR 1440 480"}), T(9, 0, 0), 1,
       T(8, 0, 1, 0, 1), d + 1},
      {"an entry left out is no entry",
       [] {
         // Entries 1 to 4 stay empty, and the start found must still carry the number 5, not its
         // place among the filled entries.
         TTimetable entries;
         entries[5] = TTimetableEntry{TTransmissionKind::Qrss, 60, 30, {}};
         return entries;
       }(),
       T(1, 0, 0), 5, T(1, 30, 0)},
      {"together: the lower number first", Table({"QRSS 10 0", "QRSS 5 0"}), T(0, 9, 0), 1,
       T(0, 10, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TTimetableStart start = NextTimetableStart(c.entries, c.after);
    EXPECT_EQ(start.Entry, c.entry);
    EXPECT_EQ(start.Start, c.start);
    EXPECT_EQ(start.Kind, c.entries[c.entry]->Kind);
    EXPECT_EQ(start.DialHz, c.entries[c.entry]->DialHz);
    // Minute holds the whole minute as a time in milliseconds; a WSPR start lies 1000 ms after it.
    EXPECT_EQ(start.Minute, start.Start - (start.Kind == TTransmissionKind::Wspr ? 1000 : 0));
    if (start.Kind == TTransmissionKind::Wspr) {
      EXPECT_EQ(start.WsprNumber, c.wsprNumber);
    }
  }
}

TEST(Timetable, StartsBetweenFollowEachOtherAsNextStartFindsThem) {
  const TTimetable entries = Table({"QRSS 10 0", "WSPR 10 2", "QRSS 30 7"});
  const auto starts = TimetableStartsBetween(entries, T(23, 0, 0), T(1, 0, 0, 0, 1));
  ASSERT_FALSE(starts.empty());
  TUtcMs t = T(23, 0, 0);
  for (const TTimetableStart& start : starts) {
    EXPECT_EQ(start, NextTimetableStart(entries, t));
    // One millisecond further, since NextTimetableStart would return the same start again for its
    // own time.
    t = start.Start + 1;
  }
  // No start before 01:00 may remain after the last one listed, or the list broke off early.
  EXPECT_GE(NextTimetableStart(entries, t).Start, T(1, 0, 0, 0, 1));
  EXPECT_EQ(TimetableStartText(starts.front()), "QRSS at 23:00:00");
  EXPECT_EQ(TimetableStartText(starts[1]), "WSPR at 23:02:01");
}

TEST(Timetable, Refusals) {
  struct Case {
    const char* name;
    TTimetable entries;
    std::int64_t qrssSoundMs;
    TPttKind keying;
    std::optional<std::string> refusal;
  };
  const auto rigctld = TPttKind::Rigctld;
  // An end exactly on the next minute is allowed: 8 minutes from 00:00 reach the WSPR of 00:08,
  // and one millisecond more overlaps it, although the WSPR sound begins only at 00:08:01. The
  // even-minute rule covers the later starts of the day as well as the first: WSPR 5 0 falls on
  // 00:05, and WSPR 1439 0 on 23:59. WSPR 1000 440 fits once, as its next minute, 1440, is past
  // the day. A WSPR from 23:58:01 ends at 23:59:51.592, before a QRSS at 00:01.
  const Case cases[] = {
      {"QRSS of 8 minutes, then WSPR", Table({"QRSS 10 0 10.138700", "WSPR 10 8 10.138700"}),
       Min(8), rigctld, std::nullopt},
      {"QRSS a millisecond into the WSPR's minute", Table({"QRSS 10 0", "WSPR 10 8"}), Min(8) + 1,
       TPttKind::None, "Timetable entries 1 and 2 overlap at 00:08 UTC !"},
      {"WSPR back to back", Table({"WSPR 2 0"}), 0, TPttKind::None, std::nullopt},
      {"WSPR 4 0 and 4 2", Table({"WSPR 4 0", "WSPR 4 2"}), 0, TPttKind::None, std::nullopt},
      {"WSPR at an odd minute", Table({"WSPR 10 7"}), 0, TPttKind::None,
       "WSPR of timetable entry 1 must start at even minutes !"},
      {"WSPR every 5: the second start is odd", Table({"QRSS 60 30", "WSPR 5 0"}), Min(1),
       TPttKind::None, "WSPR of timetable entry 2 must start at even minutes !"},
      {"WSPR at 00:00 and 23:59", Table({"WSPR 1439 0"}), 0, TPttKind::None,
       "WSPR of timetable entry 1 must start at even minutes !"},
      {"WSPR once a day at 07:20", Table({"WSPR 1000 440"}), 0, TPttKind::None, std::nullopt},
      {"a dial on VOX", Table({"QRSS 10 0", "WSPR 10 8 14.095600"}), Min(5), TPttKind::None,
       "Dial frequency of timetable entry 2 needs CAT keying (rig: or rigctld:) !"},
      {"a dial on a serial line", Table({"QRSS 10 0 10.138700"}), Min(5), TPttKind::Serial,
       "Dial frequency of timetable entry 1 needs CAT keying (rig: or rigctld:) !"},
      {"a dial on CM108", Table({"QRSS 10 0 10.138700"}), Min(5), TPttKind::Cm108,
       "Dial frequency of timetable entry 1 needs CAT keying (rig: or rigctld:) !"},
      {"a dial on a rig's CAT", Table({"QRSS 10 0 10.138700"}), Min(5), TPttKind::Rig,
       std::nullopt},
      // 00:28 is the first minute both share: only a whole day finds it.
      {"every 7 meets every 10 at 00:28", Table({"WSPR 10 8", "QRSS 7 0"}), Min(1), TPttKind::None,
       "Timetable entries 1 and 2 overlap at 00:28 UTC !"},
      {"a QRSS longer than its period", Table({"QRSS 5 0"}), Min(6), TPttKind::None,
       "Timetable entry 1 overlaps its own next transmission at 00:05 UTC !"},
      {"23:55 runs into 00:00", Table({"QRSS 7 0"}), Min(6), TPttKind::None,
       "Timetable entry 1 overlaps its own next transmission at 00:00 UTC !"},
      {"23:55 ends at 00:00", Table({"QRSS 7 0"}), Min(5), TPttKind::None, std::nullopt},
      {"WSPR at 23:58 runs into a QRSS at 00:01", Table({"QRSS 1440 1", "WSPR 1440 1438"}), Min(1),
       TPttKind::None, std::nullopt},
      {"a QRSS at 23:59 into a WSPR at 00:00", Table({"QRSS 1440 1439", "WSPR 1440 0"}), Min(1) + 1,
       TPttKind::None, "Timetable entries 1 and 2 overlap at 00:00 UTC !"},
      {"the same minute", Table({"QRSS 60 0", "QRSS 30 0"}), Min(1), TPttKind::None,
       "Timetable entries 1 and 2 overlap at 00:00 UTC !"},
      // The entries are judged before their overlaps.
      {"odd WSPR before an overlap", Table({"QRSS 10 0", "QRSS 10 0", "WSPR 10 3"}), Min(1),
       TPttKind::None, "WSPR of timetable entry 3 must start at even minutes !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both sides are optional: nullopt means the timetable must be accepted, and a text must match
    // to the letter.
    EXPECT_EQ(TimetableRefusal(c.entries, c.qrssSoundMs, c.keying), c.refusal);
  }
  EXPECT_FALSE(HasTimetable(TTimetable{}));
  EXPECT_TRUE(HasTimetable(Table({"WSPR 2 0"})));
}

TEST(Timetable, APairTakesTurnsFromDayToDayOnAOnceADayEntry) {
  const TTimetable entries = Table({"WSPR 1440 480"});
  const TTimetableStart today = NextTimetableStart(entries, T(0, 0, 0));
  const TTimetableStart tomorrow = NextTimetableStart(entries, today.Start + 1);
  // Once a day, the entry's count goes up by one from day to day, so of two messages the other one
  // is chosen. With a single message the index can only be 0.
  EXPECT_NE(WsprMessageIndex(today, 2), WsprMessageIndex(tomorrow, 2));
  EXPECT_EQ(WsprMessageIndex(today, 1), 0u);
}

}  // namespace
}  // namespace varnel
