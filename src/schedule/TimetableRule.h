#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "schedule/StartRule.h"
#include "schedule/Timetable.h"

namespace varnel {

// A timetable as a run's start rule: its transmissions, each on its own UTC moment, the QRSS
// ones as long as the cycle's wave file and the WSPR ones 110.6 s. The timetable must have an
// entry and pass TimetableRefusal.
class TTimetableRule final : public IStartRule {
 public:
  // `wsprTexts`: the station's WSPR messages, sent in turn (for the log).
  TTimetableRule(const TTimetable& entries, std::int64_t qrssSoundMs,
                 std::vector<std::string> wsprTexts);

  TUtcMs StartAtOrAfter(TUtcMs t) const override;
  std::int64_t SoundMs(TUtcMs start) const override;
  // "entry 2, WSPR \"K1ABC FN42 37\" on 10.138700 MHz".
  std::string Describe(TUtcMs start) const override;

  // The transmission whose first sample is at `start` (or the first after it).
  TTimetableStart At(TUtcMs start) const { return NextTimetableStart(Table, start); }
  const TTimetable& Entries() const { return Table; }

 private:
  TTimetable Table;
  std::int64_t QrssSoundMs;
  std::vector<std::string> WsprTexts;
};

}  // namespace varnel
