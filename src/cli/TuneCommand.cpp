#include "cli/TuneCommand.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "alsa/AlsaMediaPlayer.h"
#include "alsa/AlsaSoundDevices.h"
#include "alsa/SoundcardPresent.h"
#include "base/FolderLock.h"
#include "base/VisibleText.h"
#include "cli/CliBeacon.h"
#include "cli/Interrupts.h"
#include "hamlib/HamlibPtt.h"
#include "keying/PttDriver.h"
#include "keying/PttMethod.h"
#include "schedule/KeyedPlayer.h"
#include "schedule/TuneRun.h"
#include "sound/SpeakerControl.h"

namespace varnel {

namespace {

// How often the command looks at the tone, its keying and the stop signals.
constexpr auto Tick = std::chrono::milliseconds(20);
// How long the transmitter is given, past its tail, to say it is unkeyed.
constexpr auto UnkeyLimit = std::chrono::seconds(2);

TWallTime Now() { return std::chrono::system_clock::now(); }

// What the keying hands over from its own thread, run on the command's thread at its ticks.
class TTaskQueue {
 public:
  void Post(std::function<void()> task) {
    const std::lock_guard lock(Mutex);
    Tasks.push_back(std::move(task));
  }
  void RunAll() {
    for (;;) {
      std::function<void()> task;
      {
        const std::lock_guard lock(Mutex);
        if (Tasks.empty()) return;
        task = std::move(Tasks.front());
        Tasks.pop_front();
      }
      task();
    }
  }

 private:
  std::mutex Mutex;
  std::deque<std::function<void()>> Tasks;
};

class TKeyingNews final : public IKeyingReport {
 public:
  void KeyingFailedAtStart(const std::string& problem) override { Failure = problem; }
  void KeyingProblem(const std::string& problem) override {
    std::fprintf(stderr, "varnel-cli: transmitter keying: %s\n", problem.c_str());
  }
  std::string Failure;  // the tune's keying failed: nothing sounded
};

// The tone's wave is the tune's working file: it goes when the tune ends.
struct TRemoveOnExit {
  std::string Path;
  ~TRemoveOnExit() {
    std::error_code ec;
    std::filesystem::remove(Path, ec);
  }
};

// The speaker line's message without the title lines the window's box puts before it.
std::string MessageBody(const std::string& boxText) {
  const std::size_t body = boxText.rfind('\n');
  return boxText.substr(body == std::string::npos ? 0 : body + 1);
}

// The beacon that runs in the current folder or in the settings' folder, said as the refusal:
// its transmitter and sound card are the ones the tune would take over in the middle of a cycle.
std::optional<std::string> BeaconRunningBeside(const std::string& settings) {
  std::vector<std::string> folders{"."};
  const std::filesystem::path parent = std::filesystem::path(settings).parent_path();
  std::error_code ec;
  if (!parent.empty() && !std::filesystem::equivalent(parent, ".", ec))
    folders.push_back(parent.string());
  for (const std::string& folder : folders) {
    const auto pid = FolderLockHolder(folder);
    if (!pid) continue;
    return "varnel-cli: a beacon runs in " +
           (folder == "." ? std::string("this folder") : "\"" + VisibleText(folder) + "\"") +
           (*pid > 0 ? " (pid " + std::to_string(*pid) + ")" : std::string()) +
           ": stop it before tuning, the tune would key its transmitter";
  }
  return std::nullopt;
}

}  // namespace

int RunTune(const TTuneArguments& args) {
  CatchInterrupts();
  // Before anything is keyed or played.
  if (const auto refusal = BeaconRunningBeside(args.Settings.Path)) {
    std::fprintf(stderr, "%s\n", refusal->c_str());
    return 2;
  }
  TCliBeacon beacon;
  if (const auto error = LoadCliBeacon(args.Settings, beacon)) {
    std::fprintf(stderr, "%s\n", error->c_str());
    return 2;
  }
  TBeaconState& state = beacon.State;
  const TTuneTone tone = TuneToneFor(state, beacon.CwIdText);
  if (tone.Refusal) {
    std::fprintf(stderr, "%s\n", tone.Refusal->c_str());
    return 1;
  }
  const std::string device = state.SoundDevice;
  if (!SoundcardPresent(device)) {
    std::fprintf(stderr, "varnel-cli: cannot open sound device \"%s\" to play on\n",
                 device.c_str());
    return 2;
  }
  const TRemoveOnExit wave{TuneWavePath()};
  if (const auto failure = WriteTuneWave(tone, state.SampleRate, args.Seconds, wave.Path)) {
    std::fprintf(stderr, "varnel-cli: %s\n", failure->c_str());
    return 2;
  }

  TAlsaMediaPlayer player(device);
  TTaskQueue tasks;
  TKeyingNews news;
  TKeyedPlayer keyed(
      player, [&tasks](std::function<void()> task) { tasks.Post(std::move(task)); }, news);
  THamlibPttFactory factory;
  std::string keying = "not keyed (VOX)";
  if (std::unique_ptr<IPtt> ptt =
          factory.Make(ParsePttMethod(state.PttMethod).value_or(TPttMethod{}))) {
    const TPttTiming timing{std::chrono::milliseconds(state.PttLeadMs),
                            std::chrono::milliseconds(state.PttTailMs), false};
    keying = "keying " + ptt->Name() + ", lead " + std::to_string(state.PttLeadMs) + " ms, tail " +
             std::to_string(state.PttTailMs) + " ms";
    keyed.SetKeying(std::make_unique<TPttDriver>(
        std::move(ptt), timing, [&tasks, &news](const std::string& problem) {
          tasks.Post([&news, problem] { news.KeyingProblem(problem); });
        }));
  }
  TAlsaSoundDevices devices;
  state.SoundcardPresent = true;  // found above: the speaker line is that card's
  TSpeakerControl speaker(state, devices.Mixer(device));
  if (const auto message = speaker.Activate())
    std::fprintf(stderr, "warning: %s (sound device %s)\n", MessageBody(*message).c_str(),
                 device.c_str());
  std::fprintf(stderr, "tuning: %s, for %d s on %s, %s\n", TuneToneText(tone).c_str(), args.Seconds,
               device.c_str(), keying.c_str());

  TTuneRun run(keyed);
  std::string problem;
  if (!run.Begin(wave.Path, Now(), problem)) {
    speaker.Restore();
    std::fprintf(stderr, "varnel-cli: %s\n", problem.c_str());
    return 2;
  }
  bool stopped = false;
  for (;;) {
    tasks.RunAll();
    if (!run.Going(Now())) break;
    if (Interrupted()) {
      run.Stop();
      stopped = true;
      break;
    }
    std::this_thread::sleep_for(Tick);
  }
  tasks.RunAll();
  const bool unkeyed =
      keyed.Settle(Now() + std::chrono::milliseconds(state.PttTailMs) + UnkeyLimit);
  tasks.RunAll();
  if (!speaker.Restore())
    std::fprintf(stderr,
                 "varnel-cli: the speaker line of \"%s\" was not put back: its mixer did "
                 "not answer\n",
                 device.c_str());
  if (!news.Failure.empty()) {
    std::fprintf(stderr, "varnel-cli: cannot key the transmitter: %s\n", news.Failure.c_str());
    return 2;
  }
  if (!unkeyed) {
    std::fprintf(stderr,
                 "varnel-cli: the transmitter may still be keyed: its keying did not "
                 "answer\n");
    return 2;
  }
  if (!run.Problem().empty()) {
    std::fprintf(stderr, "varnel-cli: %s\n", run.Problem().c_str());
    return 2;
  }
  std::fprintf(stderr, "tuning %s\n", stopped ? "stopped" : "done");
  return 0;
}

}  // namespace varnel
