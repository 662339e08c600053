// The keying rules running by themselves on a fake rig, in real time: short leads and tails,
// and margins for a busy machine (the tests check order and bounds, not exact figures).
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "keying/PttDriver.h"
#include "support/FakePtt.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// What the driver told, with when.
struct TTold {
  std::mutex Mutex;
  std::condition_variable Came;
  std::optional<TCycleKeying> Keying;
  TWallTime KeyingCame{};
  std::vector<std::string> Warnings;

  TPttDriver::TReady Ready() {
    return [this](const TCycleKeying& keying) {
      std::lock_guard lock(Mutex);
      Keying = keying;
      KeyingCame = Clock::now();
      Came.notify_all();
    };
  }
  TPttDriver::TWarn Warn() {
    return [this](const std::string& warning) {
      std::lock_guard lock(Mutex);
      Warnings.push_back(warning);
      Came.notify_all();
    };
  }
  std::optional<TCycleKeying> WaitForKeying(std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(Mutex);
    Came.wait_for(lock, limit, [&] { return Keying.has_value(); });
    return Keying;
  }
};

// Polls `condition` until it holds or five seconds pass.
template <typename F>
bool Eventually(F condition) {
  for (int i = 0; i < 5000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return condition();
}

class PttDriverTest : public ::testing::Test {
 protected:
  std::shared_ptr<TFakeRig> Rig = std::make_shared<TFakeRig>();
  TTold Told;
  std::unique_ptr<TPttDriver> Make(TPttTiming timing, std::chrono::milliseconds limit = 5s) {
    return std::make_unique<TPttDriver>(std::make_unique<TFakePtt>(Rig), timing, Told.Warn(),
                                        limit);
  }
};

TEST_F(PttDriverTest, ARunIsKeyedBeforeItsSoundAndUnkeyedATailAfterItStops) {
  auto driver = Make({50ms, 120ms, false});
  const auto asked = Clock::now();
  driver->CycleWanted(std::nullopt, Told.Ready());
  const auto keying = Told.WaitForKeying();
  ASSERT_TRUE(keying && keying->Ok);
  EXPECT_TRUE(Rig->IsKeyed());
  EXPECT_GE(keying->SoundMayStart, asked + 50ms) << "the lead runs from the rig's answer";

  const auto stopped = Clock::now();
  driver->RunEnds(stopped);
  std::this_thread::sleep_for(60ms);
  EXPECT_TRUE(Rig->IsKeyed()) << "the tail is not over";
  EXPECT_TRUE(driver->WaitUntilSettled(Clock::now() + 5s));
  EXPECT_GE(Clock::now(), stopped + 120ms);
  EXPECT_FALSE(Rig->IsKeyed());
  EXPECT_EQ(Rig->Calls(), (std::vector<std::string>{"open", "key", "unkey"}));
}

TEST_F(PttDriverTest, ASoundPlannedAheadIsKeyedInTimeAndToldNeverBeforeTheLeadIsOver) {
  auto driver = Make({50ms, 50ms, true});
  // Planned 600 ms ahead: keyed at about 250 ms (the lead and the allowance before it).
  const auto at = Clock::now() + 600ms;
  driver->CycleWanted(at, Told.Ready());
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(Rig->Calls().empty()) << "not keyed half a second early";
  auto keying = Told.WaitForKeying();
  ASSERT_TRUE(keying && keying->Ok);
  EXPECT_LE(keying->SoundMayStart, at);
  EXPECT_LT(Told.KeyingCame, at) << "told in time to hand the sound over";
  driver->RunEnds(at);
  ASSERT_TRUE(driver->WaitUntilSettled(Clock::now() + 5s));

  // A rig that answers after the planned moment: that cycle is not sent, said by its moment.
  Told.Keying.reset();
  Rig->Hold(true);
  const auto soon = Clock::now() + 350ms;  // its keying is due at once
  driver->CycleWanted(soon, Told.Ready());
  keying = Told.WaitForKeying();
  ASSERT_TRUE(keying);
  EXPECT_FALSE(keying->Ok);
  EXPECT_FALSE(keying->RunFailed);
  EXPECT_EQ(keying->Problem, "fake rig did not confirm the keying before the cycle's start");
  EXPECT_GE(Told.KeyingCame, soon);
  EXPECT_LT(Told.KeyingCame, soon + 100ms);
  Rig->Hold(false);
  driver->RunEnds(Clock::now());
  EXPECT_TRUE(driver->WaitUntilSettled(Clock::now() + 5s));
  EXPECT_FALSE(Rig->IsKeyed());
}

TEST_F(PttDriverTest, FailuresAreToldToTheCycleOrSaidAndNothingIsLeftKeyed) {
  auto driver = Make({20ms, 20ms, true});
  Rig->FailOpens(1);
  driver->CycleWanted(std::nullopt, Told.Ready());
  auto keying = Told.WaitForKeying();
  ASSERT_TRUE(keying);
  EXPECT_FALSE(keying->Ok);
  EXPECT_TRUE(keying->RunFailed);
  EXPECT_EQ(keying->Problem, "fake rig: cannot open");
  ASSERT_TRUE(driver->WaitUntilSettled(Clock::now() + 5s));
  EXPECT_FALSE(Rig->IsKeyed());

  // A later cycle whose keying fails is only that cycle's failure; an unkeying that fails is
  // said.
  Told.Keying.reset();
  driver->CycleWanted(std::nullopt, Told.Ready());
  ASSERT_TRUE(Told.WaitForKeying()->Ok);
  driver->SoundEnds(Clock::now());
  ASSERT_TRUE(Eventually([&] { return !Rig->IsKeyed(); }));
  {
    std::lock_guard lock(Rig->Mutex);
    Rig->SetFailures = 3;  // the key, its try on a fresh connection, then the unkey
  }
  Told.Keying.reset();
  driver->CycleWanted(std::nullopt, Told.Ready());
  keying = Told.WaitForKeying();
  ASSERT_TRUE(keying);
  EXPECT_FALSE(keying->Ok);
  EXPECT_FALSE(keying->RunFailed);
  EXPECT_TRUE(Eventually([&] {
    std::lock_guard lock(Told.Mutex);
    return !Told.Warnings.empty();
  }));
  std::lock_guard lock(Told.Mutex);
  EXPECT_EQ(Told.Warnings[0], "fake rig: no answer");
}

TEST_F(PttDriverTest, ARigThatHangsFailsTheCycleAtTheLimitAndHoldsNobodyUp) {
  auto driver = Make({20ms, 20ms, false}, 300ms);
  Rig->Hold(true);
  const auto asked = Clock::now();
  driver->CycleWanted(std::nullopt, Told.Ready());
  EXPECT_LT(Clock::now() - asked, 50ms);
  const auto keying = Told.WaitForKeying();
  ASSERT_TRUE(keying);
  EXPECT_FALSE(keying->Ok);
  EXPECT_EQ(keying->Problem, "fake rig does not answer (nothing within 0.3 s)");
  EXPECT_GE(Told.KeyingCame, asked + 300ms);
  const auto dropped = Clock::now();
  driver.reset();
  EXPECT_LT(Clock::now() - dropped, 3s);
  Rig->Hold(false);
}

}  // namespace
}  // namespace varnel
