// The keying line against a fake rig whose calls the test can hold up or fail.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "keying/PttLine.h"
#include "support/FakePtt.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// Waits (up to five seconds) until the line is no longer busy.
TPttLineState Settle(const TPttLine& line) {
  const auto until = Clock::now() + 5s;
  TPttLineState state = line.State(Clock::now());
  while (state.Busy && Clock::now() < until) {
    std::this_thread::sleep_for(1ms);
    state = line.State(Clock::now());
  }
  return state;
}

TEST(PttLine, CallsRunOnTheLinesThreadAndALaterRequestReplacesOneNotBegun) {
  auto rig = std::make_shared<TFakeRig>();
  int changes = 0;
  std::mutex changesMutex;
  TPttLine line(std::make_unique<TFakePtt>(rig), 5s, [&] {
    std::lock_guard lock(changesMutex);
    ++changes;
  });
  EXPECT_EQ(line.Name(), "fake rig");

  rig->Hold(true);
  const auto asked = Clock::now();
  line.Request(true);
  EXPECT_LT(Clock::now() - asked, 50ms) << "a request never waits on the rig";
  EXPECT_TRUE(line.State(Clock::now()).Busy);
  // While the first call is held, two more wishes come; only the last one is worth a call.
  while (rig->Calls().empty()) std::this_thread::sleep_for(1ms);
  line.Request(false);
  line.Request(true);
  rig->Hold(false);
  const TPttLineState state = Settle(line);
  EXPECT_TRUE(state.Keyed);
  EXPECT_TRUE(state.Error.empty());
  EXPECT_GE(state.Since, asked);
  EXPECT_EQ(rig->Calls(), (std::vector<std::string>{"open", "key", "key"}));
  std::lock_guard lock(changesMutex);
  EXPECT_EQ(changes, 4) << "each of the two calls, as it begins and as it returns";
}

TEST(PttLine, ARigThatHangsCountsAsFailedAtTheLimitAndNeverHoldsUpItsUsers) {
  auto rig = std::make_shared<TFakeRig>();
  auto line = std::make_unique<TPttLine>(std::make_unique<TFakePtt>(rig), 300ms);
  rig->Hold(true);
  const auto asked = Clock::now();
  line->Request(true);
  while (rig->Calls().empty()) std::this_thread::sleep_for(1ms);
  TPttLineState state = line->State(asked);
  EXPECT_TRUE(state.Busy);
  EXPECT_TRUE(state.Error.empty());
  ASSERT_TRUE(state.Deadline);
  EXPECT_TRUE(line->State(*state.Deadline - 1ms).Error.empty());
  state = line->State(*state.Deadline);
  EXPECT_EQ(state.Error, "fake rig does not answer (nothing within 0.3 s)");
  EXPECT_EQ(state.ErrorCall, 1u);

  // Dropping the line waits no longer than the limit for a call that never returns.
  const auto dropped = Clock::now();
  line.reset();
  EXPECT_LT(Clock::now() - dropped, 1s);
  rig->Hold(false);  // the thread ends on its own once the rig answers
  for (int i = 0; i < 5000 && rig->Calls().back() != "close"; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(rig->Calls(), (std::vector<std::string>{"open", "key", "unkey", "close"}))
      << "asked keyed, the transmitter is unkeyed before the line lets go";
}

TEST(PttLine, PreparingOpensAndReadsWithoutKeyingAndNeverStandsInARequestsWay) {
  auto rig = std::make_shared<TFakeRig>();
  TPttLine line(std::make_unique<TFakePtt>(rig), 5s);
  line.Prepare();
  TPttLineState state = Settle(line);
  EXPECT_EQ(rig->Calls(), std::vector<std::string>{"open"});
  EXPECT_FALSE(state.Keyed);
  EXPECT_TRUE(state.Latency.has_value()) << "the reading is timed";

  // While a request is on its way, readying is not wanted.
  rig->Hold(true);
  line.Request(true);
  while (rig->Calls().size() < 2) std::this_thread::sleep_for(1ms);
  line.Request(false);
  line.Prepare();
  rig->Hold(false);
  state = Settle(line);
  EXPECT_EQ(rig->Calls(), (std::vector<std::string>{"open", "key", "unkey"}));
  EXPECT_FALSE(state.Keyed);
}

TEST(PttLine, AFailedCallClosesAndAStaleConnectionIsTriedOnceMoreAfresh) {
  struct Case {
    const char* Why;
    int OpenFailures, SetFailures;
    bool OpenBefore;  // a call succeeded before, so the connection was open
    std::vector<std::string> Calls;
    const char* Error;
  };
  const Case cases[] = {
      {"nothing to connect to", 1, 0, false, {"open"}, "fake rig: cannot open"},
      {"fresh connection, rig refuses",
       0,
       1,
       false,
       {"open", "key", "close"},
       "fake rig: no answer"},
      {"open connection gone stale", 0, 1, true, {"key", "close", "open", "key"}, ""},
      {"rig gone for good",
       0,
       2,
       true,
       {"key", "close", "open", "key", "close"},
       "fake rig: no answer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Why);
    auto rig = std::make_shared<TFakeRig>();
    TPttLine line(std::make_unique<TFakePtt>(rig), 5s);
    if (c.OpenBefore) {
      line.Request(false);
      Settle(line);
      std::lock_guard lock(rig->Mutex);
      rig->Log.clear();
    }
    {
      std::lock_guard lock(rig->Mutex);
      rig->OpenFailures = c.OpenFailures;
      rig->SetFailures = c.SetFailures;
    }
    line.Request(true);
    const TPttLineState state = Settle(line);
    EXPECT_EQ(rig->Calls(), c.Calls);
    EXPECT_EQ(state.Error, c.Error);
    EXPECT_EQ(state.Keyed, std::string(c.Error).empty());
  }
}

}  // namespace
}  // namespace varnel
