/*
 * Takes one dial change from Quieting through Tuning to Ready or Failed, a step at each Poll. Poll
 * starts a TDialChange once the sound and its tail are over, then asks it for a result. Ready and
 * Failed are final, so another transmission needs another object.
 */
#include "schedule/TransmissionDial.h"

#include "keying/DialFrequency.h"

namespace varnel {

TTransmissionDial::TTransmissionDial(IRigDialFactory& dials, TPttMethod keying,
                                     std::optional<std::int64_t> hz, std::chrono::milliseconds tail,
                                     std::chrono::milliseconds limit)
    : Dials(dials), Keying(std::move(keying)), Hz(hz), Tail(tail), Limit(limit) {}

void TTransmissionDial::Fail(std::string problem) {
  Now = TState::Failed;
  Why = std::move(problem);
  Change.reset();  // a change still under way ends alone
}

TTransmissionDial::TState TTransmissionDial::Poll(TUtcMs now, std::optional<TUtcMs> soundEnd) {
  // For a sound ending at 10000 ms with a tail of 200 ms, a poll at 10199 stays here and one at
  // 10200 goes on.
  if (Now == TState::Quieting) {
    // The dial never moves under a sound or a keyed transmitter, and the player takes the next
    // file only once the last one is over.
    if (soundEnd && now < *soundEnd + Tail.count()) return Now;
    if (!Hz) return Now = TState::Ready;
    std::unique_ptr<IRigDial> dial = Dials.MakeDial(Keying);
    if (!dial) {
      Fail("the dial of " + DialMhzText(*Hz) + " MHz needs CAT keying (rig: or rigctld:)");
      return Now;
    }
    const auto begun = std::chrono::system_clock::time_point(std::chrono::milliseconds(now));
    Change = std::make_unique<TDialChange>(std::move(dial), *Hz, Limit, begun);
    Now = TState::Tuning;
  }
  // Tested separately, not as an else, so the poll that starts the change also asks for its
  // result.
  if (Now == TState::Tuning) {
    const auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(now));
    if (const auto result = Change->Result(at)) {
      if (!result->Ok) {
        Fail("the dial was not set to " + DialMhzText(*Hz) + " MHz: " + result->Text);
      } else {
        Now = TState::Ready;
        Change.reset();
      }
    }
  }
  return Now;
}

std::int64_t TTransmissionDial::LeadMs(const TTimetableRule& rule,
                                       std::chrono::milliseconds limit) {
  // A single entry with a dial gives the whole rule the lead.
  for (int n = 1; n <= MaxTimetableEntries; ++n)
    if (rule.Entries()[n] && rule.Entries()[n]->DialHz) return limit.count();
  return 0;
}

}  // namespace varnel
