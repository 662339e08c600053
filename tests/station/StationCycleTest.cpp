// The running beacon's cycle: its own unnamed file, edits of the settings made into the cycle
// that starts 2 s after them or refused, and the --wave copy kept and made again.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <filesystem>

#include "settings/SettingsFile.h"
#include "station/StationCycle.h"
#include "synth/SynthTestSupport.h"

namespace varnel {
namespace {

using namespace test;

// Settings lines as the program writes them.
std::string Lines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

const std::vector<std::string> Beacon = {"S1 TRUE", "M1 E", "F1 700", "CY 12",
                                         "SR 5512", "ID T", "SP 25"};

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class StationCycleTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteBytes(Settings(), Lines(Beacon)); }

  fs::path Settings() const { return Dir / "Varnel.set"; }

  // The settings as the beacon loads them at start, and its cycle made from them.
  std::unique_ptr<TStationCycle> Started(std::optional<std::string> wave = std::nullopt) {
    TStationCycleOptions options;
    options.SettingsPath = Settings().string();
    options.WavePath = std::move(wave);
    options.Folder = Dir.Path.string();
    auto cycle = std::make_unique<TStationCycle>(options);
    TBeaconState state;
    const TStartUp read = StartUpState(state, options.SettingsPath);
    const TCreateOutcome outcome = cycle->MakeFirst(state, read.CwIdText, Host);
    EXPECT_EQ(outcome.Result, TCreateResult::Done) << outcome.Message;
    std::string error;
    EXPECT_TRUE(cycle->StartWatching(error)) << error;
    return cycle;
  }

  // What the cycle's thread said once it woke the run, or nothing within 10 s.
  static TStationCycle::TNews News(TStationCycle& cycle) {
    pollfd fd{cycle.Descriptor(), POLLIN, 0};
    ::poll(&fd, 1, 10000);
    return cycle.Take();
  }

  // The wave file the Create makes of these settings lines.
  std::string Rendered(const std::vector<std::string>& lines) {
    WriteBytes(Dir / "other.set", Lines(lines));
    TBeaconState state;
    const TStartUp read = StartUpState(state, (Dir / "other.set").string());
    EXPECT_EQ(CreateWaveFile(state, read.CwIdText, (Dir / "other.wav").string(), Host).Result,
              TCreateResult::Done);
    const std::string bytes = ReadBytes(Dir / "other.wav");
    fs::remove(Dir / "other.set");
    fs::remove(Dir / "other.wav");
    return bytes;
  }

  TTempDir Dir;
  TRecordingHost Host;
};

// The edit is sent from the first cycle that starts 2 s after it, and the log says what
// changed; the folder holds no wave file at any time.
TEST_F(StationCycleTest, AGoodEditIsTheCycleThatStartsTwoSecondsAfterIt) {
  auto cycle = Started();
  EXPECT_EQ(ReadBytes(cycle->PlayPath()), Rendered(Beacon));
  EXPECT_EQ(cycle->Where(), "an unnamed file in " + Dir.Path.string());
  EXPECT_EQ(cycle->SoundMs(), 7000);  // the cycle less its last 5 s
  const std::string first = cycle->PlayPath();

  std::vector<std::string> edited = Beacon;
  edited[2] = "F1 900";
  // Written as the window and editors write it: a new file renamed over the old.
  WriteBytes(Dir / ".Varnel.set.new", Lines(edited));
  const std::int64_t editedAt = NowMs();
  fs::rename(Dir / ".Varnel.set.new", Settings());
  const TStationCycle::TNews news = News(*cycle);
  ASSERT_EQ(news.Infos.size(), 1u);
  EXPECT_EQ(news.Infos[0], Settings().string() +
                               " edited (slot 1 frequency 700 -> 900 Hz): sent from the first "
                               "cycle that starts 2 s after the edit");
  EXPECT_TRUE(news.Warnings.empty());
  EXPECT_FALSE(news.Fatal);
  EXPECT_EQ(news.Refusal, "") << "taken: a refusal before it no longer stands";

  EXPECT_FALSE(cycle->Due(editedAt + 1000)) << "a cycle that starts too soon sends the old one";
  EXPECT_EQ(cycle->PlayPath(), first);
  const auto swap = cycle->Due(editedAt + 2500);
  ASSERT_TRUE(swap);
  EXPECT_EQ(swap->Changes, "slot 1 frequency 700 -> 900 Hz");
  EXPECT_EQ(swap->State.Qrss[1].Frequency, 900);
  EXPECT_EQ(swap->CwIdText, "T");
  EXPECT_EQ(cycle->PlayPath(), swap->PlayPath);
  EXPECT_EQ(ReadBytes(swap->PlayPath), Rendered(edited));
  EXPECT_FALSE(cycle->Due(editedAt + 60000)) << "handed over once";
  EXPECT_EQ(Dir.Names(), std::vector<std::string>{"Varnel.set"});

  // The same settings written again (the window's close) say nothing.
  WriteBytes(Settings(), Lines(edited));
  pollfd fd{cycle->Descriptor(), POLLIN, 0};
  EXPECT_EQ(::poll(&fd, 1, 500), 0);
}

// Refusals, each said with its reason while the cycle sent stays as it is.
TEST_F(StationCycleTest, ARefusedEditIsSaidAndTheBeaconSendsOn) {
  const struct {
    const char* Why;
    std::vector<std::string> Extra;
    std::string Said;
  } cases[] = {
      {"a tone above half the sample rate",
       {"F1 3000"},
       " edited (slot 1 frequency 700 -> 3000 Hz) but refused: Frequency of message 1 is not "
       "valid !; the beacon sends on with the last good settings"},
      {"an identification that leaves the message no time",
       {"ID TTTTTTTTTTTTTTTTTTTT"},
       " edited (identification \"T\" -> \"TTTTTTTTTTTTTTTTTTTT\") but refused: The length of the "
       "identification exceeds the cycle length !; the beacon sends on with the last good "
       "settings"},
      {"a new cycle length",
       {"CY 60"},
       " edited (cycle 12 -> 60 s) but refused: the beacon's frames follow from the cycle, which "
       "takes a restart of the beacon; the beacon sends on with the last good settings"},
  };
  auto cycle = Started();
  const std::string sent = cycle->PlayPath();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Why);
    std::vector<std::string> lines = Beacon;
    lines.insert(lines.end(), c.Extra.begin(), c.Extra.end());
    WriteBytes(Settings(), Lines(lines));
    const TStationCycle::TNews news = News(*cycle);
    EXPECT_EQ(news.Warnings, std::vector<std::string>{Settings().string() + c.Said});
    EXPECT_EQ(news.Refusal, Settings().string() + c.Said);
    EXPECT_TRUE(news.Infos.empty());
    EXPECT_FALSE(cycle->Due(NowMs() + 60000));
    EXPECT_EQ(cycle->PlayPath(), sent);
  }
  // Put back as it is sent, the settings no longer stand refused, with nothing to say.
  WriteBytes(Settings(), Lines(Beacon));
  const TStationCycle::TNews back = News(*cycle);
  EXPECT_EQ(back.Refusal, "");
  EXPECT_TRUE(back.Warnings.empty() && back.Infos.empty());
  fs::remove(Settings());
  EXPECT_EQ(News(*cycle).Warnings,
            std::vector<std::string>{Settings().string() +
                                     " is gone; the beacon sends on with the last good settings"});
}

// --wave names a copy for the operator: through a link it replaces the link's file and leaves
// the link; removed, it is made again; the settings file is never one.
TEST_F(StationCycleTest, TheNamedCopyIsKeptAndMadeAgainButNeverTheSettings) {
  fs::create_directory(Dir / "waves");
  fs::create_symlink("waves/kept.wav", Dir / "link.wav");
  auto cycle = Started((Dir / "link.wav").string());
  EXPECT_TRUE(fs::is_symlink(Dir / "link.wav"));
  EXPECT_EQ(ReadBytes(Dir / "waves" / "kept.wav"), Rendered(Beacon));
  EXPECT_EQ(cycle->Where(),
            "an unnamed file in " + Dir.Path.string() + ", kept as " + (Dir / "link.wav").string());

  fs::remove(Dir / "waves" / "kept.wav");
  const TStationCycle::TNews news = News(*cycle);
  EXPECT_EQ(news.Warnings,
            std::vector<std::string>{(Dir / "link.wav").string() +
                                     " was removed or replaced; made again from the last good "
                                     "settings"});
  EXPECT_EQ(ReadBytes(Dir / "waves" / "kept.wav"), Rendered(Beacon));
  EXPECT_TRUE(fs::is_symlink(Dir / "link.wav"));

  // Its folder gone, it cannot be made again: the beacon must stop.
  fs::remove_all(Dir / "waves");
  const TStationCycle::TNews gone = News(*cycle);
  ASSERT_TRUE(gone.Fatal);
  EXPECT_TRUE(gone.Fatal->starts_with((Dir / "link.wav").string() +
                                      " was removed or replaced and cannot be made again: "))
      << *gone.Fatal;

  for (const fs::path& settings : {Settings(), Dir / "." / "Varnel.set"}) {
    TStationCycleOptions options;
    options.SettingsPath = Settings().string();
    options.WavePath = settings.string();
    TStationCycle refused(options);
    TBeaconState state;
    StartUpState(state, Settings().string());
    const TCreateOutcome outcome = refused.MakeFirst(state, "T", Host);
    EXPECT_EQ(outcome.Result, TCreateResult::WriteFailed);
    EXPECT_EQ(outcome.Message,
              "Cannot write \"" + settings.string() + "\": it is the station's settings file");
  }
  EXPECT_EQ(ReadBytes(Settings()), Lines(Beacon));
}

// The station's folder removed: the beacon must stop.
TEST_F(StationCycleTest, TheFolderRemovedIsFatal) {
  auto cycle = Started();
  const std::string sent = ReadBytes(cycle->PlayPath());
  fs::remove_all(Dir.Path);
  const TStationCycle::TNews news = News(*cycle);
  ASSERT_TRUE(news.Fatal);
  EXPECT_EQ(*news.Fatal, "the folder " + Dir.Path.string() + " of " + Settings().string() +
                             " was removed or moved away: the station is gone");
  // The cycle sent is its own and still there.
  EXPECT_EQ(ReadBytes(cycle->PlayPath()), sent);
}

}  // namespace
}  // namespace varnel
