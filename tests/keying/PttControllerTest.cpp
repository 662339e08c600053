// The lead and tail rules, driven by hand: a fake line that answers when the test says so and a
// clock that is only the moments the test passes in.
#include <gtest/gtest.h>

#include <vector>

#include "keying/PttController.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;

// A line whose calls complete when the test answers or fails them.
struct TFakeLine : IPttLine {
  std::vector<bool> Requests;
  std::optional<bool> Pending;
  bool Keyed = false;
  TWallTime Since{};
  std::string Error;
  std::uint64_t Calls = 0, ErrorCall = 0;
  std::optional<TWallTime> Deadline;
  std::optional<std::chrono::milliseconds> Latency;

  std::string Name() const override { return "fake rig"; }
  void Request(bool keyed) override {
    Requests.push_back(keyed);
    Pending = keyed;
  }
  TPttLineState State(TWallTime now) const override {
    TPttLineState s{Pending.has_value(), Keyed, Since, Error, ErrorCall, std::nullopt, Latency};
    s.Begun = Calls + (Pending ? 1 : 0);
    s.Done = Calls;
    if (Pending && Deadline) {
      s.Deadline = Deadline;
      if (now >= *Deadline) {
        s.Error = "fake rig does not answer";
        s.ErrorCall = Calls + 1;
      }
    }
    return s;
  }
  void Answer(TWallTime at) {
    ASSERT_TRUE(Pending);
    Keyed = *Pending;
    Since = at;
    Error.clear();
    Pending.reset();
    ++Calls;
  }
  void Fail(const std::string& why) {
    ASSERT_TRUE(Pending);
    Error = why;
    ErrorCall = ++Calls;
    Pending.reset();
  }
};

const TWallTime T0 = TWallTime(std::chrono::seconds(1700000000));

class PttControllerTest : public ::testing::Test {
 protected:
  TFakeLine Line;
  TPttController Controller{Line, {200ms, 300ms, false}};
};

class PerCycleTest : public PttControllerTest {
 protected:
  TPttController PerCycle{Line, {200ms, 300ms, true}};
};

TEST_F(PttControllerTest, TheRunKeysALeadBeforeItsSoundAndUnkeysATailAfterItsEnd) {
  Controller.CycleWanted(T0);
  EXPECT_EQ(Line.Requests, std::vector<bool>{true});
  EXPECT_FALSE(Controller.Poll(T0 + 10ms).StartSound) << "nothing sounds before it answers";
  Line.Answer(T0 + 40ms);
  EXPECT_EQ(Controller.Poll(T0 + 45ms).StartSound, T0 + 240ms);

  // The next cycle finds it keyed, and still sounds only once its own keying has answered: the
  // rig may have lost the key (its time-out, a rigctld that stopped answering).
  Controller.CycleWanted(T0 + 60s);
  EXPECT_EQ(Line.Requests, (std::vector<bool>{true, true}));
  EXPECT_FALSE(Controller.Poll(T0 + 60s + 1ms).StartSound) << "keyed before, not for this cycle";
  Line.Answer(T0 + 60s + 5ms);
  EXPECT_EQ(Controller.Poll(T0 + 60s + 6ms).StartSound, T0 + 60s + 205ms);
  Controller.SoundEnds(T0 + 115s);  // the file's end: the run keeps the transmitter
  EXPECT_FALSE(Controller.NextDeadline(T0 + 116s));
  EXPECT_TRUE(Controller.Poll(T0 + 119s).Warnings.empty());
  EXPECT_EQ(Line.Requests.size(), 2u);

  // Stop at 100 s into the second cycle: the tail runs from the moment the sound stopped.
  Controller.RunEnds(T0 + 160s);
  EXPECT_EQ(Controller.NextDeadline(T0 + 160s), T0 + 160s + 300ms);
  Controller.Poll(T0 + 160s + 299ms);
  EXPECT_EQ(Line.Requests.size(), 2u) << "not unkeyed before the tail is over";
  EXPECT_FALSE(Controller.Settled(T0 + 160s + 299ms));
  Controller.Poll(T0 + 160s + 300ms);
  EXPECT_EQ(Line.Requests.back(), false);
  EXPECT_FALSE(Controller.Settled(T0 + 160s + 301ms)) << "the unkeying has not answered yet";
  Line.Answer(T0 + 160s + 310ms);
  EXPECT_TRUE(Controller.Settled(T0 + 160s + 311ms));
}

TEST_F(PerCycleTest, KeyingUnkeysBetweenCyclesAndKeysEachAgain) {
  TPttController& Controller = PerCycle;
  Controller.CycleWanted(T0);
  Line.Answer(T0 + 20ms);
  ASSERT_EQ(Controller.Poll(T0 + 20ms).StartSound, T0 + 220ms);
  Controller.SoundEnds(T0 + 55s);
  EXPECT_EQ(Controller.NextDeadline(T0 + 1s), T0 + 55s + 300ms);
  Controller.Poll(T0 + 55s + 300ms);
  EXPECT_EQ(Line.Requests, (std::vector<bool>{true, false}));
  Line.Answer(T0 + 55s + 310ms);

  // The next cycle keys anew and waits its lead.
  Controller.CycleWanted(T0 + 60s);
  Line.Answer(T0 + 60s + 30ms);
  EXPECT_EQ(Controller.Poll(T0 + 60s + 31ms).StartSound, T0 + 60s + 230ms);
  EXPECT_EQ(Line.Requests, (std::vector<bool>{true, false, true}));

  // A cycle that comes within the tail calls the tail off and keys for itself.
  Controller.SoundEnds(T0 + 119s + 900ms);
  Controller.CycleWanted(T0 + 120s);
  Line.Answer(T0 + 120s + 10ms);
  EXPECT_EQ(Controller.Poll(T0 + 120s + 10ms).StartSound, T0 + 120s + 210ms);
  Controller.Poll(T0 + 121s);
  EXPECT_EQ(Line.Requests, (std::vector<bool>{true, false, true, true})) << "no unkeying between";

  // Stopped in that cycle's sound: told first of the stop, then of where the sound really
  // stopped once the card's buffer had drained; the tail runs from the latter.
  Controller.SoundEnds(T0 + 150s);
  Controller.RunEnds(T0 + 150s + 120ms);
  EXPECT_EQ(Controller.NextDeadline(T0 + 150s), T0 + 150s + 420ms);
}

TEST_F(PttControllerTest, TheFirstKeyingFailingEndsTheRunWithNothingSent) {
  Controller.CycleWanted(T0);
  Line.Fail("rigctld at 127.0.0.1:4532: cannot open: IO error");
  const TPttStep step = Controller.Poll(T0 + 5ms);
  ASSERT_TRUE(step.RunFailed);
  EXPECT_EQ(*step.RunFailed, "rigctld at 127.0.0.1:4532: cannot open: IO error");
  EXPECT_FALSE(step.StartSound);
  EXPECT_FALSE(Controller.RunActive());
  EXPECT_EQ(Line.Requests.back(), false) << "whatever the failed call did, it ends unkeyed";
  Line.Answer(T0 + 10ms);
  EXPECT_TRUE(Controller.Settled(T0 + 10ms));
  EXPECT_FALSE(Controller.Poll(T0 + 11ms).RunFailed) << "said once";
}

TEST_F(PttControllerTest, ARigThatDoesNotAnswerCountsAsFailedOnceAtItsDeadline) {
  Line.Deadline = T0 + 5s;
  Controller.CycleWanted(T0);
  EXPECT_EQ(Controller.NextDeadline(T0 + 1s), T0 + 5s);
  EXPECT_FALSE(Controller.Poll(T0 + 4s).RunFailed);
  const TPttStep step = Controller.Poll(T0 + 5s);
  ASSERT_TRUE(step.RunFailed);
  EXPECT_EQ(*step.RunFailed, "fake rig does not answer");
  // The stuck call failing later as well is the same failure, not a new one.
  Line.Deadline.reset();
  Line.Fail("fake rig: Communication timed out");
  EXPECT_TRUE(Controller.Poll(T0 + 7s).Warnings.empty());
}

TEST_F(PttControllerTest, FailuresMidRunAreWarningsAndTheNextCycleKeysAgain) {
  Controller.CycleWanted(T0);
  Line.Answer(T0 + 10ms);
  ASSERT_TRUE(Controller.Poll(T0 + 10ms).StartSound);

  // The player failed: the transmitter goes unkeyed the tail after, even for a whole run.
  Controller.SoundFailed(T0 + 2s);
  Controller.Poll(T0 + 2s + 300ms);
  EXPECT_EQ(Line.Requests.back(), false);
  Line.Answer(T0 + 2s + 310ms);

  // The next cycle's keying fails: the cycle is not sent and nothing ends the run.
  Controller.CycleWanted(T0 + 60s);
  Line.Fail("fake rig: cannot key");
  TPttStep step = Controller.Poll(T0 + 60s + 5ms);
  EXPECT_FALSE(step.RunFailed);
  EXPECT_FALSE(step.StartSound);
  EXPECT_EQ(step.CycleFailed, "fake rig: cannot key");
  EXPECT_TRUE(step.Warnings.empty());
  EXPECT_TRUE(Controller.RunActive());
  Line.Fail("fake rig: cannot unkey");
  step = Controller.Poll(T0 + 60s + 10ms);
  ASSERT_EQ(step.Warnings.size(), 1u);
  EXPECT_EQ(step.Warnings[0], "fake rig: cannot unkey");

  // The cycle after keys again and plays a lead after the answer.
  Controller.CycleWanted(T0 + 120s);
  Line.Answer(T0 + 120s + 20ms);
  EXPECT_EQ(Controller.Poll(T0 + 120s + 20ms).StartSound, T0 + 120s + 220ms);
}

TEST_F(PttControllerTest, AFailedUnkeyingIsAskedAgainAFewTimesThenLeftToTheEnd) {
  struct {
    int Failures;  // before the unkeying answers
    bool Unkeyed;
  } cases[] = {{1, true}, {TPttController::UnkeyRetries, true},
               {TPttController::UnkeyRetries + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Failures);
    TFakeLine line;
    TPttController controller{line, {200ms, 300ms, false}};
    controller.CycleWanted(T0);
    line.Answer(T0 + 10ms);
    ASSERT_TRUE(controller.Poll(T0 + 10ms).StartSound);
    controller.RunEnds(T0 + 5s);
    TWallTime now = T0 + 5s + 300ms;
    controller.Poll(now);
    ASSERT_EQ(line.Requests.back(), false);
    std::size_t warnings = 0;
    for (int failure = 1; failure <= c.Failures; ++failure) {
      line.Fail("fake rig: connection reset");
      warnings += controller.Poll(now).Warnings.size();
      if (failure > TPttController::UnkeyRetries) break;
      EXPECT_FALSE(controller.Settled(now)) << "the transmitter may still be keyed";
      EXPECT_EQ(controller.NextDeadline(now), now + TPttController::UnkeyRetryPause);
      now += TPttController::UnkeyRetryPause;
      controller.Poll(now);
      ASSERT_TRUE(line.Pending) << "asked again";
      EXPECT_EQ(*line.Pending, false);
    }
    if (c.Unkeyed) line.Answer(now + 5ms);
    controller.Poll(now + 6ms);
    EXPECT_EQ(warnings, static_cast<std::size_t>(c.Failures)) << "each failure is said";
    EXPECT_TRUE(controller.Settled(now + 6ms));
    EXPECT_EQ(line.Keyed, !c.Unkeyed);
  }
}

TEST_F(PttControllerTest, AStopBeforeTheTransmitterAnsweredUnkeysAtOnce) {
  Controller.CycleWanted(T0);
  Controller.RunEnds(T0 + 50ms);
  EXPECT_EQ(Line.Requests, (std::vector<bool>{true, false})) << "no tail: nothing was sent";
  Line.Answer(T0 + 60ms);
  EXPECT_FALSE(Controller.Poll(T0 + 70ms).StartSound);
  EXPECT_TRUE(Controller.Settled(T0 + 70ms));
}

TEST_F(PttControllerTest, ASoundPlannedAheadIsKeyedInTimeForItNotAtOnce) {
  const TWallTime frame = T0 + 10s;
  Controller.CycleWanted(T0, frame);
  EXPECT_TRUE(Line.Requests.empty()) << "no keying ten seconds early";
  const TWallTime keyAt = frame - 200ms - TPttController::KeyingAllowance;
  EXPECT_EQ(Controller.NextDeadline(T0), keyAt);
  Controller.Poll(keyAt - 1ms);
  EXPECT_TRUE(Line.Requests.empty());
  Controller.Poll(keyAt);
  EXPECT_EQ(Line.Requests, std::vector<bool>{true});
  Line.Answer(keyAt + 15ms);
  const auto may = Controller.Poll(keyAt + 15ms).StartSound;
  ASSERT_TRUE(may);
  EXPECT_LE(*may, frame) << "keyed with its lead before the planned moment";

  // Once the rig's answering time is known, the keying comes that much (twice, and a little)
  // before the lead, not the whole allowance.
  Controller.RunEnds(frame);
  Controller.Poll(frame + 300ms);
  Line.Answer(frame + 305ms);
  Line.Latency = 60ms;
  const TWallTime next = T0 + 20s;
  Controller.CycleWanted(T0 + 19s, next);
  EXPECT_EQ(Controller.NextDeadline(T0 + 19s), next - 200ms - 140ms);
  // A rig that answered at once still gets the least allowance.
  Line.Latency = 1ms;
  Controller.CycleWanted(T0 + 19s, next);
  EXPECT_EQ(Controller.NextDeadline(T0 + 19s), next - 200ms - TPttController::LeastKeyingAllowance);

  // A run stopped before its planned keying never keys.
  TFakeLine other;
  TPttController stopped(other, {200ms, 300ms, true});
  stopped.CycleWanted(T0, frame);
  stopped.RunEnds(T0 + 1s);
  stopped.Poll(frame);
  EXPECT_TRUE(other.Requests.empty());
  EXPECT_TRUE(stopped.Settled(frame));
}

TEST_F(PttControllerTest, ACycleWhoseKeyingHasNotAnsweredByItsDecisionIsNotSent) {
  // Keyed for the run; the rig stops answering before the second cycle.
  Controller.CycleWanted(T0, T0 + 10s, 250ms);
  // The player decides 250 ms ahead, more than the lead: asked for that and the allowance.
  Controller.Poll(T0 + 10s - 550ms);
  ASSERT_EQ(Line.Requests, std::vector<bool>{true});
  Line.Answer(T0 + 9s + 460ms);
  ASSERT_EQ(Controller.Poll(T0 + 9s + 460ms).StartSound, T0 + 9s + 660ms);
  Controller.SoundEnds(T0 + 20s);  // back to back with the next cycle

  const TWallTime at = T0 + 20s;
  Controller.CycleWanted(T0 + 11s, at, 250ms);
  EXPECT_EQ(Controller.NextDeadline(T0 + 11s), at - 250ms - 300ms) << "asked as a first keying";
  Controller.Poll(at - 550ms);
  EXPECT_EQ(Line.Requests, (std::vector<bool>{true, true}));
  EXPECT_EQ(Controller.NextDeadline(at - 549ms), at - 250ms) << "the decision is a deadline";
  EXPECT_FALSE(Controller.Poll(at - 251ms).CycleFailed);
  const TPttStep step = Controller.Poll(at - 250ms);
  EXPECT_FALSE(step.StartSound);
  EXPECT_FALSE(step.RunFailed);
  EXPECT_EQ(step.CycleFailed, "fake rig did not confirm the keying before the cycle's start");
  // The sound before it still plays out to the cycle's start, with its tail; then unkeyed.
  EXPECT_EQ(Controller.NextDeadline(at - 250ms), at + 300ms);
  Controller.Poll(at + 300ms);
  EXPECT_EQ(Line.Requests.back(), false);
  EXPECT_TRUE(Controller.RunActive());
  // An answer that comes after all starts nothing.
  Line.Answer(at + 400ms);
  EXPECT_FALSE(Controller.Poll(at + 400ms).StartSound);

  // The next cycle keys again; the rig is back.
  Controller.CycleWanted(at + 1s, at + 10s, 250ms);
  Controller.Poll(at + 10s - 550ms);
  Line.Answer(at + 10s - 540ms);
  EXPECT_EQ(Controller.Poll(at + 10s - 540ms).StartSound, at + 10s - 340ms);
}

TEST_F(PttControllerTest, AnAnswerSeenLateStartsTheSoundNowNeverInThePast) {
  Controller.CycleWanted(T0);
  Line.Answer(T0 + 10ms);
  EXPECT_EQ(Controller.Poll(T0 + 900ms).StartSound, T0 + 900ms);
}

}  // namespace
}  // namespace varnel
