/*
 * Runs the built program as a child process and checks its exit status, both output streams and
 * the files it leaves. A test writes a settings file into its own directory, Run starts the
 * program there, and Files lists what is there afterwards without the scratch directory that holds
 * the captured output. The interruption tests go through Spawn, Writing, a signal and Finish in
 * that order, because the signal must arrive while the wave file is being written. The statuses
 * expected here are 0 for success, 1 for a beacon cycle that is refused, 2 for a bad command line,
 * file or device, and 130 for a signal the program handles.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CliFixture.h"
#include "support/FileKinds.h"

namespace {

using namespace varnel::test;

// Slot 1 has 0 dB attenuation by default and the others 50 dB, so slots 2 to 4 need their A lines
// to be at full level. Four equal full-level tones can add up to four times the amplitude of one:
// 20 log10(4) = 12.04, the "PEP = 12.0 dB" that render reports.
const std::string FourFullSlots =
    Settings({"S1 TRUE", "M1 E", "S2 TRUE", "M2 T", "A2 0", "S3 TRUE", "M3 I", "A3 0", "S4 TRUE",
              "M4 M", "A4 0", "CY 60", "SR 11025", "ID test", "SP 20"});

// Runs in an empty directory, so help must work without a settings file. Output goes to stdout and
// stderr stays empty, the reverse of the usage errors below.
TEST_F(Cli, HelpForTheProgramAndEachCommand) {
  const std::vector<std::vector<std::string>> cases = {
      {"--help"}, {"check", "--help"}, {"render", "--help"}, {"preview", "--help"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.size() == 1 ? args[0] : args[0] + " " + args[1]);
    const TRun run = Run(args);
    EXPECT_EQ(run.Status, 0);
    EXPECT_TRUE(run.Out.starts_with("usage: varnel-cli")) << run.Out;
    EXPECT_EQ(run.Err, "");
  }
  EXPECT_TRUE(Files().empty()) << "help reads and writes nothing";

  const TRun version = Run({"--version"});
  EXPECT_EQ(version.Status, 0);
  EXPECT_EQ(version.Out, "varnel-cli 1.00\n");
  EXPECT_EQ(version.Err, "");
}

// The hint names the command when one was recognised, and otherwise the program. An option written
// with "=" and nothing after it counts as lacking its value, and a flag given a value is refused
// rather than having the value ignored.
TEST_F(Cli, UsageErrorsGiveOneLineWithAHint) {
  struct {
    std::vector<std::string> Args;
    const char* Line;
  } cases[] = {
      {{}, "varnel-cli: no command given (try 'varnel-cli --help')"},
      {{"play"}, "varnel-cli: unknown command 'play' (try 'varnel-cli --help')"},
      {{"--version", "check"}, "varnel-cli: unexpected argument 'check' (try 'varnel-cli --help')"},
      {{"check", "--output", "x.wav"},
       "varnel-cli: unknown option '--output' for check (try 'varnel-cli check --help')"},
      {{"render", "--json"},
       "varnel-cli: unknown option '--json' for render (try 'varnel-cli render --help')"},
      {{"render", "--output"},
       "varnel-cli: --output needs a file name (try 'varnel-cli render --help')"},
      {{"check", "--settings="},
       "varnel-cli: --settings needs a file name (try 'varnel-cli check --help')"},
      {{"check", "--json=yes"},
       "varnel-cli: --json takes no value (try 'varnel-cli check --help')"},
      {{"render", "Varnel.wav"},
       "varnel-cli: unexpected argument 'Varnel.wav' (try 'varnel-cli render --help')"},
  };
  // The whole of stderr is compared, so a second line of output would fail the case as well as a
  // wrong word.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    const TRun run = Run(c.Args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, std::string(c.Line) + "\n");
    EXPECT_EQ(run.Out, "");
  }
  EXPECT_TRUE(Files().empty());
}

TEST_F(Cli, NamedSettingsFileMustExistWhileTheDefaultOneMayBeMissing) {
  // A directory under a settings name shows that existing is not enough: the name is found, but
  // the error differs from that for a missing file.
  fs::create_directory(Dir / "Folder.set");
  for (const char* command : {"check", "render"}) {
    SCOPED_TRACE(command);
    const TRun missing = Run({command, "--settings", "Beacon.set"});
    EXPECT_EQ(missing.Status, 2);
    EXPECT_EQ(missing.Err, "varnel-cli: settings file \"Beacon.set\" does not exist\n");
    const TRun folder = Run({command, "--settings", "Folder.set"});
    EXPECT_EQ(folder.Status, 2);
    EXPECT_EQ(folder.Err, "varnel-cli: settings file \"Folder.set\" is a directory\n");
  }
  // The render runs above stopped at the settings file. Had one gone on with the defaults, a wave
  // file would be listed here.
  EXPECT_EQ(Files(), std::vector<std::string>{"Folder.set"}) << "nothing rendered";

  // Without --settings the absence of Varnel.set is no error: the table is printed from the
  // defaults, down to the last slot.
  const TRun defaults = Run({"check"});
  EXPECT_EQ(defaults.Status, 0);
  EXPECT_NE(defaults.Out.find("defaults (no Varnel.set)"), std::string::npos) << defaults.Out;
  EXPECT_NE(defaults.Out.find("\n8     no   \"\""), std::string::npos) << defaults.Out;
}

TEST_F(Cli, CheckJsonDescribesTheBeaconAsTheWindowWouldShowIt) {
  // The file holds single Latin-1 bytes (C9 and E9 for the two cases of the accented letter), and
  // several values are beyond what is accepted: a text of 30 characters where 25 are kept, an
  // unknown sample rate and a level of 150.
  WriteBytes(Dir / "Beacon.set",
             Settings({"S1 TRUE", "M1 CQ \xC9T\xC9", "D1 2", "S3 TRUE",
                       "M3 " + std::string(30, '0'), "F3 2700", "A3 20", "M5 EEE", "D5 7", "CY 150",
                       "SR 8000", "ID pa0xyz/b \xE9t\xE9 long identification", "SP 25", "LV 150"}));
  const TRun run = Run({"check", "--settings", "Beacon.set", "--json"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // A rate of its own goes out at 5512.5 Hz, and is said.
  EXPECT_EQ(run.Err,
            "varnel-cli: \"Beacon.set\": line \"SR 8000\" ignored: the sample rate must be 5512, "
            "11025 or 22050; 5512 (5512.5 Hz) is used\n");
  const auto json = nlohmann::ordered_json::parse(run.Out);  // exactly one object, or this throws

  // The order of the keys is part of what is checked. It survives parsing because ordered_json
  // keeps the order of insertion, where nlohmann::json would sort the keys by name.
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"AppTitle", "CycleLength", "CwIdLength", "Wpm", "SampleRate",
                                      "AudioLevel", "CycleMinutes", "CwId", "CwIdTiming", "Qrss"}));
  EXPECT_EQ(json["AppTitle"], "Varnel v1.00");
  EXPECT_EQ(json["CycleLength"], 150);
  // 150 s is 2.5 minutes, shown as whole minutes and as a text, unlike the numeric length above.
  EXPECT_EQ(json["CycleMinutes"], "2");
  EXPECT_EQ(json["SampleRate"], 5512);  // an unknown rate falls back
  EXPECT_EQ(json["Wpm"], 25);
  // LV 150 comes out as 100.
  EXPECT_EQ(json["AudioLevel"], 100);
  // Upper-cased (é to É as well) and never cut; 288 units (É has none) at 1.2 / 25 s.
  EXPECT_EQ(json["CwId"], "PA0XYZ/B \u00C9T\u00C9 LONG IDENTIFICATION");
  EXPECT_EQ(json["CwIdLength"], 14);
  EXPECT_EQ(json["CwIdTiming"], "14 seconds (119 sec. remaining)");

  const auto& slots = json["Qrss"];
  ASSERT_EQ(slots.size(), 8u);
  const auto& one = slots[0];
  EXPECT_EQ(one["Slot"], 1);
  EXPECT_EQ(one["Enabled"], true);
  EXPECT_EQ(one["Text"], "CQ \u00C9T\u00C9");  // bytes read as Latin-1
  EXPECT_EQ(one["DotLength"], 2);
  // The remaining time agrees with cycle less identification, message and a gap of six dots plus 3
  // s: 150 - 14 - 76 - (6 * 2 + 3) = 45. The longer dots of slot 5 below cost more gap: 150 - 14 -
  // 84 - (6 * 7 + 3) = 7.
  EXPECT_EQ(one["Timing"], "76 seconds (45 sec. remaining)");
  EXPECT_EQ(one["Code"], 0);
  EXPECT_EQ(one["LabelColour"], 0xD0FFD0);
  // 25 zeros (cut from 30) of 22 units: 550 s where 136 s are left after the identification.
  const auto& three = slots[2];
  EXPECT_EQ(three["Text"], std::string(25, '0'));
  EXPECT_EQ(three["Frequency"], 2700);
  EXPECT_EQ(three["Attenuation"], 20);
  // The overflow is counted without the gap after the message: 550 - (150 - 14) = 414.
  EXPECT_EQ(three["Timing"], "550 seconds (414 sec. cycle overflow)");
  EXPECT_EQ(three["Code"], 0xFF);
  EXPECT_EQ(three["LabelColour"], 0x7070FF);
  // A disabled slot is grey but still timed.
  const auto& five = slots[4];
  EXPECT_EQ(five["Enabled"], false);
  // Three times E at 4 units each (the dot and the pause after it) makes 12 units, at 7 s a dot 84
  // s.
  EXPECT_EQ(five["Timing"], "84 seconds (7 sec. remaining)");
  // Code tells whether the message fits, not whether the slot is on: this disabled slot has 0 like
  // the fitting slot 1, and differs from it in Enabled and in the colour.
  EXPECT_EQ(five["Code"], 0);
  EXPECT_EQ(five["LabelColour"], 0xD0D0D0);
  // A slot without an F line has a default of its own, 10 Hz above the slot before it: 800 + 7 *
  // 10 = 870 for slot 8.
  EXPECT_EQ(slots[7]["Frequency"], 870);
}

// Each slot's keying mode, shift and key edges, in the table and in the JSON, and its timing
// in its own mode: "0" takes 22 units in CW and 12 in DFCW. A file without the extra lines
// shows CW at 50 ms; a CW slot's shift is not shown in the table.
TEST_F(Cli, CheckShowsEachSlotsKeying) {
  // Each slot here sets just what it is to show, so the rest of its row gives the defaults: slot 6
  // names DFCW without a shift and gets 5 Hz, slot 2 sets its edges and stays in CW. The file says
  // FSK where the output says FSK-CW. With no ID line, the whole cycle of 180 s is left to each
  // message: slot 2 takes 3 * 22 = 66 s and slot 6 takes 3 * 12 = 36 s.
  WriteBytes(Dir / "Varnel.set",
             Settings({"S2 TRUE", "M2 0", "D2 3", "E2 600", "S4 TRUE", "M4 T", "K4 FSK", "H4 12",
                       "S6 TRUE", "M6 0", "D6 3", "K6 DFCW"}));
  const TRun table = Run({"check"});
  ASSERT_EQ(table.Status, 0) << table.Err;
  for (const char* line : {
           "\nSlot  On   Text                         Dot  Frequency  Atten.  Mode    Shift     "
           "Edge  "
           "Outcome      Timing\n",
           "\n1     no   \"\"                             1     800 Hz    0 dB  CW          -    "
           "50 ms  "
           "disabled     0 seconds (171 sec. remaining)\n",
           "\n2     yes  \"0\"                            3     810 Hz   50 dB  CW          -   "
           "600 ms  "
           "fits         66 seconds (93 sec. remaining)\n",
           "\n4     yes  \"T\"                            1     830 Hz   50 dB  FSK-CW  12 Hz    "
           "50 ms  "
           "fits         6 seconds (165 sec. remaining)\n",
           "\n6     yes  \"0\"                            3     850 Hz   50 dB  DFCW     5 Hz    "
           "50 ms  "
           "fits         36 seconds (123 sec. remaining)\n",
       })
    EXPECT_NE(table.Out.find(line), std::string::npos) << line << table.Out;

  const TRun json = Run({"check", "--json"});
  ASSERT_EQ(json.Status, 0) << json.Err;
  const auto slots = nlohmann::ordered_json::parse(json.Out)["Qrss"];
  std::vector<std::string> keys;
  for (const auto& item : slots[0].items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"Slot", "Enabled", "Text", "DotLength", "Frequency",
                                            "Attenuation", "Mode", "Shift", "EdgeMs", "Timing",
                                            "Code", "LabelColour"}));
  // The JSON gives the shift of a CW slot too, here the default 5, where the table above shows a
  // dash.
  const struct {
    int Slot;
    const char* Mode;
    int Shift, EdgeMs;
    const char* Timing;
  } cases[] = {{1, "CW", 5, 50, "0 seconds (171 sec. remaining)"},
               {2, "CW", 5, 600, "66 seconds (93 sec. remaining)"},
               {4, "FSK-CW", 12, 50, "6 seconds (165 sec. remaining)"},
               {6, "DFCW", 5, 50, "36 seconds (123 sec. remaining)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Slot);
    // Slots are numbered from 1, the array from 0.
    const auto& slot = slots[c.Slot - 1];
    EXPECT_EQ(slot["Mode"], c.Mode);
    EXPECT_EQ(slot["Shift"], c.Shift);
    EXPECT_EQ(slot["EdgeMs"], c.EdgeMs);
    EXPECT_EQ(slot["Timing"], c.Timing);
  }
}

TEST_F(Cli, RenderWritesTheFileAndEndsWithTheFinalInfoText) {
  WriteBytes(Dir / "Varnel.set", FourFullSlots);
  const TRun run = Run({"render"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "creating file ... done (PEP = 12.0 dB)\n");
  EXPECT_EQ(run.Err, "") << "no progress bar when stderr is not a terminal";
  const std::string wave = ReadBytes(Dir / "Varnel.wav");
  ASSERT_GT(wave.size(), 44u);
  // Offsets in the 44-byte WAV header: 24 holds the sample rate, 40 the length of the sound data
  // and 4 the length of all that follows the first 8 bytes. Both lengths must agree with the real
  // size of the file, or players would cut it or read past its end.
  EXPECT_EQ(Long(wave, 24), 11025u);
  EXPECT_EQ(Long(wave, 40), wave.size() - 44);
  EXPECT_EQ(Long(wave, 4), wave.size() - 8);

  // The added lines repeat keys that are already in the file, so this also relies on a later line
  // overriding an earlier one. With slot 4 off, three full-level tones are left: 20 log10(3) =
  // 9.54, printed as 9.5 dB.
  WriteBytes(Dir / "Other.set", FourFullSlots + Settings({"SR 5512", "S4 FALSE"}));
  const TRun named = Run({"render", "--settings=Other.set", "--output", "out.wav", "--quiet"});
  ASSERT_EQ(named.Status, 0) << named.Err;
  // --quiet does not remove the result line on stdout.
  EXPECT_EQ(named.Out, "creating file ... done (PEP = 9.5 dB)\n");
  EXPECT_EQ(named.Err, "");
  // The header field holds whole numbers, so the rate that is played as 5512.5 Hz is stored as
  // 5512.
  EXPECT_EQ(Long(ReadBytes(Dir / "out.wav"), 24), 5512u);
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"Other.set", "Varnel.set", "Varnel.wav", "out.wav"}));
}

// Some cases sit close to a limit. 2700 Hz passes at 5512.5 Hz, whose half is 2756.25, but the
// upper tone at 2700 + 60 = 2760 does not. Four tones at 0 dB are accepted elsewhere with 12.0 dB,
// while five give 20 log10(5) = 13.98, the 14.0 dB refused here. EEEE at 50 s a dot takes 16
// units, 800 s in a cycle of 180 s. An enabled slot needs no text to be checked, as the 0 Hz case
// shows.
TEST_F(Cli, RenderRefusalsPrintTheMessageAndLeaveTheOutputAlone) {
  struct {
    const char* Name;
    std::vector<std::string> Lines;
    const char* Message;
  } cases[] = {
      {"nothing enabled", {"M1 E", "ID TEST"}, "No message(s) !"},
      {"longer than the cycle",
       {"S1 TRUE", "M1 EEEE", "D1 50"},
       "The length of one or more messages exceeds the cycle length !"},
      {"a cycle of 9 s", {"S1 TRUE", "CY 9"}, "The cycle length is too short !"},
      {"0 Hz", {"S1 TRUE", "S6 TRUE", "A6 10", "F6 0"}, "Frequency of message 6 is not valid !"},
      {"an FSK-CW upper tone above half the rate",
       {"S1 TRUE", "F1 2700", "K1 FSK", "H1 60"},
       "Frequency + shift of message 1 is not valid !"},
      {"five slots at 0 dB",
       {"S1 TRUE", "S2 TRUE", "A2 0", "S3 TRUE", "A3 0", "S4 TRUE", "A4 0", "S5 TRUE", "A5 0"},
       "PEP level (14.0dB) exceeds soundcard limit !"},
      {"35.7 s of identification in a 20 s cycle, which the window would send cut",
       {"S1 TRUE", "CY 20", "SP 8", "ID DL0ABC DL0ABC DL0ABC"},
       "The length of the identification exceeds the cycle length !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteBytes(Dir / "Varnel.set", Settings(c.Lines));
    // Put back before each run under the default output name, so that a refusal that first emptied
    // or removed the file would show in its own case.
    WriteBytes(Dir / "Varnel.wav", "earlier file");
    const TRun run = Run({"render"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, std::string(c.Message) + "\n");
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(ReadBytes(Dir / "Varnel.wav"), "earlier file");
    EXPECT_EQ(Files(), (std::vector<std::string>{"Varnel.set", "Varnel.wav"}));
  }
}

// The settings are good and the fault is in the output, hence status 2 and not the 1 of a refused
// cycle. Stdout must stay empty: "creating file ..." may not appear for a file that was not made.
TEST_F(Cli, RenderWriteFailureNamesTheFileAndLeavesNothing) {
  WriteBytes(Dir / "Varnel.set", FourFullSlots);
  const TRun run = Run({"render", "--output", "missing/beacon.wav"});
  EXPECT_EQ(run.Status, 2);
  EXPECT_EQ(run.Err, "Cannot write \"missing/beacon.wav\": No such file or directory\n");
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(Files(), std::vector<std::string>{"Varnel.set"});
}

}  // namespace

// One enabled 20 s cycle, the shortest the Create takes.
const std::string TwentySecondBeacon =
    Settings({"S1 TRUE", "M1 E", "D1 5", "CY 20", "SR 11025", "LV 100"});

// The settings file is a good one, so that each refusal comes from the option under test. The
// frame of 10 s can be refused only after reading it, since its cycle of 20 s is what the frame is
// measured against. A value such as -1 after --ptt-tail must be taken as the option's value and
// judged by its range, not read as another option.
TEST_F(Cli, BeaconRefusesBadOptionsAndFilesBeforeMakingAnything) {
  WriteBytes(Dir / "Varnel.set", TwentySecondBeacon);
  const std::string hint = " (try 'varnel-cli beacon --help')";
  struct {
    std::vector<std::string> Args;
    std::string Line;
  } cases[] = {
      {{"--frame", "ten"}, "varnel-cli: --frame needs whole seconds from 0 (no frame) to 604800"},
      {{"--frame=-20"}, "varnel-cli: --frame needs whole seconds from 0 (no frame) to 604800"},
      {{"--frame", "10"},
       "varnel-cli: the frame of 10 s is shorter than the cycle of 20 s: cycles would overlap"},
      {{"--frame", "0", "--offset", "5"},
       "varnel-cli: --offset needs a frame (--frame 0 has none)"},
      {{"--offset", "1.5"}, "varnel-cli: --offset needs whole seconds from 0 to 604800"},
      {{"--start", "246000"},
       "varnel-cli: --start needs a UTC time of day as HHMMSS, for example 143000"},
      {{"--start", "12:00"},
       "varnel-cli: --start needs a UTC time of day as HHMMSS, for example 143000"},
      {{"--duration", "0"}, "varnel-cli: --duration needs whole minutes from 1 to 5270400"},
      {{"--device="}, "varnel-cli: --device needs an ALSA device name, for example hw:1,0"},
      {{"--ptt", "rigctld:"}, "varnel-cli: --ptt rigctld:: rigctld needs HOST[:PORT]"},
      {{"--ptt", "serial:/dev/ttyUSB0:cts"},
       "varnel-cli: --ptt serial:/dev/ttyUSB0:cts: serial needs PORT:rts or PORT:dtr"},
      {{"--ptt-lead", "5001"}, "varnel-cli: --ptt-lead needs milliseconds from 0 to 5000"},
      {{"--ptt-tail", "-1"}, "varnel-cli: --ptt-tail needs milliseconds from 0 to 5000"},
      {{"--ptt-per-cycle=yes"}, "varnel-cli: --ptt-per-cycle takes no value"},
      {{"--quiet=yes"}, "varnel-cli: --quiet takes no value"},
      {{"--json"}, "varnel-cli: unknown option '--json' for beacon"},
      {{"now"}, "varnel-cli: unexpected argument 'now'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    std::vector<std::string> args{"beacon"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const TRun run = Run(args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, c.Line + hint + "\n");
  }

  // From here the command line is well formed and what it names is at fault, so the messages carry
  // no hint to the help.
  const TRun missing = Run({"beacon", "--settings", "Station.set"});
  EXPECT_EQ(missing.Status, 2);
  EXPECT_EQ(missing.Err, "varnel-cli: settings file \"Station.set\" does not exist\n");
  const TRun device = Run({"beacon", "--device", "no-such-card"});
  EXPECT_EQ(device.Status, 2);
  EXPECT_EQ(device.Err, "varnel-cli: cannot open sound device \"no-such-card\" to play on\n");
  // A transmitter that cannot be keyed is found before anything is made.
  const TRun keying = Run({"beacon", "--ptt", "serial:/dev/ttyNOSUCH:rts"});
  EXPECT_EQ(keying.Status, 2);
  EXPECT_EQ(keying.Err,
            "varnel-cli: cannot key the transmitter: RTS of /dev/ttyNOSUCH: /dev/ttyNOSUCH does "
            "not exist\n");
  EXPECT_EQ(Files(), std::vector<std::string>{"Varnel.set"});
}

// M1 has a text but there is no S1 TRUE, so no slot is enabled. The status and message are those
// render gives for the same fault, and the file named with --wave must not be left behind.
TEST_F(Cli, BeaconRefusingTheCycleSaysTheWindowsMessageAndLeavesNoWaveFile) {
  WriteBytes(Dir / "Varnel.set", Settings({"M1 E", "CY 20"}));
  const TRun run = Run({"beacon", "--wave", "Beacon.wav"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "No message(s) !\n");
  EXPECT_EQ(Files(), std::vector<std::string>{"Varnel.set"});
}

namespace {

using namespace varnel::test;
using varnel::TargetKinds;

// Every kind of thing the output name can hold: only regular files are replaced, links lead to
// the file they name, and nothing is left.
TEST_F(Cli, RenderTargetKinds) {
  WriteBytes(Dir / "Varnel.set", FourFullSlots);
  ASSERT_EQ(Run({"render", "--output", "reference.wav"}).Status, 0);
  // The expected bytes for the kinds below. This works because equal settings must give an
  // identical file on each run.
  const std::string wave = ReadBytes(Dir / "reference.wav");
  int n = 0;
  for (const auto& kind : TargetKinds()) {
    SCOPED_TRACE(kind.Name);
    // A directory for each kind keeps the links and leftovers of one from being seen by the check
    // of another.
    const fs::path dir = Dir / ("kind" + std::to_string(++n));
    fs::create_directory(dir);
    kind.Make(dir, "beacon.wav");
    const std::string output = dir.filename().string() + "/beacon.wav";
    const TRun run = Run({"render", "--output", output});
    if (kind.Written) {
      EXPECT_EQ(run.Status, 0) << run.Err;
      EXPECT_EQ(run.Err, "");
    } else {
      EXPECT_EQ(run.Status, 2);
      // is_directory follows links, so a link to a directory is expected to give the same reason
      // as a directory.
      const std::string reason =
          fs::is_directory(dir / "beacon.wav") ? "Is a directory" : "not a regular file";
      EXPECT_EQ(run.Err, "Cannot write \"" + output + "\": " + reason + "\n");
      EXPECT_EQ(run.Out, "");
    }
    // Checked after a refusal too, as the thing that was there must then be unchanged.
    kind.Check(dir, "beacon.wav", wave);
  }
}

// The default settings file in a bad state is said and skipped as the window does; a file
// named with --settings must be read whole.
TEST_F(Cli, SettingsFileKinds) {
  // A cycle of 600 s differs from the default 180 s, so the cycle line of the table tells whether
  // the file was read. The link made below is relative and so resolves beside itself, in the
  // test's directory.
  WriteBytes(Dir / "linked.set", Settings({"CY 600"}));
  // Several kinds would stop a careless reader rather than fail it: opening a FIFO for reading
  // waits for a writer, and a zero device has no end. Run's limits on time and memory turn either
  // into a failed test. /proc/self/mem opens like a regular file, but reading from its start fails
  // because nothing is mapped at address 0, which gives an error in the read and not in the open.
  const struct {
    const char* Name;
    std::function<void(const fs::path&)> Make;
    const char* Reason;  // why it is not read; none when it is
  } kinds[] = {
      {"directory", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory"},
      {"FIFO without a writer", [](const fs::path& p) { ::mkfifo(p.c_str(), 0644); },
       "not a regular file"},
      {"link to a zero device", varnel::LinkToZeroDevice, "not a regular file"},
      {"unreadable (EIO)", [](const fs::path& p) { fs::create_symlink("/proc/self/mem", p); },
       "Input/output error"},
      {"link to a settings file", [](const fs::path& p) { fs::create_symlink("linked.set", p); },
       nullptr},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.Name);
    // remove_all on a link removes the link and not what it leads to, so linked.set stays for the
    // kinds after this.
    fs::remove_all(Dir / "Varnel.set");
    fs::remove_all(Dir / "zero-for-Varnel.set");
    kind.Make(Dir / "Varnel.set");
    const TRun found = Run({"check"});
    EXPECT_EQ(found.Status, 0);
    const TRun named = Run({"check", "--settings", "Varnel.set"});
    if (!kind.Reason) {
      EXPECT_EQ(found.Err, "");
      EXPECT_NE(found.Out.find("Cycle           600 s"), std::string::npos) << found.Out;
      EXPECT_EQ(named.Status, 0);
      continue;
    }
    EXPECT_EQ(found.Err, std::string("varnel-cli: Cannot read \"Varnel.set\": ") + kind.Reason +
                             "; the settings not read keep their defaults\n");
    EXPECT_NE(found.Out.find("Cycle           180 s"), std::string::npos) << found.Out;
    EXPECT_EQ(named.Status, 2);
    // A named directory has a message of its own, while the default file gives the same fault in
    // the general form with its reason.
    EXPECT_EQ(named.Err,
              std::string(kind.Reason) == "Is a directory"
                  ? "varnel-cli: settings file \"Varnel.set\" is a directory\n"
                  : std::string("varnel-cli: cannot read settings file \"Varnel.set\": ") +
                        kind.Reason + "\n");
    EXPECT_EQ(named.Out, "");
  }
}

// A render of 30000 s at 22050 Hz writes for seconds: long enough to be interrupted.
const std::string LongCycle = Settings({"S1 TRUE", "M1 E", "CY 30000", "SR 22050"});

TEST_F(Cli, AnInterruptedRenderLeavesNothing) {
  WriteBytes(Dir / "Varnel.set", LongCycle);
  WriteBytes(Dir / "beacon.wav", "earlier file");
  // SIGKILL cannot be caught, so in that case the program gets no chance to tidy up: nothing is
  // left only if the unfinished file had no name in the directory. The other four are handled and
  // share one status, 130, whatever the signal's number.
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGKILL}) {
    SCOPED_TRACE(::strsignal(signal));
    // Spawn's default prefix uses exec, so the shell is replaced and this pid is the program's
    // own. Without that the signal would reach the shell instead.
    const pid_t pid = Spawn({"render", "--output", "beacon.wav"});
    // Waits up to 10 s for the new file to be open. A signal sent earlier could arrive before
    // there is anything to clean up, and the test would prove nothing.
    ASSERT_TRUE(Writing(pid, Dir));
    ::kill(pid, signal);
    const TRun run = Finish(pid);
    if (signal == SIGKILL) {
      // Finish gives a death by signal as the negative signal number, which keeps it apart from an
      // exit status.
      EXPECT_EQ(run.Status, -SIGKILL);
    } else {
      EXPECT_EQ(run.Status, 130);
      EXPECT_EQ(run.Err, "varnel-cli: interrupted; \"beacon.wav\" was not written\n");
    }
    EXPECT_EQ(ReadBytes(Dir / "beacon.wav"), "earlier file");
    EXPECT_EQ(Files(), (std::vector<std::string>{"Varnel.set", "beacon.wav"}));
  }
}

// Where the new file must have a name while it is written (here: no /proc, as in some
// containers), a killed render leaves it, and the next write beside the same file clears it.
TEST_F(Cli, AFileLeftByAKilledRenderGoesAtTheNextRender) {
  WriteBytes(Dir / "Varnel.set", LongCycle);
  // A trial of the same mount: making a mount namespace needs rights that a container or plain
  // user may lack.
  if (std::system("unshare -m sh -c 'mount -t tmpfs tmpfs /proc' 2> /dev/null") != 0)
    GTEST_SKIP() << "cannot hide /proc in a mount namespace here";
  // The inner shell receives the program's path as $0 and its arguments as $@, so exec "$0" "$@"
  // runs it unchanged. Each step is an exec, which keeps the pid returned here valid for the kill.
  // The empty /proc exists just in the new namespace, so Writing can still look up the process in
  // the test's own /proc.
  const pid_t pid = Spawn({"render", "--output", "beacon.wav"},
                          "exec unshare -m sh -c 'mount -t tmpfs tmpfs "
                          "/proc && exec \"$0\" \"$@\"' \"$@\"");
  ASSERT_TRUE(Writing(pid, Dir));
  ::kill(pid, SIGKILL);
  Finish(pid);
  const std::vector<std::string> left = Files();
  ASSERT_EQ(left.size(), 2u);
  // Files sorts by byte value and "." comes before "V", so the hidden file is the first of the
  // two.
  EXPECT_EQ(left[0].rfind(".beacon.wav.varnel-", 0), 0u) << left[0];
  // As if it had been left a while ago: a file just made may still be getting its lock.
  const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (Dir / left[0]).c_str(), old, 0), 0);

  // The long cycle has done its work. A cycle of 60 s renders well within the 20 s that Run
  // allows.
  WriteBytes(Dir / "Varnel.set", FourFullSlots);
  EXPECT_EQ(Run({"render", "--output", "beacon.wav"}).Status, 0);
  EXPECT_EQ(Files(), (std::vector<std::string>{"Varnel.set", "beacon.wav"}));
}

// 30000 zeros of 22 units at 8 WPM: 99000 s of identification, more than 16 bits of seconds,
// and at 22050 Hz more than the wave format's 4 GiB.
TEST_F(Cli, ALongIdentificationIsMeasuredWholeAndItsFileRefusedBeyondTheFormat) {
  const std::string id(30000, '0');
  WriteBytes(Dir / "Varnel.set", Settings({"S1 TRUE", "CY 60", "SR 22050", "SP 8", "ID " + id}));
  const TRun check = Run({"check", "--json"});
  ASSERT_EQ(check.Status, 0) << check.Err;
  const auto json = nlohmann::json::parse(check.Out);
  // Held in 16 bits, the length would wrap to 99000 - 65536 = 33464.
  EXPECT_EQ(json["CwIdLength"], 99000);
  EXPECT_EQ(json["CwId"], id);
  EXPECT_TRUE(json["CwIdTiming"].get<std::string>().starts_with("99000 seconds ("))
      << json["CwIdTiming"];
  EXPECT_EQ(json["Qrss"][0]["Code"], 0xFF) << "no message fits after the identification";

  // Render refuses it for leaving the message no time before the format would; the window's
  // Create, which sends such an identification, refuses its file by size (BeaconCycleTest).
  WriteBytes(Dir / "Varnel.wav", "earlier file");
  const TRun render = Run({"render"});
  EXPECT_EQ(render.Status, 1);
  EXPECT_EQ(render.Err, "The length of the identification exceeds the cycle length !\n");
  // An earlier file must survive this refusal too, with no part of the huge one beside it.
  EXPECT_EQ(ReadBytes(Dir / "Varnel.wav"), "earlier file");
  EXPECT_EQ(Files(), (std::vector<std::string>{"Varnel.set", "Varnel.wav"}));
}

// A hand-edited file can put any byte in a text: the table shows it whole and harmless, the
// JSON exactly and in ASCII.
TEST_F(Cli, CheckShowsWholeTextsWithControlCharactersVisible) {
  // The array with its size is needed because of the zero byte: a string made from the bare
  // pointer would end after "A". Taking 1 off drops the terminator and leaves 12 bytes.
  const char raw[] = "A\0B\x1b[2JC\\\x7f\x9b\xC9";
  const std::string text(raw, sizeof raw - 1);
  // The Z at the end of the identification tells the two texts apart in the table, so each search
  // below can match only its own. The letters are capitals already, as the identification is
  // upper-cased and the message is not.
  WriteBytes(Dir / "Varnel.set", Settings({"S1 TRUE", "M1 " + text, "ID " + text + "Z"}));
  const TRun table = Run({"check"});
  ASSERT_EQ(table.Status, 0) << table.Err;
  // The backslash is doubled so that an escape made by the program cannot be mistaken for the same
  // characters typed in the file. The byte C9 is printable and comes out as its letter in UTF-8,
  // C3 89, while 9B is a control character in Latin-1 and is escaped.
  EXPECT_NE(table.Out.find("\"A\\x00B\\x1b[2JC\\\\\\x7f\\x9b\xC3\x89\"   "), std::string::npos)
      << table.Out;
  EXPECT_NE(table.Out.find("\"A\\x00B\\x1b[2JC\\\\\\x7f\\x9b\xC3\x89Z\" at 15 WPM"),
            std::string::npos)
      << table.Out;
  EXPECT_NE(table.Out.find("\n8     no"), std::string::npos) << "the table goes on to slot 8";
  // Bytes of UTF-8 letters are negative where char is signed, so the test for c >= 0 lets them
  // pass and catches just the ASCII control characters.
  for (char c : table.Out)
    EXPECT_FALSE((c >= 0 && c < 32 && c != '\n') || c == 127) << static_cast<int>(c);

  const TRun json = Run({"check", "--json"});
  ASSERT_EQ(json.Status, 0) << json.Err;
  // Stricter than for the table: here the accented letter must be escaped as well, so no byte
  // above 126 may appear.
  for (char c : json.Out) EXPECT_TRUE((c >= 32 && c < 127) || c == '\n') << static_cast<int>(c);
  const auto parsed = nlohmann::json::parse(json.Out);
  // Parsing undoes the escapes and gives UTF-8, so the bytes 9B and C9 of the file are compared as
  // the characters U+009B and U+00C9. The zero is added as a string of its own because a literal
  // would end there.
  EXPECT_EQ(parsed["Qrss"][0]["Text"], "A" + std::string(1, '\0') + "B\x1b[2JC\\\x7f\u009b\u00C9");
}

}  // namespace
