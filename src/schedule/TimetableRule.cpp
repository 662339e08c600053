/*
 * Answers a run's questions about start, length and description by looking the transmission up
 * again from its moment, with its own copy of the entries and no state that changes between calls.
 */
#include "schedule/TimetableRule.h"

#include <cassert>

namespace varnel {

TTimetableRule::TTimetableRule(const TTimetable& entries, std::int64_t qrssSoundMs,
                               std::vector<std::string> wsprTexts)
    : Table(entries), QrssSoundMs(qrssSoundMs), WsprTexts(std::move(wsprTexts)) {
  assert(HasTimetable(Table));
}

TUtcMs TTimetableRule::StartAtOrAfter(TUtcMs t) const { return NextTimetableStart(Table, t).Start; }

std::int64_t TTimetableRule::SoundMs(TUtcMs start) const {
  // The kind decides the length, so the moment is first resolved to its entry.
  return TransmissionSoundMs(At(start).Kind, QrssSoundMs);
}

std::string TTimetableRule::Describe(TUtcMs start) const {
  const TTimetableStart transmission = At(start);
  return "entry " + std::to_string(transmission.Entry) + ", " +
         TimetableSendsText(transmission, WsprTexts);
}

}  // namespace varnel
