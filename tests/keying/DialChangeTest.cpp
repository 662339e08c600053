// The dial change against a fake rig: refusals, another frequency, a rig that hangs.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "keying/DialChange.h"
#include "support/FakeRigDial.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;

// The call log shows how far each change got: a set that fails skips the reading but still closes,
// while an open that fails is followed by no close.
TEST(DialChange, SetsReadsBackAndClosesOrSaysWhyNot) {
  struct Case {
    const char* name;
    bool failOpen = false;
    bool refuseSet = false;
    // Shifts the frequency the fake rig reads back: 10 turns 10'138'700 into 10'138'710, which
    // fails, while -1 passes and the text still gives the frequency asked for, not 10.138699.
    std::int64_t answerOffsetHz = 0;
    bool ok;
    const char* text;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"taken",
       false,
       false,
       0,
       true,
       "fake rig is on 10.138700 MHz USB",
       {"open", "set 10138700", "get", "close"}},
      {"within the hertz",
       false,
       false,
       -1,
       true,
       "fake rig is on 10.138700 MHz USB",
       {"open", "set 10138700", "get", "close"}},
      {"another frequency",
       false,
       false,
       10,
       false,
       "fake rig answers 10.138710 MHz for 10.138700 MHz",
       {"open", "set 10138700", "get", "close"}},
      {"refused",
       false,
       true,
       0,
       false,
       "fake rig: cannot set the dial",
       {"open", "set 10138700", "close"}},
      {"not there", true, false, 0, false, "fake rig: cannot open", {"open"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Shared with the dial, so the test can set its faults beforehand and read its log afterwards.
    auto rig = std::make_shared<TFakeDialRig>();
    rig->FailOpen = c.failOpen;
    rig->RefuseSet = c.refuseSet;
    rig->AnswerOffsetHz = c.answerOffsetHz;
    TFakeRigDial dial(rig);
    const TDialResult result = ChangeDial(dial, 10'138'700);
    EXPECT_EQ(result.Ok, c.ok);
    EXPECT_EQ(result.Text, c.text);
    EXPECT_EQ(rig->Calls(), c.calls);
  }
}

TEST(DialChange, ARigThatHangsCountsAsFailedAtItsLimit) {
  auto rig = std::make_shared<TFakeDialRig>();
  rig->Hold(true);
  // Taken before the change begins, so 499 ms after it is surely within the 500 ms limit; the
  // moments are passed in, so nothing here waits half a second.
  const auto begun = std::chrono::system_clock::now();
  TDialChange change(std::make_unique<TFakeRigDial>(rig), 7'038'600, 500ms);
  EXPECT_FALSE(change.Result(begun + 499ms).has_value());
  const auto late = change.Result(begun + 501ms);
  ASSERT_TRUE(late.has_value());
  EXPECT_FALSE(late->Ok);
  EXPECT_EQ(late->Text, "fake rig does not answer.");
  // Woken, the change ends by itself; the answer that then comes is the rig's.
  rig->Hold(false);
  // The change runs on another thread, so the log is polled, for about a second at most, until its
  // four calls (open, set, get, close) are in.
  for (int i = 0; i < 200 && rig->Calls().size() < 4; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(rig->Calls().back(), "close");
}

}  // namespace
}  // namespace varnel
