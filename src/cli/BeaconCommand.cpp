#include "cli/BeaconCommand.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "alsa/AlsaMediaPlayer.h"
#include "alsa/AlsaSoundDevices.h"
#include "alsa/SoundcardPresent.h"
#include "base/FolderLock.h"
#include "base/VisibleText.h"
#include "cli/BeaconWeb.h"
#include "cli/CliBeacon.h"
#include "cli/StationPause.h"
#include "cli/TimetableCheck.h"
#include "hamlib/HamlibPtt.h"
#include "hamlib/HamlibRigDial.h"
#include "keying/PttCheck.h"
#include "schedule/BeaconRun.h"
#include "schedule/KernelClockSync.h"
#include "schedule/KeyedCycleOutput.h"
#include "schedule/PauseRequest.h"
#include "schedule/SystemRunClock.h"
#include "schedule/TimetableOutput.h"
#include "schedule/TimetableReview.h"
#include "schedule/TimetableRule.h"
#include "schedule/TimetableSounds.h"
#include "sound/SpeakerControl.h"
#include "station/StationCycle.h"
#include "synth/CreateCommand.h"
#include "web/WebToken.h"

namespace varnel {

namespace {

// How early the run hands a cycle to the output. The player opens the device and runs it on
// silence until the moment, which it places by the delay the running device reports; a second
// lets a sound server that hiccups as a stream begins settle before the first sample.
constexpr std::int64_t OutputLeadMs = 1000;
// How long after its moment a cycle's first sample may still be waited for: past it the device
// is taken for stuck.
constexpr auto StartLimit = std::chrono::seconds(2);
// How often the output looks whether the first sample has left.
constexpr auto StartPoll = std::chrono::milliseconds(5);

using TWall = std::chrono::system_clock;

TWall::time_point WallOf(TUtcMs ms) { return TWall::time_point(std::chrono::milliseconds(ms)); }

double MsBetween(TWall::time_point from, TWall::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The cycle's sound on the ALSA player: the player gets the moment ahead and places the file's
// first sample on it by the device's own count. The start error is that count's: when the
// sound's first sample left the device against the moment.
class TAlsaCycleOutput final : public ICycleOutput {
 public:
  // `fileFor` names the file of an edited cycle when the cycle at that start is to send it.
  TAlsaCycleOutput(TAlsaMediaPlayer& player,
                   std::function<std::optional<std::string>(TUtcMs start)> fileFor,
                   const TPauseRequest& pause)
      : Player(player), FileFor(std::move(fileFor)), Pause(pause) {}

  std::int64_t LeadMs() const override { return OutputLeadMs; }

  bool StartAt(TUtcMs start, double& startErrorMs, std::string& problem) override {
    if (!OpenNew(start, problem)) return false;
    if (!Player.PlayAt(WallOf(start))) return Failed(problem);
    return WaitForFirstSample(WallOf(start), startErrorMs, problem);
  }

  // The device runs on the held play's silence while the gate is asked, so the time the gate
  // takes (the transmitter's keying) costs the device none of its time to settle.
  bool StartHeldAt(TUtcMs start, const TSoundGate& gate, double& startErrorMs,
                   std::string& problem) override {
    if (!OpenNew(start, problem)) return false;
    if (!Player.PlayHeldAt(WallOf(start))) return Failed(problem);
    const auto from = gate(problem);
    if (!from) {
      Player.Withdraw();
      return false;
    }
    Player.Release(WallOf(*from));
    return WaitForFirstSample(WallOf(start), startErrorMs, problem);
  }

  void Stop() override {
    Player.Stop();
    Player.Rewind();
  }

  std::optional<TUtcMs> SoundEnd() const override {
    const auto end = Player.SoundEnd();
    if (!end) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(end->time_since_epoch()).count();
  }

  std::optional<TCycleCut> Cut() const override {
    const auto cut = Player.SoundCut();
    if (!cut) return std::nullopt;
    return TCycleCut{
        std::chrono::duration_cast<std::chrono::milliseconds>(cut->At.time_since_epoch()).count(),
        cut->Reason};
  }

 private:
  // The file of an edited cycle opened for the cycle at `start`; one that could not be opened
  // (the device went away meanwhile) is tried again at the next.
  bool OpenNew(TUtcMs start, std::string& problem) {
    if (auto file = FileFor(start)) NewFile = std::move(file);
    if (NewFile) {
      Player.SetFileName(*NewFile);
      if (!Player.Open(problem)) return false;
      NewFile.reset();
    }
    return true;
  }

  // Waits until the device says the first sample has left: a sound that fails before then was
  // not sent.
  bool WaitForFirstSample(TWall::time_point moment, double& startErrorMs, std::string& problem) {
    for (;;) {
      if (const auto begun = Player.SoundStart(); begun && begun->Left) {
        startErrorMs = MsBetween(moment, begun->Leaves);
        return true;
      }
      if (!Player.IsPlaying()) {
        if (!Player.LastError().empty()) return Failed(problem);
        startErrorMs = 0;  // a file without samples: nothing to place
        return true;
      }
      if (Pause.Paused()) {
        // Paused before the first sample left: the cycle is given up, nothing sounds.
        Player.Stop();
        problem = "paused";
        return false;
      }
      if (TWall::now() > moment + StartLimit) {
        Failed(problem);
        Player.Stop();
        return false;
      }
      std::this_thread::sleep_for(StartPoll);
    }
  }

  bool Failed(std::string& problem) {
    problem = Player.LastError();
    if (problem.empty()) problem = "the sound device did not play";
    return false;
  }

  TAlsaMediaPlayer& Player;
  std::function<std::optional<std::string>(TUtcMs start)> FileFor;
  std::optional<std::string> NewFile;  // to open before the next play
  const TPauseRequest& Pause;
};

// The speaker line of the card behind the playback device, as the window's activation takes
// it. Taken again at later cycles while the card is missing.
class TAlsaSpeakerLine final : public ISpeakerLine {
 public:
  TAlsaSpeakerLine(TBeaconState& state, std::string device, IMixerBackend& mixer)
      : State(state), Device(std::move(device)), Mixer(mixer) {}

  std::optional<std::string> Take() override {
    if (Control) return std::nullopt;
    State.SoundcardPresent = SoundcardPresent(Device);
    auto control = std::make_unique<TSpeakerControl>(State, Mixer);
    if (auto message = control->Activate()) {
      // The box text carries the title lines; the log wants the message alone.
      const std::size_t body = message->rfind('\n');
      return message->substr(body == std::string::npos ? 0 : body + 1) + " (sound device " +
             Device + ")";
    }
    Control = std::move(control);
    return std::nullopt;
  }

  void Refresh() override {
    if (Control) Control->Reapply();
  }

  void GiveBack() override {
    if (Control) Control->Restore();
    Control.reset();
  }

 private:
  TBeaconState& State;
  std::string Device;
  IMixerBackend& Mixer;  // the card's behind the device
  std::unique_ptr<TSpeakerControl> Control;
};

// True when stderr goes to the journal: then each line carries its priority as journald reads
// it ("<4>" for a warning).
bool StderrIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  struct stat info {};
  if (!stream || ::fstat(STDERR_FILENO, &info) != 0) return false;
  unsigned long long device = 0, inode = 0;
  if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) return false;
  return device == info.st_dev && inode == info.st_ino;
}

std::string Clock(const TClockState& clock) {
  char text[80];
  std::snprintf(text, sizeof text, "clock %s (estimated error %.1f ms)",
                clock.Synchronised ? "synchronised" : "not synchronised",
                static_cast<double>(clock.EstimatedErrorUs) / 1000);
  return text;
}

std::string Countdown(std::int64_t ms) {
  const std::int64_t s = ms > 0 ? (ms + 999) / 1000 : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  return text;
}

// The columns of the terminal on stderr, 80 when it does not say.
std::size_t TerminalColumns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col < 2) return 80;
  return size.ws_col;
}

// Lines on stderr: one per cycle for the journal or a log file, with a live status line under
// them when a person watches a terminal. No colour codes anywhere.
class TStderrReport final : public IRunReport {
 public:
  TStderrReport(bool quiet, bool terminal)
      : Quiet(quiet), Terminal(terminal), Journal(!terminal && StderrIsJournal()) {}
  ~TStderrReport() override { ClearStatus(); }

  void Cycle(const TCycleReport& r) override {
    // With a timetable the line names what the transmission sends: entry, kind and dial.
    const std::string head = UtcText(r.Planned) + " cycle " + std::to_string(r.Cycle) +
                             (r.What.empty() ? "" : " (" + r.What + ")");
    if (!r.Sent) {
      // The cycle that ends the run (its first keying failed) is not tried again: the beacon's
      // closing line says why it stopped, once.
      if (RunFailed && RunFailed()) return;
      LastProblem = "cycle " + std::to_string(r.Cycle) + " not sent: " + r.Problem;
      Warning(head + " not sent: " + r.Problem + "; trying again at the next cycle");
      return;
    }
    LastCycle = r;
    LastProblem.clear();
    // On a terminal too: the line goes above the live status line, as a progress bar leaves
    // the lines of finished work above it.
    if (Quiet) return;
    char error[32];
    std::snprintf(error, sizeof error, "%+.1f ms", r.StartErrorMs);
    Line(6, head + ": start error " + error + ", " + Clock(r.Clock));
  }

  void Info(const std::string& line) override {
    if (!Quiet) Line(6, line);
  }

  void Warning(const std::string& line) override { Line(4, line); }

  // Every line printed also goes to `also` (the web page's log), with whether it warns.
  void CopyLinesTo(std::function<void(const std::string&, bool warning)> also) {
    Also = std::move(also);
  }

  // Whether the run has failed as a whole, asked for a cycle that was not sent.
  void RunFailsWhen(std::function<bool()> failed) { RunFailed = std::move(failed); }

  std::optional<std::int64_t> StatusEveryMs() const override {
    return Terminal && !Quiet ? std::optional<std::int64_t>(1000) : std::nullopt;
  }

  void Status(const TRunStatus& s) override {
    std::string text;
    if (s.WaitingForSync) {
      text = "waiting for a synchronised clock";
    } else {
      text = "cycle " + std::to_string(s.Cycle);
      if (LastCycle) {
        char error[32];
        std::snprintf(error, sizeof error, " (%+.1f ms)", LastCycle->StartErrorMs);
        text += error;
      }
      text += s.Sounding ? " sounding" : "";
      if (!LastProblem.empty()) text += " | " + LastProblem;
      if (s.NextStart)
        text += " | next start " + UtcTimeText(*s.NextStart) + " UTC" +
                (s.NextWhat.empty() ? "" : " (" + s.NextWhat + ")") + " in " +
                Countdown(*s.NextStart - s.Now);
      if (s.StopMoment)
        text +=
            " | stop " + UtcTimeText(*s.StopMoment) + " UTC in " + Countdown(*s.StopMoment - s.Now);
    }
    text += " | " + Clock(s.Clock);
    // A line wider than the terminal would wrap, and the carriage return would then redraw only
    // its last row, leaving the rest on the screen at every refresh.
    Shown = VisibleText(text).substr(0, TerminalColumns() - 1);
    std::fprintf(stderr, "\r\x1b[K%s", Shown.c_str());
    std::fflush(stderr);
  }

 private:
  void ClearStatus() {
    if (Terminal && !Shown.empty()) std::fputs("\r\x1b[K", stderr);
  }

  // `priority`: syslog's, 4 warning, 6 information. Texts from the settings and the devices
  // can hold anything: a line feed in them must not forge a journal line of its own.
  void Line(int priority, const std::string& text) {
    ClearStatus();
    const std::string line = VisibleText(text);
    if (Journal)
      std::fprintf(stderr, "<%d>%s\n", priority, line.c_str());
    else
      std::fprintf(stderr, "%s%s\n", priority <= 4 ? "warning: " : "", line.c_str());
    if (Terminal && !Shown.empty()) std::fprintf(stderr, "%s", Shown.c_str());
    std::fflush(stderr);
    if (Also) Also(line, priority <= 4);
  }

  bool Quiet;
  bool Terminal;
  bool Journal;
  std::string Shown;  // the status line on the terminal now
  std::function<void(const std::string&, bool)> Also;
  std::function<bool()> RunFailed;
  std::optional<TCycleReport> LastCycle;
  std::string LastProblem;  // why the last cycle was not sent, until one is
};

// The render keeps going unless a stop signal came.
class TBeaconCreateHost final : public ICreateHost {
 public:
  explicit TBeaconCreateHost(TSystemRunClock& clock) : Clock(clock) {}
  void WritingBegins() override {}
  void Progress(const std::string&) override {}
  bool KeepAlive() override { return !Clock.StopRequested(); }

 private:
  TSystemRunClock& Clock;
};

class TNoHooks final : public IRunHooks {};

// How long the start waits for the rig to answer before it gives up on it.
constexpr auto KeyingCheckLimit = std::chrono::seconds(5);

// The transmitter's keying asked for: the options over the settings.
struct TBeaconKeying {
  TPttMethod Method;
  TPttTiming Timing;
};

TBeaconKeying KeyingOf(const TBeaconArguments& args, const TBeaconState& state) {
  TBeaconKeying keying;
  // The settings' way read already; an option's way was checked with the options.
  keying.Method = ParsePttMethod(args.Ptt.value_or(state.PttMethod)).value_or(TPttMethod{});
  keying.Timing.Lead = std::chrono::milliseconds(args.PttLeadMs.value_or(state.PttLeadMs));
  keying.Timing.Tail = std::chrono::milliseconds(args.PttTailMs.value_or(state.PttTailMs));
  keying.Timing.PerCycle = args.PttPerCycle || state.PttPerCycle;
  return keying;
}

// Asks the rig, without keying it, whether it answers; nothing when it does, else why not.
// A stop request ends the wait (nothing has been sent).
std::optional<std::string> KeyingProblem(IPttFactory& factory, const TPttMethod& method,
                                         TSystemRunClock& clock, bool& stopped) {
  TPttCheck check(factory.Make(method), KeyingCheckLimit);
  for (;;) {
    if (const auto result = check.Result(std::chrono::system_clock::now()))
      return result->Answered ? std::nullopt : std::optional<std::string>(result->Text);
    if (clock.StopRequested()) {
      stopped = true;
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string KeyingText(const TBeaconKeying& keying, const std::string& name) {
  return "keying " + name + ", lead " + std::to_string(keying.Timing.Lead.count()) + " ms, tail " +
         std::to_string(keying.Timing.Tail.count()) + " ms, " +
         (keying.Timing.PerCycle ? "unkeyed between cycles" : "keyed for the whole run");
}

// A line on stderr before the run's report takes over, its texts made visible as the report's.
void Say(const std::string& line) { std::fprintf(stderr, "%s\n", VisibleText(line).c_str()); }

}  // namespace

int RunBeacon(const TBeaconArguments& args) {
  // Before any thread: the stop signals come through the run's clock from here on.
  TSystemRunClock clock;
  ::signal(SIGPIPE, SIG_IGN);

  // One beacon per folder: a second would send the same station twice.
  const TFolderLockTaking folder = TakeFolderLock(".");
  if (folder.HeldBy) {
    Say("varnel-cli: a beacon already runs in this folder (pid " + std::to_string(*folder.HeldBy) +
        ")");
    return 2;
  }
  if (!folder.Lock) {
    Say("varnel-cli: cannot hold this folder for the beacon: " + folder.Error);
    return 2;
  }

  TCliBeacon beacon;
  if (const auto error = LoadCliBeacon(args.Settings, beacon)) {
    Say(*error);
    return 2;
  }
  if (const int status = RefuseUnreadSettings(beacon)) return status;
  TBeaconState& state = beacon.State;

  TBeaconRunOptions options;
  options.Rule.CycleMs = std::int64_t{state.CycleLength} * 1000;
  options.Rule.FrameMs = args.FrameSeconds.value_or(state.CycleLength) * 1000;
  options.Rule.OffsetMs = args.OffsetSeconds * 1000;
  if (options.Rule.CycleMs > 0) {
    // An empty cycle is the render's to refuse, with the window's message.
    if (const auto problem = FrameRuleProblem(options.Rule)) {
      Say("varnel-cli: " + *problem + " (try 'varnel-cli beacon --help')");
      return 2;
    }
  }
  if (args.StartSeconds) options.StartTimeOfDayMs = *args.StartSeconds * 1000;
  if (args.DurationMinutes) options.DurationMs = *args.DurationMinutes * 60000;
  options.RequireSync = args.RequireSync;
  const std::string device = args.Device.value_or(state.SoundDevice);

  // A pause kept in the folder holds from the start; the web page pauses and resumes.
  TPauseRequest pause(clock, StationPaused("."));
  options.Pause = &pause;
  // The transmitter's keying asked for: the web page names it from its first answer.
  TBeaconKeying keying = KeyingOf(args, state);
  THamlibPttFactory keyingFactory;
  std::unique_ptr<TBeaconWeb> web;
  if (args.Web) {
    bool tokenMade = false;
    std::string webError;
    web = TBeaconWeb::Start({*args.Web, ".", device, args.RequireSync, options.Rule}, pause,
                            tokenMade, webError);
    // Said at every start, not only the one that made it: that one may have failed later.
    if (web)
      Say("the web page's token, for Pause and Resume (and for everything when the page is "
          "reached from another machine), is in " +
          std::filesystem::absolute(WebTokenPath(".")).lexically_normal().string());
    if (!web) {
      Say("varnel-cli: " + webError);
      return 2;
    }
    // The page answers from now on: with the station, its device, its keying and a kept pause,
    // not with empty fields, while the rig is asked and the cycle is made.
    if (const auto ptt = keyingFactory.Make(keying.Method)) web->KeyingBy(ptt->Name(), {});
    web->SettingsTaken(state, beacon.CwIdText, 0);
  }

  // A transmitter that cannot be keyed is found before anything is made or sent.
  // A timetable says when each transmission starts, on its own dial: the transmitter is keyed
  // for each one alone, so the rig is never tuned while it sends.
  const bool timetabled = HasTimetable(state);
  if (timetabled) {
    if (args.FrameSeconds || args.OffsetSeconds) {
      std::fprintf(stderr,
                   "varnel-cli: --frame and --offset have no use with a timetable: its entries "
                   "say when each transmission starts (try 'varnel-cli beacon --help')\n");
      return 2;
    }
    keying.Timing.PerCycle = true;
  }
  if (keying.Method.Kind != TPttKind::None) {
    bool stopped = false;
    if (const auto problem = KeyingProblem(keyingFactory, keying.Method, clock, stopped)) {
      Say("varnel-cli: cannot key the transmitter: " + *problem);
      return 2;
    }
    if (stopped) return 0;
  }

  // The cycle is the beacon's own, in a file nothing else can reach; --wave keeps a copy.
  TStationCycleOptions cycleOptions;
  cycleOptions.SettingsPath = args.Settings.Path;
  cycleOptions.WavePath = args.WavePath;
  TStationCycle cycle(cycleOptions);
  TBeaconCreateHost host(clock);
  const TCreateOutcome outcome = cycle.MakeFirst(state, beacon.CwIdText, host);
  switch (outcome.Result) {
    case TCreateResult::Done:
      break;
    case TCreateResult::Refused:
      Say(outcome.Message);
      return 1;
    case TCreateResult::Abandoned:
      return 0;  // stopped before the first cycle: nothing was sent, nothing is left
    case TCreateResult::WriteFailed:
      Say(outcome.Message);
      return 2;
    case TCreateResult::CloseFailed:
      Say(outcome.Message);
      Say(outcome.Reason);
      return 2;
  }
  // The cycle's sound ends before the cycle does: that is where a per-cycle keying unkeys.
  options.SoundMs = cycle.SoundMs();
  std::unique_ptr<TTimetableRule> timetable;
  std::optional<TWsprStation> wspr;
  if (timetabled) {
    TTimetableReview review =
        ReviewTimetable(state, beacon.CwIdText, keying.Method.Kind, clock.UtcMs(), options.SoundMs);
    if (review.Refusal) {
      std::fprintf(stderr, "%s\n", CliRefusal(*review.Refusal).c_str());
      return 1;
    }
    for (const std::string& note : review.Notes) Say("varnel-cli: " + note);
    wspr = std::move(review.Wspr);
    timetable = std::make_unique<TTimetableRule>(
        state.Timetable, options.SoundMs, wspr ? wspr->Messages.Texts : std::vector<std::string>());
    options.Starts = timetable.get();
  }
  // A device that is not there at start is a wrong name or a sound server not up yet: said and
  // left to the service manager to try again. One that goes away later is tried every cycle.
  if (!SoundcardPresent(device)) {
    Say("varnel-cli: cannot open sound device \"" + device + "\" to play on");
    return 2;
  }

  TAlsaMediaPlayer player(device);
  player.SetFileName(cycle.PlayPath());
  std::string error;
  if (!player.Open(error)) {
    Say("varnel-cli: " + error);
    return 2;
  }

  std::unique_ptr<TTimetableSounds> sounds;
  if (timetable) {
    sounds = TTimetableSounds::Make(
        player, [&cycle] { return cycle.PlayPath(); }, wspr.value_or(TWsprStation{}), ".", error);
    if (!sounds) {
      std::fprintf(stderr, "varnel-cli: cannot make the WSPR sound: %s\n", error.c_str());
      return 2;
    }
  }

  TStderrReport stderrReport(args.Quiet, ::isatty(STDERR_FILENO) == 1);
  // With the web page, the run's report passes through it, and every line printed goes there.
  if (web) {
    stderrReport.CopyLinesTo(
        [&web](const std::string& line, bool warning) { web->LogLine(line, warning); });
    web->ReportTo(stderrReport);
    web->SettingsTaken(state, beacon.CwIdText, cycle.SoundMs());
  }
  IRunReport& report = web ? static_cast<IRunReport&>(*web) : stderrReport;
  if (web) report.Info("the web page is at " + web->Url());
  report.Info("the cycle (" + cycle.Where() + "): " + outcome.InfoText + ", playing on " + device);
  TKernelClockSync sync;
  TAlsaSoundDevices devices;
  TAlsaSpeakerLine speaker(state, device, devices.Mixer(device));
  // An edited cycle goes to the player before its first start; its level to the speaker line.
  TAlsaCycleOutput output(
      player,
      [&](TUtcMs start) -> std::optional<std::string> {
        auto swap = cycle.Due(start);
        if (!swap) return std::nullopt;
        report.Info("the cycle at " + UtcText(start) +
                    " sends the edited settings: " + swap->Changes);
        state.AudioLevel = swap->State.AudioLevel;
        speaker.Refresh();
        if (web) web->SettingsTaken(swap->State, swap->CwIdText, swap->SoundMs);
        return swap->PlayPath;
      },
      pause);
  // The station's news wake the run: an edit taken or refused, a lost file, a folder gone.
  bool stationGone = false;
  if (!cycle.StartWatching(error)) {
    report.Warning("edits of the settings are not taken while the beacon runs: " + error);
  } else {
    clock.WakeOn(cycle.Descriptor(), [&] {
      TStationCycle::TNews news = cycle.Take();
      for (const std::string& line : news.Infos) report.Info(line);
      for (const std::string& line : news.Warnings) report.Warning(line);
      if (web && news.Refusal) web->SettingsJudged(*news.Refusal);
      if (news.Fatal) {
        report.Warning(*news.Fatal + "; the beacon stops");
        stationGone = true;
      }
      return !stationGone;
    });
  }
  TNoHooks noHooks;
  std::unique_ptr<TKeyedCycleOutput> keyed;
  stderrReport.RunFailsWhen([&keyed] { return keyed && keyed->FirstKeyingFailed(); });
  if (std::unique_ptr<IPtt> ptt = keyingFactory.Make(keying.Method)) {
    report.Info(KeyingText(keying, ptt->Name()));
    if (web) web->KeyingBy(ptt->Name(), [&keyed] { return keyed && keyed->Keyed(); });
    keyed = std::make_unique<TKeyedCycleOutput>(
        output, std::move(ptt), keying.Timing,
        [&report](const std::string& warning) { report.Warning(warning); },
        [&clock] { return clock.StopRequested(); },
        // The run ends as a stop request ends it, and the exit status says why.
        [] { ::kill(::getpid(), SIGTERM); });
  }
  ICycleOutput& keyedOutput = keyed ? static_cast<ICycleOutput&>(*keyed) : output;
  // Each transmission of a timetable: the dial, then its own sound, then the keyed output.
  THamlibRigDialFactory dials;
  std::unique_ptr<TTimetableOutput> timetableOutput;
  if (timetable) {
    timetableOutput = std::make_unique<TTimetableOutput>(
        *timetable, keyedOutput, *sounds, dials, keying.Method, keying.Timing.Tail,
        [&clock] { return clock.StopRequested(); });
  }
  ICycleOutput& cycleOutput =
      timetableOutput ? static_cast<ICycleOutput&>(*timetableOutput) : keyedOutput;
  IRunHooks& hooks = keyed ? static_cast<IRunHooks&>(*keyed) : noHooks;
  TBeaconRun run(options, clock, sync, cycleOutput, speaker, report, hooks);
  run.Run();
  player.Close();
  if (keyed && keyed->FirstKeyingFailed()) {
    Say("varnel-cli: cannot key the transmitter: " + keyed->FirstKeyingFailure());
    return 2;
  }
  // Said already by the keying; the status lets a service manager or a script know it too.
  if (keyed && !keyed->UnkeyConfirmed()) return 2;
  return stationGone ? 2 : 0;
}

}  // namespace varnel
