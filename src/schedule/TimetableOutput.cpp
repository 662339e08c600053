#include "schedule/TimetableOutput.h"

#include <algorithm>
#include <thread>

#include "keying/DialChange.h"
#include "keying/DialFrequency.h"

namespace varnel {

namespace {

constexpr auto DialPoll = std::chrono::milliseconds(10);

}  // namespace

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
      Limit(dialLimit) {
  for (int n = 1; n <= MaxTimetableEntries; ++n)
    if (Rule.Entries()[n] && Rule.Entries()[n]->DialHz) Dialled = true;
}

std::int64_t TTimetableOutput::LeadMs() const {
  return Output.LeadMs() + (Dialled ? Limit.count() : 0);
}

bool TTimetableOutput::WaitForQuiet(std::string& problem) {
  const auto end = Output.SoundEnd();
  if (!end) return true;
  const TUtcMs quiet = *end + Tail.count();
  for (;;) {
    const TUtcMs now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    if (now >= quiet) return true;
    if (StopRequested()) {
      problem = "stopped before the transmission";
      return false;
    }
    std::this_thread::sleep_for(std::min(DialPoll, std::chrono::milliseconds(quiet - now)));
  }
}

bool TTimetableOutput::Tune(std::int64_t hz, std::string& problem) {
  std::unique_ptr<IRigDial> dial = Dials.MakeDial(Keying);
  if (!dial) {
    problem = "the dial of " + DialMhzText(hz) + " MHz needs CAT keying (rig: or rigctld:)";
    return false;
  }
  TDialChange change(std::move(dial), hz, Limit);
  for (;;) {
    if (const auto result = change.Result(std::chrono::system_clock::now())) {
      if (!result->Ok)
        problem = "the dial was not set to " + DialMhzText(hz) + " MHz: " + result->Text;
      return result->Ok;
    }
    if (StopRequested()) {
      problem = "stopped while the dial was being set";
      return false;
    }
    std::this_thread::sleep_for(DialPoll);
  }
}

bool TTimetableOutput::StartAt(TUtcMs start, double& startErrorMs, std::string& problem) {
  const TTimetableStart transmission = Rule.At(start);
  // The dial moves and the player takes the next file only once nothing sounds or is keyed.
  if (!WaitForQuiet(problem)) return false;
  if (transmission.DialHz && !Tune(*transmission.DialHz, problem)) return false;
  if (!Sound.Choose(transmission, problem)) return false;
  return Output.StartAt(start, startErrorMs, problem);
}

}  // namespace varnel
