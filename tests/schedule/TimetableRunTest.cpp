// The beacon's run on a timetable against a fake clock: which transmission starts when, with
// its dial set before and its sound chosen, and a dial the rig will not take.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "schedule/BeaconRun.h"
#include "schedule/TimetableOutput.h"
#include "support/FakeRigDial.h"

namespace varnel {
namespace {

constexpr TUtcMs Day = 1714521600000;  // 2024-05-01 00:00:00 UTC
// Milliseconds since 1970 on the test's day: T(12, 0, 7) is Day + 43,207,000.
constexpr TUtcMs T(int h, int m, int s, int ms = 0) {
  return Day + ((h * 60LL + m) * 60 + s) * 1000 + ms;
}
std::string Hms(TUtcMs t) {
  std::string text = UtcTimeText(t);
  if (t % 1000) text += "." + std::to_string(t % 1000);
  return text;
}

// Time moves only when the run waits; a stop comes at `StopAt`.
struct TFakeClock : IRunClock {
  TUtcMs Utc = T(12, 0, 7);
  std::int64_t Steady = 0;
  TUtcMs StopAt = 0;
  TUtcMs UtcMs() const override { return Utc; }
  std::int64_t SteadyMs() override { return Steady; }
  // Jumps straight to the time asked for, or to StopAt if that comes first, and moves the steady
  // clock by the same amount. StopAt has to be set before the first wait: at its initial 0 the
  // clock would go back to 1970 and the run would stop at once.
  TWake WaitUntil(TUtcMs until) override {
    const TUtcMs to = std::min(std::max(until, Utc), StopAt);
    Steady += to - Utc;
    Utc = to;
    return Utc >= StopAt ? TWake::Stop : TWake::Time;
  }
};

struct TSynced : IClockSync {
  TClockState Read() override { return {true, 1000}; }
};

// The world below the timetable: the player's sound, the speaker line, the log.
struct TWorld : ICycleOutput, ITransmissionSound, ISpeakerLine, IRunReport, IRunHooks {
  TFakeClock* Clock = nullptr;
  std::shared_ptr<TFakeDialRig> Rig;
  std::vector<std::string> Log;
  std::vector<std::string> Warnings;
  std::string Chosen;

  // Stamps the line with the fake time of the call, so the expected logs check when a thing
  // happens as well as what.
  void Say(const std::string& what) { Log.push_back(Hms(Clock->Utc) + " " + what); }

  std::int64_t LeadMs() const override { return 1000; }
  // Logs the sound chosen last and the dial as it stands at this moment: a Choose or a dial change
  // that came after the start would show as a wrong line.
  bool StartAt(TUtcMs start, double& error, std::string&) override {
    error = 0;
    Say("plays " + Chosen + " at " + Hms(start) + " on " + std::to_string(Rig->DialHz));
    return true;
  }
  void Stop() override {}
  // The entry's running number picks one of two messages by its parity. WSPR 4 2 has 360
  // transmissions a day; counted from 0, the one at 12:02 is the day's number 180 and gives
  // message 0, the one at 12:06 is 181 and gives message 1.
  bool Choose(const TTimetableStart& t, std::string&) override {
    Chosen = t.Kind == TTransmissionKind::Wspr ? "WSPR message " + std::to_string(t.WsprNumber % 2)
                                               : "QRSS";
    return true;
  }
  std::optional<std::string> Take() override { return std::nullopt; }
  void Refresh() override {}
  void GiveBack() override {}
  void Cycle(const TCycleReport& r) override {
    Say("cycle " + std::to_string(r.Cycle) + " (" + r.What + ") " +
        (r.Sent ? "sent" : "not sent: " + r.Problem));
  }
  void Info(const std::string&) override {}
  void Warning(const std::string& line) override { Warnings.push_back(line); }
  // Logs both the time of the call and the end it is given. A WSPR transmission lasts 110.592 s,
  // so one begun at 12:02:01 ends at 12:03:51.592.
  void CycleEnds(std::int64_t cycle, TUtcMs end) override {
    Say("cycle " + std::to_string(cycle) + " ends at " + Hms(end));
  }
};

class TimetableRunTest : public ::testing::Test {
 protected:
  // The entries take turns every two minutes: WSPR at 12:02 and 12:06, QRSS at 12:04. The clock
  // begins at 12:00:07, just past the QRSS of 12:00, so WSPR comes first.
  TimetableRunTest() {
    World.Clock = &Clock;
    World.Rig = Rig;
    std::string error;
    Entries[1] = ParseTimetableEntry("QRSS 4 0", error);
    Entries[2] = ParseTimetableEntry("WSPR 4 2 10.138700", error);
  }
  std::vector<std::string> Run(TUtcMs stopAt) {
    Clock.StopAt = stopAt;
    // The 90000 ms are the length of the QRSS sound: begun at 12:04:00, it ends at 12:05:30.
    TTimetableRule rule(Entries, 90000, {"PJ4/K1ABC 37", "<PJ4/K1ABC> FK52UD 37"});
    TFakeRigDialFactory dials(Rig);
    TTimetableOutput output(rule, World, World, dials, *ParsePttMethod("rigctld:localhost"),
                            std::chrono::milliseconds(200), [] { return false; });
    TBeaconRunOptions options;
    options.Rule = {1, 1, 0};  // not used with a start rule
    options.Starts = &rule;
    TBeaconRun run(options, Clock, Sync, output, World, World, World);
    run.Run();
    return World.Log;
  }

  TFakeClock Clock;
  TSynced Sync;
  std::shared_ptr<TFakeDialRig> Rig = std::make_shared<TFakeDialRig>();
  TWorld World;
  TTimetable Entries;
};

TEST_F(TimetableRunTest, EachEntrySendsOnItsMinuteWithItsDialSetBeforeAndItsOwnSound) {
  const std::vector<std::string> expected = {
      // The dial's limit (5 s) and the output's lead (1 s) before the first sample.
      "12:01:55 plays WSPR message 0 at 12:02:01 on 10138700",
      "12:01:55 cycle 1 (entry 2, WSPR \"PJ4/K1ABC 37\" on 10.138700 MHz) sent",
      "12:03:51.592 cycle 1 ends at 12:03:51.592",
      "12:03:54 plays QRSS at 12:04:00 on 10138700",
      "12:03:54 cycle 2 (entry 1, QRSS) sent",
      "12:05:30 cycle 2 ends at 12:05:30",
      "12:05:55 plays WSPR message 1 at 12:06:01 on 10138700",
      "12:05:55 cycle 3 (entry 2, WSPR \"<PJ4/K1ABC> FK52UD 37\" on 10.138700 MHz) sent",
      "12:06:30 cycle 3 ends at 12:06:30",
  };
  // The stop at 12:06:30 cuts the third transmission short, which would otherwise last until
  // 12:07:51.592.
  EXPECT_EQ(Run(T(12, 6, 30)), expected);
  // Set before each WSPR transmission, read back, and let go; never for the QRSS one.
  EXPECT_EQ(Rig->Calls(), (std::vector<std::string>{"open", "set 10138700", "get", "close", "open",
                                                    "set 10138700", "get", "close"}));
}

TEST_F(TimetableRunTest, ADialTheRigDoesNotTakeSkipsThatTransmissionUnkeyedAndTheNextTriesAgain) {
  // Just the first set is refused. That cycle gives no plays line and no end; the QRSS leaves the
  // dial alone, so it goes out on the rig's initial 0, and the WSPR at 12:06 sets the dial anew.
  Rig->RefuseSets = 1;
  const std::vector<std::string> expected = {
      "12:01:55 cycle 1 (entry 2, WSPR \"PJ4/K1ABC 37\" on 10.138700 MHz) not sent: the dial was "
      "not set to 10.138700 MHz: fake rig: cannot set the dial",
      "12:03:54 plays QRSS at 12:04:00 on 0",
      "12:03:54 cycle 2 (entry 1, QRSS) sent",
      "12:05:30 cycle 2 ends at 12:05:30",
      "12:05:55 plays WSPR message 1 at 12:06:01 on 10138700",
      "12:05:55 cycle 3 (entry 2, WSPR \"<PJ4/K1ABC> FK52UD 37\" on 10.138700 MHz) sent",
      "12:06:30 cycle 3 ends at 12:06:30",
  };
  EXPECT_EQ(Run(T(12, 6, 30)), expected);
}

}  // namespace
}  // namespace varnel
