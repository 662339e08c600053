/*
 * Checks the settings file from its bytes to the beacon's state and back. FormatSettings turns a
 * state and the identification text into lines; ParseSettings reads lines over a state that
 * already holds the defaults and returns the identification, and ValidateSettings then brings
 * values into range. StartUpState does all this for a file and collects warnings, and
 * WriteSettingsFile saves. Line order, CR LF ends and the number conversions are pinned exactly,
 * so a change on either side shows here. Tests that touch files work in a temporary directory of
 * their own.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>

#include "morse/Morse.h"
#include "settings/SettingsFile.h"
#include "support/Bytes.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

TBeaconState Defaults() {
  TBeaconState state;
  SetDefaults(state);
  return state;
}

using test::ReadBytes;
using test::WriteBytes;

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name make the directory its own, so tests run at the same time
    // in separate processes do not meet in one.
    Dir = fs::temp_directory_path() /
          ("varnel-settings-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  fs::path Dir;
};

TEST(SettingsFile, DefaultsWriteTheKnownFortyFiveLines) {
  const std::string bytes = FormatSettings(Defaults(), "");
  std::string expected;
  // Five lines for each of the 8 slots and five more make 45. The frequencies go up by 10 from 800
  // in slot 1 to 870 in slot 8, and slot 1 alone has attenuation 0. An empty text still has the
  // space after its key.
  for (int n = 1; n <= 8; ++n) {
    const std::string d = std::to_string(n);
    expected += "S" + d + " FALSE\r\nM" + d + " \r\nD" + d + " 1\r\nF" + d + " " +
                std::to_string(800 + 10 * (n - 1)) + "\r\nA" + d + " " + (n == 1 ? "0" : "50") +
                "\r\n";
  }
  expected += "CY 180\r\nSR 5512\r\nID \r\nSP 15\r\nLV 50\r\n";
  EXPECT_EQ(bytes, expected);
}

TEST(SettingsFile, WrittenFileReadsBackToTheSameState) {
  TBeaconState written = Defaults();
  // Values that are easily damaged on the way: outer spaces, bytes above 127, zeros, and 65535,
  // the largest an unsigned 16-bit field holds. ParseSettings alone must bring them back.
  written.Qrss[1] = {true, " PA0XYZ /B ", 30, 2700, 0};
  written.Qrss[3] = {false, "\xC4\xD6 lower case", 7, 300, 49};
  written.Qrss[8] = {true, "E", 0, 0, 65535};
  written.CycleLength = 5940;
  written.SampleRate = 22050;
  written.Wpm = 25;
  written.AudioLevel = 0;
  const std::string bytes = FormatSettings(written, " ID WITH SPACES ");

  TBeaconState read = Defaults();
  const auto cwId = ParseSettings(bytes, read);
  ASSERT_TRUE(cwId.has_value());
  EXPECT_EQ(*cwId, " ID WITH SPACES ");
  EXPECT_EQ(FormatSettings(read, *cwId), bytes);
}

TEST(SettingsFile, OptionalLinesRoundTripAfterTheFortyFive) {
  TBeaconState written = Defaults();
  written.Qrss[2].Mode = TKeyingMode::FskCw;
  written.Qrss[2].Shift = 3;
  written.Qrss[5].Mode = TKeyingMode::Dfcw;  // default shift, still written with the mode
  written.Qrss[7].DotLength = 3;
  // 600 ms is allowed because the dot of slot 7 is 3 s long and the edge may take up to half of
  // it, 1500 ms. With the default dot of 1 s, validation would put the edge back to its default.
  written.Qrss[7].EdgeMs = 600;
  written.LockToUtcFrames = true;
  written.SoundDevice = "plughw:CARD=Rig,DEV=0";
  written.PttMethod = "rigctld:127.0.0.1:4599";
  written.PttLeadMs = 0;
  written.PttTailMs = 350;
  written.PttPerCycle = true;
  const std::string bytes = FormatSettings(written, "ID");
  const std::string base = FormatSettings(Defaults(), "ID");
  // K2 is the first optional line, so what stands before it must be the 45 fixed lines.
  const std::string fortyFive = bytes.substr(0, bytes.find("K2 "));
  EXPECT_EQ(std::count(fortyFive.begin(), fortyFive.end(), '\n'), 45);
  EXPECT_EQ(bytes.substr(fortyFive.size()),
            "K2 FSK\r\nH2 3\r\nK5 DFCW\r\nH5 5\r\nE7 600\r\nUT TRUE\r\n"
            "DV plughw:CARD=Rig,DEV=0\r\nPT rigctld:127.0.0.1:4599\r\nPL 0\r\nPR 350\r\n"
            "PC TRUE\r\n");

  TBeaconState read = Defaults();
  ParseSettings(bytes, read);
  // Validation must leave all these values as they are, for the text is compared again after it.
  ValidateSettings(read, "ID");
  EXPECT_EQ(FormatSettings(read, "ID"), bytes);

  // Back at their defaults, the values leave no line behind.
  read.Qrss[2].Mode = read.Qrss[5].Mode = TKeyingMode::Cw;
  read.Qrss[7].EdgeMs = DefaultEdgeMs;
  read.Qrss[7].DotLength = 1;
  read.LockToUtcFrames = read.PttPerCycle = false;
  read.SoundDevice = DefaultSoundDevice;
  read.PttMethod = NoPtt;
  read.PttLeadMs = DefaultPttLeadMs;
  read.PttTailMs = DefaultPttTailMs;
  // The shift of slot 2 is still 3 here and yet no H2 line may appear: with the mode back at CW,
  // the shift is not written.
  EXPECT_EQ(FormatSettings(read, "ID"), base);
}

TEST(SettingsFile, TimetableAndWsprLinesRoundTripAndLeaveNothingWhenUnused) {
  TBeaconState written = Defaults();
  written.PttMethod = "rigctld:127.0.0.1:4532";
  written.WsprCall = "k1abc";
  written.WsprLocator = "FN42";
  written.WsprPower = "37";
  written.WsprAudioHz = 1400;
  written.Timetable[1] = TTimetableEntry{TTransmissionKind::Qrss, 10, 0, 10'138'700};
  // No dial is given, so the line written ends after the minute: T4 WSPR 10 8.
  written.Timetable[4] = TTimetableEntry{TTransmissionKind::Wspr, 10, 8, {}};
  const std::string bytes = FormatSettings(written, "ID");
  const std::string base = FormatSettings(Defaults(), "ID");
  EXPECT_EQ(bytes.substr(bytes.find("PT ")),
            "PT rigctld:127.0.0.1:4532\r\nWC k1abc\r\nWL FN42\r\nWP 37\r\nWA 1400\r\n"
            "T1 QRSS 10 0 10.138700\r\nT4 WSPR 10 8\r\n");

  TBeaconState read = Defaults();
  std::vector<std::string> warnings;
  ParseSettings(bytes, read, &warnings);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(FormatSettings(read, "ID"), bytes);
  EXPECT_EQ(read.Timetable[4], written.Timetable[4]);
  EXPECT_FALSE(read.Timetable[2].has_value());

  read.PttMethod = NoPtt;
  read.WsprCall.clear();
  read.WsprLocator.clear();
  read.WsprPower.clear();
  read.WsprAudioHz = DefaultWsprAudioHz;
  read.Timetable[1].reset();
  read.Timetable[4].reset();
  EXPECT_EQ(FormatSettings(read, "ID"), base);
}

TEST(SettingsFile, BadTimetableAndWsprLinesAreSaidOnceAndLoseNothing) {
  struct Case {
    const char* lines;
    std::function<bool(const TBeaconState&)> holds;
    const char* said;  // the start of the one warning, or none
  };
  // Holds when this is the single unread line and it is kept whole, key included.
  const auto unread = [](const TBeaconState& s, const char* line) {
    return s.TimetableUnread.size() == 1 && s.TimetableUnread[0].Line == line;
  };
  const Case cases[] = {
      {"T2 WSPR 10 8", [](const TBeaconState& s) { return s.Timetable[2].has_value(); }, nullptr},
      // A T line that gives no entry is kept, unread, to refuse the timetable.
      {"T2 WSPR 10 10", [&](const TBeaconState& s) { return unread(s, "T2 WSPR 10 10"); },
       "line \"T2 WSPR 10 10\" cannot be read, and refuses the timetable: the minute must be"},
      {"T1 WSPR 10 8 -14.0956",
       [&](const TBeaconState& s) { return !s.Timetable[1] && unread(s, "T1 WSPR 10 8 -14.0956"); },
       "line \"T1 WSPR 10 8 -14.0956\" cannot be read, and refuses the timetable: the dial must "
       "be"},
      {"T9 WSPR 10 8", [&](const TBeaconState& s) { return unread(s, "T9 WSPR 10 8"); },
       "line \"T9 WSPR 10 8\" cannot be read, and refuses the timetable: the timetable's entries "
       "are T1 to T8, not T9"},
      {"T0 QRSS 10 0", [&](const TBeaconState& s) { return unread(s, "T0 QRSS 10 0"); },
       "line \"T0 QRSS 10 0\" cannot be read, and refuses the timetable: the timetable's entries "
       "are T1 to T8, not T0"},
      {"T10 QRSS 10 0", [&](const TBeaconState& s) { return unread(s, "T10 QRSS 10 0"); },
       "line \"T10 QRSS 10 0\" cannot be read, and refuses the timetable: the timetable's "
       "entries are T1 to T8, not T10"},
      {"T1WSPR 10 8", [&](const TBeaconState& s) { return unread(s, "T1WSPR 10 8"); },
       "line \"T1WSPR 10 8\" cannot be read, and refuses the timetable: a space must follow T1"},
      // The first line of an entry stands; a second is said and refuses the timetable.
      {"T3 QRSS 10 0\rT3 QRSS 20 0",
       [&](const TBeaconState& s) {
         return s.Timetable[3]->EveryMinutes == 10 && unread(s, "T3 QRSS 20 0");
       },
       "line \"T3 QRSS 20 0\" cannot be read, and refuses the timetable: entry 3 is given by an "
       "earlier line"},
      {"T3 QRSS 10 0\rT3 QRSS 10 0 ten",
       [](const TBeaconState& s) { return s.Timetable[3]->EveryMinutes == 10; }, "line"},
      // The station's lines are kept as they stand, and judged where WSPR is sent.
      {"WP 61", [](const TBeaconState& s) { return s.WsprPower == "61"; }, nullptr},
      {"WP 37.0", [](const TBeaconState& s) { return s.WsprPower == "37.0"; }, nullptr},
      {"WA 1399", [](const TBeaconState& s) { return s.WsprAudioHz == DefaultWsprAudioHz; },
       "line \"WA 1399\" ignored"},
      {"WA 1600", [](const TBeaconState& s) { return s.WsprAudioHz == 1600; }, nullptr},
      {"WC PJ4/K1ABC", [](const TBeaconState& s) { return s.WsprCall == "PJ4/K1ABC"; }, nullptr},
      {"WL ??", [](const TBeaconState& s) { return s.WsprLocator == "??"; }, nullptr},
      // Validation sends any other rate at 5512.5 Hz: said, as WSPR would go out on it.
      {"SR 44100", [](const TBeaconState& s) { return s.SampleRate == 44100; },
       "line \"SR 44100\" ignored: the sample rate must be 5512, 11025 or 22050; 5512 (5512.5 Hz) "
       "is used"},
      {"SR 11025", [](const TBeaconState& s) { return s.SampleRate == 11025; }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    TBeaconState state = Defaults();
    std::vector<std::string> warnings;
    ParseSettings(c.lines, state, &warnings);
    EXPECT_TRUE(c.holds(state));
    // ASSERT, because the next step reads warnings[0].
    ASSERT_EQ(warnings.size(), c.said ? 1u : 0u);
    if (c.said) {
      EXPECT_EQ(warnings[0].substr(0, std::string(c.said).size()), c.said);
    }
    // Written back, every line reads to the same state.
    TBeaconState again = Defaults();
    // An unread line has to be written back too: were it dropped on saving, the next start would
    // accept a timetable that this one refuses.
    ParseSettings(FormatSettings(state, ""), again);
    EXPECT_EQ(FormatSettings(again, ""), FormatSettings(state, ""));
    EXPECT_EQ(again.TimetableUnread, state.TimetableUnread);
  }
}

TEST_F(TempDir, ALineEndOfLfAloneIsSaidWithTheMend) {
  const fs::path file = Dir / "Varnel.set";
  // Without a CR the file is one line with the key CY. Its value, 600 followed by an LF and the T1
  // text, is no number, so the cycle is 180 and not 600.
  WriteBytes(file, "CY 600\nT1 QRSS 10 0\n");
  TBeaconState state;
  const TStartUp loaded = StartUpState(state, file.string());
  EXPECT_EQ(state.CycleLength, 180) << "one line, as the window has always read it";
  EXPECT_EQ(loaded.LineEndProblem,
            "\"" + file.string() +
                "\": its lines end in LF alone, not CR LF, so it reads as one line and the "
                "settings keep their defaults; mend it with unix2dos, or set the beacon up in the "
                "window, which saves it with CR LF");
  ASSERT_EQ(loaded.Warnings.size(), 1u);
  EXPECT_EQ(loaded.Warnings[0], loaded.LineEndProblem);

  // None of these may be taken for an LF file: CR LF ends, a single line with no end, and CR ends
  // with an LF inside a text.
  for (const char* fine : {"CY 600\r\n", "CY 600", "CY 600\rM1 A\nB\r"}) {
    WriteBytes(file, fine);
    EXPECT_EQ(StartUpState(state, file.string()).LineEndProblem, "") << fine;
  }
}

TEST_F(TempDir, StartUpNamesTheFileOfAnIgnoredLine) {
  const fs::path file = Dir / "Varnel.set";
  // A period of 0 refuses the line, but reading goes on: the CY 600 after it still takes effect.
  WriteBytes(file, "T1 QRSS 0 0\r\nCY 600\r\n");
  TBeaconState state;
  const TStartUp loaded = StartUpState(state, file.string());
  ASSERT_EQ(loaded.Warnings.size(), 1u);
  EXPECT_EQ(loaded.Warnings[0], "\"" + file.string() +
                                    "\": line \"T1 QRSS 0 0\" cannot be read, and refuses the "
                                    "timetable: the period must be 1 to 1440 minutes, not \"0\"");
  EXPECT_EQ(state.CycleLength, 600);
}

TEST(SettingsFile, OptionalLinesWithBadValuesGiveTheirDefaults) {
  struct Case {
    const char* line;
    std::function<bool(const TBeaconState&)> holds;
  };
  // Limits are marked from both sides: shift 100 is taken and 101 is not, a tail of 5000 ms is
  // taken and a lead of 5001 is not. Words are matched exactly, so fsk in small letters, FSK with
  // a trailing space and true in small letters fail. A $ marks a hexadecimal number, so $A is 10.
  const Case cases[] = {
      {"K1 fsk", [](const TBeaconState& s) { return s.Qrss[1].Mode == TKeyingMode::Cw; }},
      {"K1 FSK ", [](const TBeaconState& s) { return s.Qrss[1].Mode == TKeyingMode::Cw; }},
      {"K1 DFCW", [](const TBeaconState& s) { return s.Qrss[1].Mode == TKeyingMode::Dfcw; }},
      {"H1 0", [](const TBeaconState& s) { return s.Qrss[1].Shift == DefaultShift; }},
      {"H1 101", [](const TBeaconState& s) { return s.Qrss[1].Shift == DefaultShift; }},
      {"H1 100", [](const TBeaconState& s) { return s.Qrss[1].Shift == 100; }},
      {"H1 $A", [](const TBeaconState& s) { return s.Qrss[1].Shift == 10; }},
      {"H1 -65531", [](const TBeaconState& s) { return s.Qrss[1].Shift == DefaultShift; }},
      {"E1 9", [](const TBeaconState& s) { return s.Qrss[1].EdgeMs == DefaultEdgeMs; }},
      {"E1 ms", [](const TBeaconState& s) { return s.Qrss[1].EdgeMs == DefaultEdgeMs; }},
      // Slot 1's dot length is 1 s: 500 ms is half of it, 501 ms too long.
      {"E1 500", [](const TBeaconState& s) { return s.Qrss[1].EdgeMs == 500; }},
      {"E1 501", [](const TBeaconState& s) { return s.Qrss[1].EdgeMs == DefaultEdgeMs; }},
      {"D1 3\rE1 1500", [](const TBeaconState& s) { return s.Qrss[1].EdgeMs == 1500; }},
      {"E1 1500\rD1 3", [](const TBeaconState& s) { return s.Qrss[1].EdgeMs == 1500; }},
      {"UT true", [](const TBeaconState& s) { return !s.LockToUtcFrames; }},
      {"PT rigctld:", [](const TBeaconState& s) { return s.PttMethod == NoPtt; }},
      {"PT serial:/dev/ttyS0:cts", [](const TBeaconState& s) { return s.PttMethod == NoPtt; }},
      {"PT cm108:/dev/hidraw1",
       [](const TBeaconState& s) { return s.PttMethod == "cm108:/dev/hidraw1"; }},
      {"PL 5001", [](const TBeaconState& s) { return s.PttLeadMs == DefaultPttLeadMs; }},
      {"PR -1", [](const TBeaconState& s) { return s.PttTailMs == DefaultPttTailMs; }},
      {"PR 5000", [](const TBeaconState& s) { return s.PttTailMs == 5000; }},
      {"DV hw:1\rDV pulse", [](const TBeaconState& s) { return s.SoundDevice == "pulse"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TBeaconState state = Defaults();
    ParseSettings(c.line, state);
    // The edge limit depends on the dot length, which may come on a later line, so it can be
    // judged only after all lines are read: E1 1500 before D1 3 is good, since half of 3 s is 1500
    // ms.
    ValidateSettings(state, "");
    EXPECT_TRUE(c.holds(state));
  }
}

TEST(SettingsFile, ValuesThatDoNotConvertTakeTheirFallbacks) {
  TBeaconState state = Defaults();
  ParseSettings(
      "D1 5 \rD2  5\rD3 0\rF4 abc\rA5 x\rCY 70000\rSR z\rSP -\rLV 150\rA2 $1E\rF3 0x1e\rD4 -1\r",
      state);
  // The fallback for a value that does not convert can differ from the default: a dot length
  // becomes 3, though a slot at its defaults has 1.
  EXPECT_EQ(state.Qrss[1].DotLength, 3);  // a trailing space fails
  EXPECT_EQ(state.Qrss[2].DotLength, 5);  // a leading space does not
  EXPECT_EQ(state.Qrss[3].DotLength, 0);  // no range check on reading
  EXPECT_EQ(state.Qrss[4].Frequency, 830);
  EXPECT_EQ(state.Qrss[5].Attenuation, 0);  // the fallback, not the default of 50
  // The number is cut to 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(state.CycleLength, 4464);
  EXPECT_EQ(state.SampleRate, 5512);
  EXPECT_EQ(state.Wpm, 15);
  EXPECT_EQ(state.AudioLevel, 150);  // validation caps it later
  // Both $ and 0x mark hexadecimal, and 1E is 30.
  EXPECT_EQ(state.Qrss[2].Attenuation, 30);
  EXPECT_EQ(state.Qrss[3].Frequency, 30);
  // -1 wraps round in an unsigned 16-bit field: 65536 - 1.
  EXPECT_EQ(state.Qrss[4].DotLength, 65535);
}

TEST(SettingsFile, KeysAndLineEnds) {
  struct Case {
    const char* name;
    std::string bytes;
    bool slot1Enabled;
    std::string slot3Text;
    std::uint16_t cycle;
  };
  // A cycle of 180 is the default, so it shows that a CY line had no effect. After a CR one LF is
  // skipped; a second one belongs to the next line, whose key then begins with LF, so its CY 60 is
  // not read. A key with an empty value leaves the earlier text standing, while a later line with
  // a value replaces it.
  const Case cases[] = {
      {"lower-case true", "S1 true\r\n", false, "", 180},
      {"TRUE with a space", "S1 TRUE \r\n", false, "", 180},
      {"TRUE", "S1 TRUE\r\n", true, "", 180},
      {"last duplicate wins", "M3 FIRST\r\nM3 SECOND\r\n", false, "SECOND", 180},
      {"key alone leaves the field", "M3 KEEP\r\nM3 \r\n", false, "KEEP", 180},
      {"keys are case-sensitive", "cy 60\r\ns1 TRUE\r\n", false, "", 180},
      {"third character must be a space", "CY:60\r\nS1xTRUE\r\n", false, "", 180},
      {"slot digit out of range", "S9 TRUE\r\nS0 TRUE\r\n", false, "", 180},
      {"LF alone does not end a line", "CY 60\nS1 TRUE\nM3 X\n", false, "", 180},
      {"LF-only file is one line with the first key", "M3 A\nS1 TRUE\n", false, "A\nS1 TRUE\n",
       180},
      {"CR alone ends a line", "CY 60\rS1 TRUE", true, "", 60},
      {"LF after CR skipped, a second LF kept", "M3 A\r\n\nCY 60\r\n", false, "A", 180},
      {"Ctrl-Z ends the file", "CY 60\r\n\x1AS1 TRUE\r\n", false, "", 60},
      {"any order", "CY 120\r\nM3 Z\r\nS1 TRUE", true, "Z", 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBeaconState state = Defaults();
    ParseSettings(c.bytes, state);
    EXPECT_EQ(state.Qrss[1].Enabled, c.slot1Enabled);
    EXPECT_EQ(state.Qrss[3].Text, c.slot3Text);
    EXPECT_EQ(state.CycleLength, c.cycle);
  }
}

TEST(SettingsFile, ValidationAfterReading) {
  struct Case {
    std::string bytes;
    std::uint16_t sampleRate, wpm, level;
    std::string cycleBox;
  };
  // The level -5 is read as 65531, so it is capped at 100 and not raised to 0. The cycle is shown
  // in whole minutes, and a half goes to the even neighbour: 150 s is 2.5 and gives 2, 210 s is
  // 3.5 and gives 4, 90 s is 1.5 and gives 2. 70000 is read as 4464 s, or 74.4 minutes, and gives
  // 74.
  const Case cases[] = {
      {"SR 8000\rSP 13\rLV 150\rCY 150", 5512, 15, 100, "2"},
      {"SR 11025\rSP 8\rLV -5\rCY 210", 11025, 8, 100, "4"},
      {"SR 22050\rSP 25\rLV 0\rCY 70000", 22050, 25, 0, "74"},
      {"CY 90", 5512, 15, 50, "2"},
      {"CY 0", 5512, 15, 50, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    TBeaconState state = Defaults();
    ParseSettings(c.bytes, state);
    ValidateSettings(state, "");
    EXPECT_EQ(state.SampleRate, c.sampleRate);
    EXPECT_EQ(state.Wpm, c.wpm);
    EXPECT_EQ(state.AudioLevel, c.level);
    EXPECT_EQ(CycleMinutesText(state.CycleLength), c.cycleBox);
  }
}

TEST_F(TempDir, StartUpReadsCutsAndComputesTheIdentification) {
  const fs::path file = Dir / "Varnel.set";
  // The speed comes after the identification; the length must still be the one at 25 WPM.
  WriteBytes(file, "M1 " + std::string(40, 'E') + "\r\nID test de pa0xyz\r\nSP 25\r\nS1 TRUE\r\n");
  // Left as constructed: StartUpState has to put in the defaults itself, as slot 2's attenuation
  // of 50 shows below.
  TBeaconState state;
  const TStartUp loaded = StartUpState(state, file.string());
  EXPECT_TRUE(loaded.SettingsRead);
  EXPECT_EQ(loaded.CwIdText, "TEST DE PA0XYZ");
  EXPECT_EQ(state.Qrss[1].Text, std::string(25, 'E'));
  EXPECT_TRUE(state.Qrss[1].Enabled);
  // The length depends on the speed, so it has to be worked out after the last line is read, with
  // 25 and not the default 15.
  EXPECT_EQ(state.CwIdLength, CwIdLengthFor("TEST DE PA0XYZ", 25));
  EXPECT_EQ(state.Qrss[2].Attenuation, 50);

  // No file: the defaults, silently.
  TBeaconState fresh;
  const TStartUp none = StartUpState(fresh, (Dir / "missing.set").string());
  EXPECT_FALSE(none.SettingsRead);
  EXPECT_EQ(none.CwIdText, "");
  EXPECT_EQ(FormatSettings(fresh, ""), FormatSettings(Defaults(), ""));
}

TEST_F(TempDir, IdentificationLongerThanTheBoxStaysWhole) {
  const fs::path file = Dir / "Varnel.set";
  const std::string id(40, 'e');
  WriteBytes(file, "ID " + id + "\r\n");
  TBeaconState state;
  // The identification is put in capitals but not cut, unlike a slot's text, which ends at 25
  // characters.
  EXPECT_EQ(StartUpState(state, file.string()).CwIdText, std::string(40, 'E'));
}

TEST_F(TempDir, WriteReplacesTheFileWhole) {
  const fs::path file = Dir / "Varnel.set";
  // Writing over the old bytes without shortening the file would leave x's at its end.
  WriteBytes(file, std::string(5000, 'x'));  // longer than what replaces it
  TBeaconState state = Defaults();
  state.Qrss[2].Text = "CQ";
  ASSERT_TRUE(WriteSettingsFile(file.string(), state, "ID"));
  EXPECT_EQ(ReadBytes(file), FormatSettings(state, "ID"));
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1)
      << "no temporary file may be left behind";
}

TEST_F(TempDir, FailedWriteKeepsTheOldFile) {
  // A 16 KiB filesystem already full: the new file cannot be written.
  const fs::path mountPoint = Dir / "full";
  fs::create_directories(mountPoint);
  // From here on only EXPECT is used, which carries on after a failure, so the umount at the end
  // is reached before TearDown deletes the directory.
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=16k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  const fs::path file = mountPoint / "Varnel.set";
  const std::string old = "CY 60\r\n";
  WriteBytes(file, old);
  WriteBytes(mountPoint / "filler",
             std::string(64 * 1024, 'f'));  // fills it; the write is cut short

  TBeaconState state = Defaults();
  state.Qrss[1].Text = std::string(25, 'Q');
  // With 4000 characters of identification the new content finds no room, and the failure has to
  // come back as false.
  EXPECT_FALSE(WriteSettingsFile(file.string(), state, std::string(4000, 'I')));
  // Opening the old file itself for writing would have emptied it before the write failed.
  EXPECT_EQ(ReadBytes(file), old);
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(mountPoint)) entries += entry.path() != file;
  EXPECT_EQ(entries, 1) << "only the filler; no temporary file left";
  ::umount(mountPoint.c_str());
}

TEST_F(TempDir, WriteIntoAMissingDirectoryFailsQuietly) {
  // The failure must come back as false: an exception would fail the test.
  EXPECT_FALSE(WriteSettingsFile((Dir / "no" / "such" / "Varnel.set").string(), Defaults(), ""));
}

}  // namespace
}  // namespace varnel
