// The dial before a transmission, without waiting: the quiet it waits for, and a rig that does
// not answer, timed by the run's own clock (the window's may be far from the system's).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "schedule/TransmissionDial.h"
#include "support/FakeRigDial.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;
using TState = TTransmissionDial::TState;

constexpr TUtcMs Noon = 1714564800000;  // 2024-05-01 12:00:00 UTC

// Polls at `now` until the rig's thread has answered (in real time), at most a few seconds.
TState Settle(TTransmissionDial& dial, TUtcMs now) {
  for (int i = 0; i < 500 && dial.Poll(now, std::nullopt) == TState::Tuning; ++i)
    std::this_thread::sleep_for(5ms);
  return dial.State();
}

TEST(TransmissionDial, WaitsForTheSoundBeforeAndItsTailThenSetsTheDial) {
  auto rig = std::make_shared<TFakeDialRig>();
  TFakeRigDialFactory dials(rig);
  const TPttMethod cat = *ParsePttMethod("rigctld:localhost");
  TTransmissionDial dial(dials, cat, 10'138'700, 300ms);
  EXPECT_EQ(dial.Poll(Noon, Noon - 200), TState::Quieting) << "within the tail";
  EXPECT_TRUE(rig->Calls().empty());
  EXPECT_EQ(dial.Poll(Noon + 100, Noon - 200), TState::Tuning);
  EXPECT_EQ(Settle(dial, Noon + 100), TState::Ready);
  EXPECT_EQ(rig->Calls(), (std::vector<std::string>{"open", "set 10138700", "get", "close"}));

  // Without a dial of its own, a transmission is ready once quiet, and the rig is not asked.
  TTransmissionDial none(dials, cat, std::nullopt, 300ms);
  EXPECT_EQ(none.Poll(Noon, Noon), TState::Quieting);
  EXPECT_EQ(none.Poll(Noon + 300, Noon), TState::Ready);
  EXPECT_EQ(rig->Calls().size(), 4u);
}

TEST(TransmissionDial, FailuresSayWhy) {
  struct TCase {
    const char* Name;
    const char* Keying;
    std::int64_t AnswerOffsetHz;
    const char* Problem;
  } cases[] = {
      {"another frequency", "rigctld:localhost", 10,
       "the dial was not set to 10.138700 MHz: fake rig answers 10.138710 MHz for 10.138700 MHz"},
      {"no CAT", "none", 0, "the dial of 10.138700 MHz needs CAT keying (rig: or rigctld:)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto rig = std::make_shared<TFakeDialRig>();
    rig->AnswerOffsetHz = c.AnswerOffsetHz;
    TFakeRigDialFactory dials(rig);
    TTransmissionDial dial(dials, *ParsePttMethod(c.Keying), 10'138'700, 0ms);
    dial.Poll(Noon, std::nullopt);
    EXPECT_EQ(Settle(dial, Noon), TState::Failed);
    EXPECT_EQ(dial.Problem(), c.Problem);
  }
}

TEST(TransmissionDial, ARigThatDoesNotAnswerFailsAtTheLimitByTheRunsClock) {
  auto rig = std::make_shared<TFakeDialRig>();
  rig->Hold(true);
  TFakeRigDialFactory dials(rig);
  TTransmissionDial dial(dials, *ParsePttMethod("rigctld:localhost"), 7'038'600, 0ms, 5000ms);
  EXPECT_EQ(dial.Poll(Noon, std::nullopt), TState::Tuning);
  EXPECT_EQ(dial.Poll(Noon + 4999, std::nullopt), TState::Tuning);
  EXPECT_EQ(dial.Poll(Noon + 5000, std::nullopt), TState::Failed);
  EXPECT_EQ(dial.Problem(), "the dial was not set to 7.038600 MHz: fake rig does not answer.");
  rig->Hold(false);  // the change still under way ends alone
}

}  // namespace
}  // namespace varnel
