/*
 * Runs the commands that turn a beacon state into one cycle of sound, written to a wave file or
 * streamed into a sink, and checks outcome, messages, bytes and leftovers. Two tables do the bulk:
 * a case starts from the default state, changes what matters to it and compares what the command
 * returned with what the recording host was told. The expected values also pin the order of the
 * checks: a message's length is judged before the cycle's, and the level budget only after the
 * host has heard that writing begins. The remaining tests read the keying strings the command
 * leaves in the state, compare streaming with the file, and provoke failures, which must leave no
 * file behind.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <functional>

#include "synth/CreateCommand.h"
#include "synth/SynthTestSupport.h"

namespace varnel {
namespace {

using namespace test;

// No slot is enabled in this state, so a test that enables none gets "No message(s) !". The cases
// also build on its 180 s cycle, 1 s dots and 5512.5 Hz rate, so a changed default shifts their
// numbers.
TBeaconState Defaults() {
  TBeaconState state;
  SetDefaults(state);
  return state;
}

// Overwrites the slot's attenuation too, with 0 dB unless one is given. Frequency, dot length,
// mode and shift keep their values, so a case may set those before or after the call.
void Enable(TBeaconState& state, int slot, const std::string& text, std::uint16_t attenuation = 0) {
  state.Qrss[slot].Enabled = true;
  state.Qrss[slot].Text = text;
  state.Qrss[slot].Attenuation = attenuation;
}

// One state that must be refused: Setup alters the defaults, and Message is compared whole, so the
// wording and the slot number in it count as behaviour.
struct TRefusalCase {
  const char* Name;
  std::function<void(TBeaconState&)> Setup;
  const char* CwId;
  const char* Message;
  bool WritingBegun;  // the level budget refuses after the player was told to let go
};

TEST(CreateCommand, RefusalsShowTheirMessageAndLeaveTheFileAlone) {
  const TRefusalCase cases[] = {
      {"nothing enabled, even with an identification", [](TBeaconState&) {}, "TEST",
       "No message(s) !", false},
      {"sixteen E in 60 s",
       [](TBeaconState& s) {
         s.CycleLength = 60;
         // An E is one unit on and three off, 4 s at a 1 s dot: sixteen take 64 s. The completed
         // cases show that fifteen, exactly 60 s, still fit.
         Enable(s, 2, std::string(16, 'E'));
       },
       "", "The length of one or more messages exceeds the cycle length !", false},
      {"dot length times units past the cycle",
       [](TBeaconState& s) {
         Enable(s, 1, "E");
         // The 4 units of an E at 46 s each make 184 s, 4 s more than the default cycle.
         s.Qrss[1].DotLength = 46;  // 184 s
       },
       "", "The length of one or more messages exceeds the cycle length !", false},
      {"a cycle of 0 min with a message: the length check comes first",
       [](TBeaconState& s) {
         // The 4 s of the E exceed 0 s, so the length message wins although the cycle is too short
         // as well.
         s.CycleLength = 0;
         Enable(s, 1, "E");
       },
       "", "The length of one or more messages exceeds the cycle length !", false},
      {"a cycle of 9 s",
       [](TBeaconState& s) {
         // The longest cycle that is still refused; one of 10 s is among the completed cases.
         s.CycleLength = 9;
         Enable(s, 1, "");
       },
       "", "The cycle length is too short !", false},
      {"a cycle of 0 with an empty message",
       [](TBeaconState& s) {
         s.CycleLength = 0;
         // An empty text lasts 0 s, which does not exceed a cycle of 0 s, so the length check
         // passes and the cycle's own check is reached.
         Enable(s, 1, "");
       },
       "", "The cycle length is too short !", false},
      {"0 Hz in an enabled slot",
       [](TBeaconState& s) {
         Enable(s, 1, "E");
         Enable(s, 3, "E", 10);
         s.Qrss[3].Frequency = 0;
       },
       "", "Frequency of message 3 is not valid !", false},
      {"half the rate at 5512.5 Hz is 2756.25 Hz",
       [](TBeaconState& s) {
         Enable(s, 7, "E");
         s.Qrss[7].Frequency = 2757;
       },
       "", "Frequency of message 7 is not valid !", false},
      {"11025 Hz at 22050 Hz",
       [](TBeaconState& s) {
         s.SampleRate = 22050;
         Enable(s, 2, "E");
         // Exactly half the rate is already refused: a tone must lie strictly below it. The
         // completed cases take 11024 Hz at the same rate.
         s.Qrss[2].Frequency = 11025;
       },
       "", "Frequency of message 2 is not valid !", false},
      {"slot 1 disabled at 0 Hz carries the identification",
       [](TBeaconState& s) {
         Enable(s, 4, "E");
         // The identification is sent on slot 1's frequency even when that slot is disabled, so
         // the frequency must be valid whenever there is something to identify with.
         s.Qrss[1].Frequency = 0;
       },
       "TEST", "Frequency of message 1 is not valid !", false},
      {"the lowest bad slot is named",
       [](TBeaconState& s) {
         Enable(s, 5, "E", 10);
         Enable(s, 6, "E", 10);
         s.Qrss[5].Frequency = 9000;
         // Both slots are bad, and the message names slot 5, so slots have to be checked in
         // ascending order.
         s.Qrss[6].Frequency = 0;
       },
       "", "Frequency of message 5 is not valid !", false},
      {"an FSK-CW upper tone at half the rate: 2700 + 57 Hz at 5512.5 Hz",
       [](TBeaconState& s) {
         Enable(s, 1, "E");
         Enable(s, 3, "E", 10);
         s.Qrss[3].Frequency = 2700;
         s.Qrss[3].Mode = TKeyingMode::FskCw;
         // 2700 Hz alone is below 2756.25 Hz, but 2700 + 57 = 2757 Hz is not, hence the message
         // about the sum. A shift of 56 would pass.
         s.Qrss[3].Shift = 57;
       },
       "", "Frequency + shift of message 3 is not valid !", false},
      {"a DFCW slot's lower tone is named before its upper one",
       [](TBeaconState& s) {
         Enable(s, 2, "E");
         s.Qrss[2].Frequency = 2757;
         s.Qrss[2].Mode = TKeyingMode::Dfcw;
       },
       "", "Frequency of message 2 is not valid !", false},
      {"fifteen T fill 60 s in DFCW, a sixteenth does not",
       [](TBeaconState& s) {
         s.CycleLength = 60;
         // A dash lasts one unit in DFCW, not three, so a T takes 4 s with its pause and sixteen
         // take 64 s.
         Enable(s, 2, std::string(16, 'T'));
         s.Qrss[2].Mode = TKeyingMode::Dfcw;
       },
       "", "The length of one or more messages exceeds the cycle length !", false},
      {"five slots at 0 dB",
       [](TBeaconState& s) {
         // Amplitudes add up: five full ones give 20 log10(5) = 13.98 dB, shown as 14.0.
         for (int i = 1; i <= 5; ++i) Enable(s, i, "E");
       },
       "", "PEP level (14.0dB) exceeds soundcard limit !", true},
      {"four at 0 dB and one at 50 dB",
       [](TBeaconState& s) {
         for (int i = 1; i <= 4; ++i) Enable(s, i, "E");
         // The fifth slot adds only 0.003 to a sum of 4, so the level still prints as 12.0 dB, the
         // very figure that passes with four slots. The comparison therefore has to use the
         // unrounded sum.
         Enable(s, 8, "E", 50);
       },
       "", "PEP level (12.0dB) exceeds soundcard limit !", true},
  };
  for (const TRefusalCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    const fs::path wave = dir / "Varnel.wav";
    // Known content in the target shows that a refusal neither truncates nor replaces a file that
    // is already there.
    WriteBytes(wave, "earlier file");
    TBeaconState state = Defaults();
    c.Setup(state);
    TRecordingHost host;
    const TCreateOutcome outcome = CreateWaveFile(state, c.CwId, wave.string(), host);
    EXPECT_EQ(outcome.Result, TCreateResult::Refused);
    EXPECT_EQ(outcome.Message, c.Message);
    EXPECT_EQ(host.WritingBeginsCalls, c.WritingBegun ? 1 : 0);
    // Holds for the level refusal too: it comes after the writing call but before the first
    // progress text.
    EXPECT_TRUE(host.ProgressTexts.empty());
    EXPECT_EQ(ReadBytes(wave), "earlier file");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"Varnel.wav"});
  }
}

// One state that must succeed. DecimalSeparator is the character expected in the PEP figure of
// InfoText.
struct TDoneCase {
  const char* Name;
  std::function<void(TBeaconState&)> Setup;
  const char* CwId;
  char DecimalSeparator;
  const char* InfoText;
};

TEST(CreateCommand, CompletedFileHasTheHeaderOfItsSamplesAndShowsThePep) {
  const TDoneCase cases[] = {
      {"four slots at 0 dB fill the budget exactly",
       [](TBeaconState& s) {
         for (int i = 1; i <= 4; ++i) Enable(s, i, "E");
       },
       "", '.', "creating file ... done (PEP = 12.0 dB)"},
      {"the user's decimal separator",
       [](TBeaconState& s) {
         for (int i = 1; i <= 4; ++i) Enable(s, i, "E");
       },
       "", ',', "creating file ... done (PEP = 12,0 dB)"},
      {"one slot at 0 dB", [](TBeaconState& s) { Enable(s, 1, "TEST"); }, "TEST", '.',
       "creating file ... done (PEP = 0.0 dB)"},
      {"one slot at 50 dB", [](TBeaconState& s) { Enable(s, 2, "E", 50); }, "", '.',
       "creating file ... done (PEP = -50.0 dB)"},
      {"fifteen E fill 60 s exactly, at 11025 Hz",
       [](TBeaconState& s) {
         s.CycleLength = 60;
         s.SampleRate = 11025;
         // Fifteen times 4 s equals the cycle, and equality fits. The identification "E" sent
         // along with it does not count towards the message length.
         Enable(s, 1, std::string(15, 'E'));
       },
       "E", '.', "creating file ... done (PEP = 0.0 dB)"},
      {"a 10 s cycle at 22050 Hz, highest tone",
       [](TBeaconState& s) {
         s.CycleLength = 10;
         s.SampleRate = 22050;
         Enable(s, 1, "");
         s.Qrss[1].Frequency = 11024;
       },
       "", '.', "creating file ... done (PEP = 0.0 dB)"},
      {"slot 1 disabled at 0 Hz is fine without an identification",
       [](TBeaconState& s) {
         // The counterpart of the refused case: "+,"  has no Morse, so nothing is sent on slot 1
         // and its 0 Hz does not matter.
         s.Qrss[1].Frequency = 0;
         Enable(s, 2, "E");
       },
       "+,", '.', "creating file ... done (PEP = 0.0 dB)"},
      {"DFCW fits fifteen T in 60 s (90 s in CW); the upper tone just below half the rate",
       [](TBeaconState& s) {
         s.CycleLength = 60;
         Enable(s, 1, std::string(15, 'T'));
         s.Qrss[1].Mode = TKeyingMode::Dfcw;
         s.Qrss[1].Frequency = 2700;
         s.Qrss[1].Shift = 56;
       },
       "", '.', "creating file ... done (PEP = 0.0 dB)"},
      {"a CW slot's shift plays no part",
       [](TBeaconState& s) {
         Enable(s, 1, "E");
         s.Qrss[1].Frequency = 2700;
         s.Qrss[1].Shift = 100;
       },
       "", '.', "creating file ... done (PEP = 0.0 dB)"},
      {"a disabled slot longer than the cycle",
       [](TBeaconState& s) {
         Enable(s, 1, "E");
         s.Qrss[2].Text = "00000";
         // Five zeros are 110 units, so this text would last 110 x 65535 = 7208850 s. It must not
         // cause a refusal, and the slot's string must still end up at CycleLength + 1 characters.
         s.Qrss[2].DotLength = 65535;
       },
       "", '.', "creating file ... done (PEP = 0.0 dB)"},
  };
  for (const TDoneCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    const fs::path wave = dir / "Varnel.wav";
    WriteBytes(wave,
               std::string(200000, 'x'));  // longer than the new file: replaced, not appended to
    TBeaconState state = Defaults();
    c.Setup(state);
    TRecordingHost host;
    const TCreateOutcome outcome =
        CreateWaveFile(state, c.CwId, wave.string(), host, c.DecimalSeparator);
    // A failed ASSERT leaves the whole test, so the cases after it do not run; the checks below
    // would have no finished file to read.
    ASSERT_EQ(outcome.Result, TCreateResult::Done) << outcome.Message;
    EXPECT_EQ(outcome.InfoText, c.InfoText);
    EXPECT_EQ(host.WritingBeginsCalls, 1);
    EXPECT_FALSE(host.ProgressTexts.empty());

    const std::string file = ReadBytes(wave);
    // Must come before the header checks: a shorter file would have no complete header to read,
    // and the unsigned subtraction of 44 would wrap around.
    ASSERT_GT(file.size(), 44u);
    EXPECT_EQ(Long(file, 40), file.size() - 44) << "data size";
    // The RIFF size leaves out the 8 bytes of the chunk's own tag and size field, the data size
    // the whole 44-byte header.
    EXPECT_EQ(Long(file, 4), file.size() - 8) << "RIFF size";
    EXPECT_EQ(Long(file, 24), state.SampleRate);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"Varnel.wav"});
    // Every string has CycleLength + 1 characters and starts silent.
    for (int i = 1; i <= 8; ++i) {
      EXPECT_EQ(state.MessageBits[i].size(), state.CycleLength + 1u) << "slot " << i;
      EXPECT_EQ(state.MessageBits[i][0], '0') << "slot " << i;
    }
  }
}

TEST(CreateCommand, ElementStringsOfTheSlotsAndTheIdentification) {
  TTempDir dir;
  TBeaconState state = Defaults();
  state.CycleLength = 20;
  Enable(state, 1, "A");
  // With 2 s dots each unit becomes two characters, one per second: A is 11 00 111111 000000, 16
  // s. With the leading 0 and four seconds of padding that makes 21 characters.
  state.Qrss[1].DotLength = 2;
  state.Qrss[3].Text = "00000";  // disabled, far longer than the cycle
  state.Qrss[3].DotLength = 30;
  TRecordingHost host;

  ASSERT_EQ(CreateWaveFile(state, "E", (dir / "a.wav").string(), host).Result, TCreateResult::Done);
  EXPECT_EQ(state.MessageBits[1],
            "0"
            "1100111111000000"
            "0000");
  EXPECT_EQ(state.MessageBits[2], std::string(21, '0'));
  // The first dash alone lasts 3 x 30 = 90 s, so the string is cut inside it and shows only ones.
  // A disabled slot gets its string like an enabled one.
  EXPECT_EQ(state.MessageBits[3], "0" + std::string(20, '1'));
  // The identification is in units, not seconds, and is framed by one space on either side.
  // Without any Morse just the two spaces remain, as checked further down.
  EXPECT_EQ(state.CwIdBits, " 1000 ");

  // Each slot's string in its own keying mode: "1" the frequency, "2" the frequency + shift.
  Enable(state, 5, "AN");
  state.Qrss[5].Mode = TKeyingMode::FskCw;
  Enable(state, 6, "AN");
  state.Qrss[6].Mode = TKeyingMode::Dfcw;
  ASSERT_EQ(CreateWaveFile(state, "E", (dir / "m.wav").string(), host).Result, TCreateResult::Done);
  // In FSK-CW the pauses sound as well: key down is 2, key up is 1, and a letter keeps its CW
  // length of 8 units. Zeros follow only once the message is over.
  EXPECT_EQ(state.MessageBits[5],
            "0"
            "21222111"
            "22212111"
            "0000");
  // In DFCW the tone tells the elements apart, 1 for a dot and 2 for a dash, each one unit long,
  // so A and N shrink to 6 units.
  EXPECT_EQ(state.MessageBits[6],
            "0"
            "102000"
            "201000"
            "00000000");

  ASSERT_EQ(CreateWaveFile(state, "+,", (dir / "b.wav").string(), host).Result,
            TCreateResult::Done);
  EXPECT_EQ(state.CwIdBits, "  ");
  // No identification and no silence: the samples that start within 15 s at 5512.5 Hz.
  EXPECT_EQ(Long(ReadBytes(dir / "b.wav"), 40), 2u * 82688);
}

TEST(CreateCommand, StreamedCycleIsTheFileWithoutItsHeader) {
  // Each command gets a state of its own: creating fills in the state it is given.
  const auto twoSlots = [] {
    TBeaconState state = Defaults();
    state.CycleLength = 30;
    state.SampleRate = 11025;
    Enable(state, 1, "TI");
    Enable(state, 4, "M", 6);
    return state;
  };
  TTempDir dir;
  TBeaconState state = twoSlots();
  TRecordingHost fileHost;
  ASSERT_EQ(CreateWaveFile(state, "E", (dir / "a.wav").string(), fileHost, ',').Result,
            TCreateResult::Done);

  TBeaconState streamed = twoSlots();
  TRecordingHost host;
  TVectorSink sink;
  const TCreateOutcome outcome = StreamCycle(streamed, "E", sink, host, ',');
  ASSERT_EQ(outcome.Result, TCreateResult::Done);
  // Slot 1 contributes 1 and slot 4, at 6 dB, about 0.501: 20 log10(1.501) = 3.53 dB.
  EXPECT_EQ(outcome.InfoText, "creating file ... done (PEP = 3,5 dB)");
  EXPECT_EQ(sink.Samples, SamplesOf(ReadBytes(dir / "a.wav")));
  EXPECT_EQ(host.ProgressTexts, fileHost.ProgressTexts);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"a.wav"}) << "streaming writes no file";

  // The same refusals, at the same moments; a sink that gives up ends the stream.
  TBeaconState empty = Defaults();
  TRecordingHost refusedHost;
  const TCreateOutcome refused = StreamCycle(empty, "TEST", sink, refusedHost);
  EXPECT_EQ(refused.Result, TCreateResult::Refused);
  EXPECT_EQ(refused.Message, "No message(s) !");
  EXPECT_EQ(refusedHost.WritingBeginsCalls, 0);
  for (int i = 1; i <= 5; ++i) Enable(empty, i, "E");
  const TCreateOutcome loud = StreamCycle(empty, "", sink, refusedHost);
  EXPECT_EQ(loud.Message, "PEP level (14.0dB) exceeds soundcard limit !");
  // The host is shared by both refused streams, so this count covers the two together: none from
  // the first, one from the level refusal.
  EXPECT_EQ(refusedHost.WritingBeginsCalls, 1);
  TVectorSink failing;
  failing.FailFrom = 1000;
  EXPECT_EQ(StreamCycle(streamed, "E", failing, host).Result, TCreateResult::WriteFailed);
}

TEST(CreateCommand, WriteFailureNamesTheFileAndLeavesNone) {
  TTempDir dir;
  // The folder "gone" is never created, so opening the file fails; the command must not create the
  // folder either.
  const std::string path = (dir / "gone" / "Varnel.wav").string();
  TBeaconState state = Defaults();
  Enable(state, 1, "E");
  TRecordingHost host;
  const TCreateOutcome outcome = CreateWaveFile(state, "", path, host);
  EXPECT_EQ(outcome.Result, TCreateResult::WriteFailed);
  EXPECT_EQ(outcome.Message, "Cannot write \"" + path + "\": No such file or directory");
  EXPECT_TRUE(dir.Names().empty());
}

TEST(CreateCommand, AbandonedWhenTheHostSaysStopAndLeavesNoFile) {
  TTempDir dir;
  TBeaconState state = Defaults();
  // 99 minutes at 22050 Hz would be over 260 MB, so the command has to ask the host long before it
  // is finished.
  state.CycleLength = 5940;
  state.SampleRate = 22050;
  Enable(state, 1, "E");
  TRecordingHost host;
  host.KeepGoing = false;
  const TCreateOutcome outcome = CreateWaveFile(state, "TEST", (dir / "Varnel.wav").string(), host);
  EXPECT_EQ(outcome.Result, TCreateResult::Abandoned);
  // One call means that the first answer to stop is obeyed, with no further question.
  EXPECT_EQ(host.KeepAliveCalls, 1);
  EXPECT_TRUE(dir.Names().empty());
}

TEST(CreateCommand, FullDiskEndsTheCommandWithoutAPartialFile) {
  TTempDir dir;
  // Mounting needs privileges, so the test is skipped without them. From here to the unmount
  // nothing may return early, so no ASSERT belongs in between, or the mount would outlive the
  // test.
  if (::mount("tmpfs", dir.Path.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here";
  TBeaconState state = Defaults();
  // 175 s of samples at 2 bytes each come to 3858750 bytes, so the 1 MB disk fills up in the
  // middle of writing.
  state.SampleRate = 11025;  // 180 s: about 3.8 MB
  Enable(state, 1, "E");
  TRecordingHost host;
  const std::string path = (dir / "Varnel.wav").string();
  const TCreateOutcome outcome = CreateWaveFile(state, "", path, host);
  // Listed while the small disk is still mounted: unmounting takes its files away, and a partial
  // file would go unnoticed.
  const std::vector<std::string> left = dir.Names();
  ::umount(dir.Path.c_str());
  EXPECT_EQ(outcome.Result, TCreateResult::WriteFailed);
  EXPECT_EQ(outcome.Message, "Cannot write \"" + path + "\": No space left on device");
  EXPECT_TRUE(left.empty());
}

}  // namespace
}  // namespace varnel
