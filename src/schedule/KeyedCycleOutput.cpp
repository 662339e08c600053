#include "schedule/KeyedCycleOutput.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <optional>

namespace varnel {

namespace {

using namespace std::chrono_literals;

TWallTime WallTime(TUtcMs ms) { return TWallTime(std::chrono::milliseconds(ms)); }

// How long before a cycle's first sample its keying has to have answered: the player hands the
// card its samples up to its buffer (0.2 s) before they leave, so a held sound let go later
// than this loses its first samples.
constexpr auto DecideAhead = 250ms;

// A cycle's keying as the driver tells it, waited for on the run's thread.
struct TAnswer {
  std::mutex Mutex;
  std::condition_variable Came;
  std::optional<TCycleKeying> Keying;
};

}  // namespace

TKeyedCycleOutput::TKeyedCycleOutput(ICycleOutput& output, std::unique_ptr<IPtt> ptt,
                                     TPttTiming timing,
                                     std::function<void(const std::string&)> warn,
                                     std::function<bool()> stopRequested,
                                     std::function<void()> requestStop,
                                     std::chrono::milliseconds limit)
    : Output(output),
      Warn(std::move(warn)),
      StopRequested(std::move(stopRequested)),
      RequestStop(std::move(requestStop)),
      Keying(std::make_unique<TPttDriver>(
          std::move(ptt), timing,
          [this](const std::string& warning) {
            std::lock_guard lock(WarningsMutex);
            Warnings.push_back(warning);
          },
          limit)) {}

std::int64_t TKeyedCycleOutput::LeadMs() const {
  return Keying.HandOver(std::chrono::milliseconds(Output.LeadMs()), DecideAhead).count();
}

bool TKeyedCycleOutput::StartAt(TUtcMs start, double& startErrorMs, std::string& problem) {
  SayWarnings();
  // The cycle goes to the card first, held on silence, and the transmitter is keyed while the
  // card runs: the keying's wait takes nothing from the time the card needs to place the first
  // sample, and nothing of the sound leaves before the key is confirmed.
  bool refused = false;  // the keying failed or was stopped: it has dealt with the cycle itself
  const auto keyed = [&](std::string& why) -> std::optional<TUtcMs> {
    const auto keying = WaitForKeying(start);
    refused = !keying || !keying->Ok;
    if (!keying) {
      why = "stopped while the transmitter was being keyed";
      return std::nullopt;
    }
    if (!keying->Ok) {
      why = "transmitter keying: " + keying->Problem;
      if (keying->RunFailed) {
        FirstFailure = keying->Problem;
        RequestStop();
      }
      return std::nullopt;
    }
    // Rounded up: not a sample before the lead has passed.
    return std::chrono::ceil<std::chrono::milliseconds>(keying->SoundMayStart.time_since_epoch())
        .count();
  };
  if (!Output.StartHeldAt(start, keyed, startErrorMs, problem)) {
    // A sound that failed unkeys the tail after now, and the next cycle keys anew.
    if (!refused) Keying.SoundFailed(std::chrono::system_clock::now());
    return false;
  }
  SoundEnded.reset();
  return true;
}

std::optional<TCycleKeying> TKeyedCycleOutput::WaitForKeying(TUtcMs start) {
  auto answer = std::make_shared<TAnswer>();
  Keying.Want(WallTime(start), DecideAhead, [answer](const TCycleKeying& keying) {
    std::lock_guard lock(answer->Mutex);
    answer->Keying = keying;
    answer->Came.notify_all();
  });
  std::unique_lock lock(answer->Mutex);
  // The rig answers within its time limit; a stop request does not wait for it.
  while (!answer->Came.wait_for(lock, 20ms, [&] { return answer->Keying.has_value(); })) {
    if (StopRequested()) {
      lock.unlock();
      Keying.RunEnds(std::chrono::system_clock::now(), std::nullopt);
      return std::nullopt;
    }
  }
  return answer->Keying;
}

void TKeyedCycleOutput::Stop() { Output.Stop(); }

void TKeyedCycleOutput::RunBegins(TUtcMs /*firstStart*/) { Keying.Prepare(); }

void TKeyedCycleOutput::CycleEnds(std::int64_t /*cycle*/, TUtcMs end) {
  SoundEnded = end;
  Keying.SoundEnds(WallTime(end), Output.Cut().has_value());
  SayWarnings();
}

std::optional<TWallTime> TKeyedCycleOutput::OutputEnd() const {
  const auto end = Output.SoundEnd();
  return end ? std::optional(WallTime(*end)) : std::nullopt;
}

std::optional<TWallTime> TKeyedCycleOutput::CycleEnd() const {
  return SoundEnded ? std::optional(WallTime(*SoundEnded)) : std::nullopt;
}

void TKeyedCycleOutput::RunPauses() {
  Keying.RunPauses(std::chrono::system_clock::now(), OutputEnd(), CycleEnd());
  SayWarnings();
}

void TKeyedCycleOutput::RunEnds(TRunEnd /*why*/) {
  const TWallTime now = std::chrono::system_clock::now();
  Keying.RunEnds(now, OutputEnd(), CycleEnd());
  // The tail, and a moment for a rig that is slow to answer.
  Unkeyed = Keying.WaitUntilSettled(now + Keying.Timing().Tail + TPttDriver::UnkeyAnswerAllowance);
  if (!Unkeyed) {
    Warn("the transmitter may still be keyed: " + Keying.Name() + " did not answer the unkeying");
  } else if (Keying.Keyed()) {
    // Settled on an unkeying that failed: the transmitter is as the last keying left it.
    Unkeyed = false;
    SayWarnings();
    Warn("the transmitter may still be keyed: " + Keying.Name() + " did not confirm the unkeying");
  }
  SayWarnings();
}

void TKeyedCycleOutput::SayWarnings() {
  std::vector<std::string> said;
  {
    std::lock_guard lock(WarningsMutex);
    said.swap(Warnings);
  }
  for (const std::string& warning : said) {
    // The unkeying after a first keying that failed meets the same fault (a rig that cannot be
    // opened): the run's failure says it already.
    if (warning == FirstFailure) continue;
    Warn("transmitter keying: " + warning);
  }
}

}  // namespace varnel
