/*
 * Puts the rig's dial and the choice of sound in front of another output's start. StartAt finds
 * the transmission from its moment through the rule, waits in Dial until the dial is ready, has
 * the sound chosen and only then hands over to the output below. A failure at any step returns
 * false with the problem, and the later steps are not run.
 */
#include "schedule/TimetableOutput.h"

#include <thread>

namespace varnel {

TTimetableOutput::TTimetableOutput(const TTimetableRule& rule, ICycleOutput& output,
                                   ITransmissionSound& sound, IRigDialFactory& dials,
                                   TPttMethod keying, std::chrono::milliseconds tail,
                                   std::function<bool()> stopRequested,
                                   std::chrono::milliseconds dialLimit)
    : Rule(rule),
      Output(output),
      Sound(sound),
      Dials(dials),
      Keying(std::move(keying)),
      Tail(tail),
      StopRequested(std::move(stopRequested)),
      Limit(dialLimit) {}

std::int64_t TTimetableOutput::LeadMs() const {
  return Output.LeadMs() + TTransmissionDial::LeadMs(Rule, Limit);
}

bool TTimetableOutput::Dial(const TTimetableStart& transmission, std::string& problem) {
  using TState = TTransmissionDial::TState;
  // Made anew for each transmission, so a failed dial leaves no state behind for the next.
  TTransmissionDial dial(Dials, Keying, transmission.DialHz, Tail, Limit);
  for (;;) {
    const TUtcMs now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    switch (dial.Poll(now, Output.SoundEnd())) {
      case TState::Ready:
        return true;
      case TState::Failed:
        problem = dial.Problem();
        return false;
      case TState::Quieting:
      case TState::Tuning:
        break;
    }
    // Asked after the poll, so a dial that is already ready goes ahead; otherwise a stop is
    // noticed within about one PollEvery.
    if (StopRequested()) {
      problem = dial.State() == TState::Tuning ? "stopped while the dial was being set"
                                               : "stopped before the transmission";
      return false;
    }
    std::this_thread::sleep_for(TTransmissionDial::PollEvery);
  }
}

bool TTimetableOutput::StartAt(TUtcMs start, double& startErrorMs, std::string& problem) {
  // Only the moment is passed in, so it should be one the rule gave: for any other, At returns the
  // next transmission after it.
  const TTimetableStart transmission = Rule.At(start);
  if (!Dial(transmission, problem)) return false;
  if (!Sound.Choose(transmission, problem)) return false;
  return Output.StartAt(start, startErrorMs, problem);
}

}  // namespace varnel
