#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "keying/PttDriver.h"
#include "schedule/BeaconRun.h"
#include "schedule/KeyedCycle.h"

namespace varnel {

// The unattended beacon's sound with the transmitter keyed around it: each cycle is handed to
// the output at once with its sound held back (StartHeldAt), and let go only once the
// transmitter is keyed (the lead before the cycle's first sample, or as soon as the rig
// allowed, leaving out what came before), so the output's time to place the first sample and
// the keying's lead run side by side. The transmitter stays keyed for the run or with the
// per-cycle choice until the tail after the cycle's sound, and is unkeyed the tail after the
// sound stops on every way out, or after a sound cut short. A cycle whose keying failed sends
// nothing; the run's first failing asks the run to stop (`requestStop`), and FirstKeyingFailed
// says so afterwards. An unkeying at the end that is not confirmed shows in UnkeyConfirmed. The
// keying's rules are TKeyedCycle's; this is the beacon's way of waiting for them, blocking on
// the run's thread.
class TKeyedCycleOutput final : public ICycleOutput, public IRunHooks {
 public:
  // Keys through `ptt` by `timing`. `warn` says a failure on the run's thread; `stopRequested`
  // is looked at while a cycle waits for the transmitter.
  TKeyedCycleOutput(ICycleOutput& output, std::unique_ptr<IPtt> ptt, TPttTiming timing,
                    std::function<void(const std::string&)> warn,
                    std::function<bool()> stopRequested, std::function<void()> requestStop,
                    std::chrono::milliseconds limit = TPttLine::DefaultLimit);

  // Early enough for the keying's lead, the rig's answer and the output's own lead.
  std::int64_t LeadMs() const override;
  bool StartAt(TUtcMs start, double& startErrorMs, std::string& problem) override;
  void Stop() override;
  std::optional<TUtcMs> SoundEnd() const override { return Output.SoundEnd(); }
  std::optional<TCycleCut> Cut() const override { return Output.Cut(); }

  void RunBegins(TUtcMs firstStart) override;
  void CycleEnds(std::int64_t cycle, TUtcMs end) override;
  // The transmitter is unkeyed the tail after the sound stopped; the next cycle keys it anew.
  void RunPauses() override;
  void RunEnds(TRunEnd why) override;

  // As the rig last confirmed it, from any thread.
  bool Keyed() const { return Keying.Keyed(); }

  // The run's end unkeyed the transmitter and the rig confirmed it (true before any run).
  bool UnkeyConfirmed() const { return Unkeyed; }

  // The run's first keying failed, with the rig's reason.
  bool FirstKeyingFailed() const { return !FirstFailure.empty(); }
  const std::string& FirstKeyingFailure() const { return FirstFailure; }

 private:
  // Keys the transmitter for the cycle at `start` and waits for the rig's answer; nothing when
  // a stop request came first (the keying is ended then).
  std::optional<TCycleKeying> WaitForKeying(TUtcMs start);
  // Says the driver's warnings gathered since the last time, on the calling thread, but for
  // one that repeats the run's first failure word for word.
  void SayWarnings();
  // Where the output says its sound leaves the card, and where the last cycle's sound ended:
  // what the keying needs to tell where the sound stopped.
  std::optional<TWallTime> OutputEnd() const;
  std::optional<TWallTime> CycleEnd() const;

  ICycleOutput& Output;
  std::function<void(const std::string&)> Warn;
  std::function<bool()> StopRequested;
  std::function<void()> RequestStop;
  std::string FirstFailure;
  bool Unkeyed = true;
  std::optional<TUtcMs> SoundEnded;  // the last cycle's sound is over, since then
  std::mutex WarningsMutex;
  std::vector<std::string> Warnings;  // from the driver's thread
  TKeyedCycle Keying;                 // last: its driver calls into the above until it is gone
};

}  // namespace varnel
