// The unattended beacon's output keyed around its sound, on a fake rig in real time (short
// leads and tails, margins for a busy machine).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "schedule/KeyedCycleOutput.h"
#include "support/FakePtt.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;
using WallClock = std::chrono::system_clock;

TUtcMs NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(WallClock::now().time_since_epoch())
      .count();
}

// Notes each start, with whether the rig was keyed then.
struct TFakeOutput : ICycleOutput {
  explicit TFakeOutput(std::shared_ptr<TFakeRig> rig) : Rig(std::move(rig)) {}
  std::shared_ptr<TFakeRig> Rig;
  std::vector<bool> KeyedAtStart;
  bool Works = true;
  int Stops = 0;
  std::int64_t LeadMs() const override { return 100; }
  bool StartAt(TUtcMs, double& errorMs, std::string& problem) override {
    KeyedAtStart.push_back(Rig->IsKeyed());
    errorMs = 0;
    if (!Works) problem = "Sound device default: does not answer";
    return Works;
  }
  // As the ALSA output: the cycle is with the card at once, its sound held until the gate
  // answers.
  bool StartHeldAt(TUtcMs start, const TSoundGate& gate, double& errorMs,
                   std::string& problem) override {
    if (!Holds) return ICycleOutput::StartHeldAt(start, gate, errorMs, problem);
    KeyedAtHandOver.push_back(Rig->IsKeyed());
    const auto from = gate(problem);
    if (!from) {
      ++Withdrawn;
      return false;
    }
    Released.push_back({NowMs(), *from, Rig->IsKeyed()});
    errorMs = 0;
    return true;
  }
  void Stop() override { ++Stops; }
  bool Holds = false;
  std::vector<bool> KeyedAtHandOver;
  struct TRelease {
    TUtcMs When = 0;  // when the gate answered
    TUtcMs From = 0;  // from when it let the sound go
    bool Keyed = false;
  };
  std::vector<TRelease> Released;
  int Withdrawn = 0;
  std::optional<TUtcMs> End;  // what SoundEnd says
  std::optional<TUtcMs> SoundEnd() const override { return End; }
};

class KeyedCycleOutputTest : public ::testing::Test {
 protected:
  std::shared_ptr<TFakeRig> Rig = std::make_shared<TFakeRig>();
  TFakeOutput Output{Rig};
  std::vector<std::string> Warnings;
  std::atomic<bool> Stop{false};
  int StopsAsked = 0;
  std::unique_ptr<TKeyedCycleOutput> Make(TPttTiming timing) {
    return std::make_unique<TKeyedCycleOutput>(
        Output, std::make_unique<TFakePtt>(Rig), timing,
        [this](const std::string& w) { Warnings.push_back(w); }, [this] { return Stop.load(); },
        [this] { ++StopsAsked; }, 2s);
  }
};

TEST_F(KeyedCycleOutputTest, EachCycleIsHandedOverKeyedAndTheRunEndsUnkeyed) {
  auto keyed = Make({50ms, 100ms, true});
  // The output's own lead, and the keying's answer 250 ms before the first sample (more than
  // its lead of 50 ms) with the time the rig is allowed to take.
  EXPECT_EQ(keyed->LeadMs(), 100 + 250 + TPttController::KeyingAllowance.count());
  std::string problem;
  double error = 0;
  ASSERT_TRUE(keyed->StartAt(NowMs() + keyed->LeadMs(), error, problem)) << problem;
  EXPECT_EQ(Output.KeyedAtStart, std::vector<bool>{true});

  // Per cycle: unkeyed the tail after the sound's end, keyed again for the next cycle.
  keyed->CycleEnds(1, NowMs());
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(Rig->IsKeyed());
  ASSERT_TRUE(keyed->StartAt(NowMs() + keyed->LeadMs(), error, problem)) << problem;
  EXPECT_EQ(Output.KeyedAtStart, (std::vector<bool>{true, true}));

  // The sound stopped still drains the card's buffer: the tail counts from where it ends.
  Output.End = NowMs() + 200;
  keyed->RunEnds(TRunEnd::Stopped);
  EXPECT_FALSE(Rig->IsKeyed()) << "the run's end waits for the tail and the unkeying";
  EXPECT_GE(NowMs(), *Output.End + 100);
  EXPECT_TRUE(Warnings.empty());
  EXPECT_FALSE(keyed->FirstKeyingFailed());
}

TEST_F(KeyedCycleOutputTest, AFailedKeyingSendsNothingAndTheFirstEndsTheRun) {
  auto keyed = Make({20ms, 20ms, false});
  Rig->FailOpens(1);
  std::string problem;
  double error = 0;
  EXPECT_FALSE(keyed->StartAt(NowMs() + keyed->LeadMs(), error, problem));
  EXPECT_EQ(problem, "transmitter keying: fake rig: cannot open");
  EXPECT_TRUE(Output.KeyedAtStart.empty());
  EXPECT_TRUE(keyed->FirstKeyingFailed());
  EXPECT_EQ(keyed->FirstKeyingFailure(), "fake rig: cannot open");
  EXPECT_EQ(StopsAsked, 1);

  // Had the run gone on: a later cycle's failure is only that cycle's.
  ASSERT_TRUE(keyed->StartAt(NowMs() + keyed->LeadMs(), error, problem)) << problem;
  Output.Works = false;  // the sound card is gone: unkeyed the tail after
  EXPECT_FALSE(keyed->StartAt(NowMs() + keyed->LeadMs(), error, problem));
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(Rig->IsKeyed());
  EXPECT_EQ(StopsAsked, 1);
}

TEST_F(KeyedCycleOutputTest, ARigThatCannotBeOpenedIsSaidOnceByTheRunsFailure) {
  // The unkeying that follows the failed keying meets the same fault: not a second warning.
  auto keyed = Make({20ms, 20ms, false});
  Rig->FailOpens(100);
  std::string problem;
  double error = 0;
  EXPECT_FALSE(keyed->StartAt(NowMs() + keyed->LeadMs(), error, problem));
  EXPECT_EQ(keyed->FirstKeyingFailure(), "fake rig: cannot open");
  keyed->RunEnds(TRunEnd::Stopped);
  EXPECT_EQ(Warnings, std::vector<std::string>{});
  EXPECT_FALSE(Rig->IsKeyed());
}

TEST_F(KeyedCycleOutputTest, AHeldCycleIsWithTheCardBeforeTheKeyAndSoundsOnlyItsLeadAfterIt) {
  Output.Holds = true;
  auto keyed = Make({100ms, 50ms, true});
  std::string problem;
  double error = 0;
  const TUtcMs start = NowMs() + keyed->LeadMs();
  ASSERT_TRUE(keyed->StartAt(start, error, problem)) << problem;
  ASSERT_EQ(Output.Released.size(), 1u);
  const auto& release = Output.Released[0];
  EXPECT_EQ(Output.KeyedAtHandOver, std::vector<bool>{false}) << "handed over before the key";
  EXPECT_TRUE(release.Keyed);
  // Keyed ahead of its lead, the sound may go on its moment, and not before the lead has passed.
  EXPECT_LE(release.From, start);
  EXPECT_GE(release.From, release.When + 100 - 1);
  EXPECT_TRUE(Output.KeyedAtStart.empty()) << "nothing played but the held cycle";

  // A keying that does not answer in time drops the held cycle unheard.
  keyed->CycleEnds(1, NowMs());
  std::this_thread::sleep_for(200ms);
  ASSERT_FALSE(Rig->IsKeyed());
  Rig->Hold(true);
  EXPECT_FALSE(keyed->StartAt(NowMs() + keyed->LeadMs(), error, problem));
  Rig->Hold(false);
  EXPECT_EQ(problem,
            "transmitter keying: fake rig did not confirm the keying before the cycle's start");
  EXPECT_EQ(Output.Withdrawn, 1);
  EXPECT_EQ(Output.Released.size(), 1u);
  keyed->RunEnds(TRunEnd::Stopped);
  EXPECT_FALSE(Rig->IsKeyed());
}

TEST_F(KeyedCycleOutputTest, AStopRequestEndsTheWaitForARigThatHangs) {
  auto keyed = Make({20ms, 20ms, false});
  Rig->Hold(true);
  std::thread stopper([this] {
    std::this_thread::sleep_for(200ms);
    Stop = true;
  });
  const auto asked = WallClock::now();
  std::string problem;
  double error = 0;
  EXPECT_FALSE(keyed->StartAt(NowMs() + keyed->LeadMs(), error, problem));
  EXPECT_LT(WallClock::now() - asked, 1s);
  stopper.join();
  EXPECT_TRUE(Output.KeyedAtStart.empty());
  Rig->Hold(false);
}

}  // namespace
}  // namespace varnel
