#include "schedule/KeyedCycleOutput.h"

#include <algorithm>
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

// How far ahead a stopped sound's end is believed: the card's buffer drains within it. An output
// that says later (its device hung) is not waited on beyond it.
constexpr auto DrainLimit = 1s;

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
      RequestStop(std::move(requestStop)) {
  Driver = std::make_unique<TPttDriver>(
      std::move(ptt), timing,
      [this](const std::string& warning) {
        std::lock_guard lock(WarningsMutex);
        Warnings.push_back(warning);
      },
      limit);
}

std::int64_t TKeyedCycleOutput::LeadMs() const {
  const TPttTiming& timing = Driver->Timing();
  return Output.LeadMs() + std::max(timing.Lead, std::chrono::milliseconds(DecideAhead)).count() +
         TPttController::KeyingAllowance.count();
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
    if (!refused) Driver->SoundFailed(std::chrono::system_clock::now());
    return false;
  }
  SoundEnded.reset();
  return true;
}

std::optional<TCycleKeying> TKeyedCycleOutput::WaitForKeying(TUtcMs start) {
  auto answer = std::make_shared<TAnswer>();
  Driver->CycleWanted(
      WallTime(start),
      [answer](const TCycleKeying& keying) {
        std::lock_guard lock(answer->Mutex);
        answer->Keying = keying;
        answer->Came.notify_all();
      },
      DecideAhead);
  std::unique_lock lock(answer->Mutex);
  // The rig answers within its time limit; a stop request does not wait for it.
  while (!answer->Came.wait_for(lock, 20ms, [&] { return answer->Keying.has_value(); })) {
    if (StopRequested()) {
      lock.unlock();
      Driver->RunEnds(std::chrono::system_clock::now());
      return std::nullopt;
    }
  }
  return answer->Keying;
}

void TKeyedCycleOutput::Stop() { Output.Stop(); }

void TKeyedCycleOutput::RunBegins(TUtcMs /*firstStart*/) { Driver->Prepare(); }

void TKeyedCycleOutput::CycleEnds(std::int64_t /*cycle*/, TUtcMs end) {
  SoundEnded = end;
  // A sound cut short unkeys the tail after it even for a whole run; the next cycle keys anew.
  if (Output.Cut())
    Driver->SoundFailed(WallTime(end));
  else
    Driver->SoundEnds(WallTime(end));
  SayWarnings();
}

TWallTime TKeyedCycleOutput::SoundStopped(TWallTime now) const {
  // The tail counts from where the sound stopped: where the output says its last sample leaves
  // the card (a sound stopped just now still drains the card's buffer), or else now or the end
  // of the last cycle's sound.
  TWallTime stopped = SoundEnded && WallTime(*SoundEnded) < now ? WallTime(*SoundEnded) : now;
  if (const auto end = Output.SoundEnd()) stopped = std::min(WallTime(*end), now + DrainLimit);
  return stopped;
}

void TKeyedCycleOutput::RunPauses() {
  Driver->SoundFailed(SoundStopped(std::chrono::system_clock::now()));
  SayWarnings();
}

void TKeyedCycleOutput::RunEnds(TRunEnd /*why*/) {
  const TWallTime now = std::chrono::system_clock::now();
  Driver->RunEnds(SoundStopped(now));
  // The tail, and a moment for a rig that is slow to answer.
  Unkeyed =
      Driver->WaitUntilSettled(now + Driver->Timing().Tail + TPttDriver::UnkeyAnswerAllowance);
  if (!Unkeyed) {
    Warn("the transmitter may still be keyed: " + Driver->Name() + " did not answer the unkeying");
  } else if (Driver->Keyed()) {
    // Settled on an unkeying that failed: the transmitter is as the last keying left it.
    Unkeyed = false;
    SayWarnings();
    Warn("the transmitter may still be keyed: " + Driver->Name() + " did not confirm the unkeying");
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
