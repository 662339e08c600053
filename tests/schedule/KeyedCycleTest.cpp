// The keying rules the window's player and the beacon's output share: how early a keyed cycle is
// handed over, where a stopped sound is taken to end, and what a cut sound does to the key.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "schedule/KeyedCycle.h"
#include "support/FakePtt.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// The fake rig is shared: the test keeps its own pointer to read the key's state. Warnings are
// dropped.
TKeyedCycle Make(std::shared_ptr<TFakeRig> rig, TPttTiming timing) {
  return TKeyedCycle(std::make_unique<TPttDriver>(
      std::make_unique<TFakePtt>(std::move(rig)), timing, [](const std::string&) {}, 2s));
}

// The expected time is Own, plus the longer of DecideAhead and Lead, plus the allowance: 1000 +
// 250 with a 50 ms lead, 1000 + 2000 with a 2000 ms one.
TEST(KeyedCycleTest, AKeyedCycleIsHandedOverForTheLongerOfLeadAndDecisionAndTheRigsAnswer) {
  const milliseconds allowance = TPttController::KeyingAllowance;
  struct TCase {
    const char* Why;
    milliseconds Own, DecideAhead, Lead, Expected;
  } cases[] = {
      {"the player's decision comes before a short lead", 1000ms, 250ms, 50ms, 1250ms + allowance},
      {"a long lead comes before the player's decision", 1000ms, 250ms, 2000ms, 3000ms + allowance},
      {"a player that needs no time of its own", 0ms, 0ms, 200ms, 200ms + allowance},
  };
  auto rig = std::make_shared<TFakeRig>();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Why);
    const TKeyedCycle keyed = Make(rig, {c.Lead, 100ms, false});
    EXPECT_EQ(keyed.HandOver(c.Own, c.DecideAhead), c.Expected);
  }
}

TEST(KeyedCycleTest, TheTailCountsFromWhereTheSoundStopped) {
  // A fixed moment, so the result does not depend on the real clock.
  const TWallTime now = TWallTime(100'000s);
  const std::optional<TWallTime> none;
  struct TCase {
    const char* Why;
    std::optional<TWallTime> PlayerEnd, CycleEnd;
    // The player's end is taken first, but at most DrainLimit ahead of now; a cycle's end counts
    // only if it is past, otherwise now is used.
    TWallTime Expected;
  } cases[] = {
      {"the buffer still drains", now + 300ms, none, now + 300ms},
      {"a hung device is not waited on past the drain limit", now + 5s, none,
       now + TKeyedCycle::DrainLimit},
      {"the player's end wins over the cycle's", now - 2s, now - 1s, now - 2s},
      {"without the player's end, the gap between cycles", none, now - 3s, now - 3s},
      {"a cycle's end still to come is not believed", none, now + 3s, now},
      {"nothing known", none, none, now},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Why);
    EXPECT_EQ(TKeyedCycle::SoundStopped(now, c.PlayerEnd, c.CycleEnd), c.Expected);
  }
}

// The last timing value, false, keeps the key down between cycles until the run ends.
TEST(KeyedCycleTest, ACutSoundUnkeysEvenAWholeRunsKeying) {
  auto rig = std::make_shared<TFakeRig>();
  TKeyedCycle keyed = Make(rig, {20ms, 50ms, false});
  // The order matters: the first pass must leave the rig keyed, the second must release it.
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut short" : "ended by itself");
    std::promise<TCycleKeying> answer;
    keyed.Want(std::nullopt, 0ms, [&answer](const TCycleKeying& k) { answer.set_value(k); });
    // Waits for the keying's answer, so the sound's end is not reported before the rig is keyed.
    ASSERT_TRUE(answer.get_future().get().Ok);
    keyed.SoundEnds(std::chrono::system_clock::now(), cut);
    std::this_thread::sleep_for(300ms);  // the tail, and margin for a busy machine
    EXPECT_EQ(rig->IsKeyed(), !cut);
  }
  keyed.RunEnds(std::chrono::system_clock::now(), std::nullopt);
  // The unkeying is finished elsewhere, so wait for it, 2 s at most, before reading the rig.
  EXPECT_TRUE(keyed.WaitUntilSettled(std::chrono::system_clock::now() + 2s));
  EXPECT_FALSE(rig->IsKeyed());
}

}  // namespace
}  // namespace varnel
