#include "schedule/TimetableOutput.h"

#include <thread>

#include "keying/DialChange.h"
#include "keying/DialFrequency.h"

namespace varnel {

namespace {

constexpr auto DialPoll = std::chrono::milliseconds(10);

}  // namespace

TTimetableOutput::TTimetableOutput(const TTimetableRule& rule, ICycleOutput& output,
                                   ITransmissionSound& sound, IRigDialFactory& dials,
                                   TPttMethod keying, std::function<bool()> stopRequested,
                                   std::chrono::milliseconds dialLimit)
    : Rule(rule),
      Output(output),
      Sound(sound),
      Dials(dials),
      Keying(std::move(keying)),
      StopRequested(std::move(stopRequested)),
      Limit(dialLimit) {
  for (int n = 1; n <= MaxTimetableEntries; ++n)
    if (Rule.Entries()[n] && Rule.Entries()[n]->DialHz) Dialled = true;
}

std::int64_t TTimetableOutput::LeadMs() const {
  return Output.LeadMs() + (Dialled ? Limit.count() : 0);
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
  if (transmission.DialHz && !Tune(*transmission.DialHz, problem)) return false;
  if (!Sound.Choose(transmission, problem)) return false;
  return Output.StartAt(start, startErrorMs, problem);
}

}  // namespace varnel
