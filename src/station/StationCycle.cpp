/*
 * Makes the sound file of the beacon's cycle and, while the beacon runs, a new one whenever its
 * settings file is edited. MakeFirst has to succeed before StartWatching, because the thread
 * started there compares edits with the cycle made first. An edit passes from Run through Reload
 * and Make into Pending, and Due moves it to Current when a cycle starts late enough after the
 * edit. Messages go the same way, from the thread into News and out through Take, with an eventfd
 * to wake the reader.
 */
#include "station/StationCycle.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "base/FileWatch.h"
#include "base/ReplacingFile.h"
#include "base/SystemError.h"
#include "base/UnnamedFile.h"
#include "settings/SettingsFile.h"
#include "settings/StateChanges.h"
#include "synth/RateConstants.h"
#include "synth/SampleSynthesis.h"

namespace varnel {

namespace fs = std::filesystem;

namespace {

// An editor that writes in several steps is read once it has been quiet this long.
constexpr int SettleMs = 100;

// Wall-clock time, because Due compares the edit's moment with a cycle's start on the same scale.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

constexpr char SendsOn[] = "; the beacon sends on with the last good settings";

// One cycle the beacon can send: its settings and its file.
struct TCycle {
  // Copies of a cycle share one file, so Latest and Pending or Current can hold it together; it is
  // let go with the last of them.
  std::shared_ptr<TUnnamedFile> File;
  TBeaconState State;  // as read and checked, before the Create filled in its element strings
  std::string CwIdText;
  std::int64_t SoundMs = 0;
  std::int64_t EditedAtMs = 0;  // for an edit: when the settings changed
};

// The thread's Create stops only when the beacon does.
class TStopHost final : public ICreateHost {
 public:
  explicit TStopHost(const std::atomic<bool>& stopping) : Stopping(stopping) {}
  void WritingBegins() override {}
  void Progress(const std::string&) override {}
  bool KeepAlive() override { return !Stopping; }

 private:
  // A reference, not a copy: the destructor's change of the flag has to be seen in the middle of a
  // Create.
  const std::atomic<bool>& Stopping;
};

TCreateOutcome Failed(TCreateResult result, std::string message) {
  TCreateOutcome outcome;
  outcome.Result = result;
  outcome.Message = std::move(message);
  return outcome;
}

// Two names of one file, also before the file exists (a link followed, "./" and ".." read).
bool SameName(const std::string& a, const std::string& b) {
  std::error_code ea, eb;
  const fs::path first = fs::weakly_canonical(fs::absolute(a, ea), ea);
  const fs::path second = fs::weakly_canonical(fs::absolute(b, eb), eb);
  return SameFile(a, b) || (!ea && !eb && first == second);
}

}  // namespace

// Needs the state as the Create left it, which is why Make passes its working copy. The result is
// cut to whole milliseconds: 1323100 samples at an R of 44100 give 30002.27, so 30002.
std::int64_t CycleSoundMs(const TBeaconState& prepared) {
  const double rate = RateConstants(prepared.SampleRate).R;
  return static_cast<std::int64_t>(static_cast<double>(SynthesisSampleCount(prepared)) * 1000 /
                                   rate);
}

// What the caller's side and the thread work on together. The options, the folder and the
// descriptors are settled before the thread starts and stay as they are. Latest, Written and the
// two flags after it are filled by MakeFirst at most, then belong to the thread alone and need no
// lock.
struct TStationCycle::TShared {
  explicit TShared(TStationCycleOptions options) : Options(std::move(options)) {}
  // Runs after the owner's destructor has joined the thread, so no descriptor is closed while the
  // thread still polls or writes it.
  ~TShared() {
    if (NewsFd >= 0) ::close(NewsFd);
    if (StopFd >= 0) ::close(StopFd);
  }

  // The thread's work.
  void Run();
  void Reload(std::int64_t editedAt);
  void KeepNamedCopy();
  // Makes `state` into a new cycle file: the Create's checks, then the identification's.
  TCreateOutcome Make(const TBeaconState& state, const std::string& cwIdText, ICreateHost& host,
                      TCycle& cycle) const;
  // Writes the named copy of `cycle`; what went wrong, naming the file, or empty.
  std::string WriteNamedCopy(const TCycle& cycle);
  bool NamedCopyIsOurs() const;
  void Say(std::vector<std::string> TNews::*kind, std::string line);
  void SayFatal(std::string line);
  // An edit refused, said as a warning and kept as the news's refusal.
  void Refuse(std::string line);

  const TStationCycleOptions Options;
  std::string SettingsFolder;  // absolute
  TFileWatch Watch;
  std::thread Thread;
  std::atomic<bool> Stopping = false;
  int NewsFd = -1;  // an eventfd the thread raises when news wait
  int StopFd = -1;  // an eventfd that ends the thread's wait

  // The thread's own: the newest good cycle (sent, or waiting to be) and the named copy's
  // identity as written.
  TCycle Latest;
  struct stat Written {};
  bool WrittenKnown = false;
  bool Refused = false;  // the last edit read was refused

  std::mutex Mutex;  // guards the rest
  // Current is the cycle handed out for sending; Pending is a newer one that waits for Due.
  TCycle Current;
  std::optional<TCycle> Pending;
  TNews News;
};

TStationCycle::TStationCycle(TStationCycleOptions options)
    : Shared(std::make_unique<TShared>(std::move(options))) {}

TStationCycle::~TStationCycle() {
  TShared& s = *Shared;
  if (s.Thread.joinable()) {
    // Both signals are needed: the flag ends a Create under way, the eventfd ends the wait in Run.
    // The flag goes first, so it is already set when the thread wakes.
    s.Stopping = true;
    const std::uint64_t one = 1;
    (void)!::write(s.StopFd, &one, sizeof one);
    s.Thread.join();
  }
}

TCreateOutcome TStationCycle::TShared::Make(const TBeaconState& state, const std::string& cwIdText,
                                            ICreateHost& host, TCycle& cycle) const {
  // The identification is looked at only when CheckCycle returns a false value; otherwise
  // CreateWaveFile's own outcome is what the caller gets.
  if (!CheckCycle(state, cwIdText)) {
    if (auto refusal = CheckIdentification(state, cwIdText))
      return Failed(TCreateResult::Refused, std::move(*refusal));
  }
  std::string error;
  std::unique_ptr<TUnnamedFile> file = TUnnamedFile::Make(Options.Folder, error);
  if (!file) return Failed(TCreateResult::WriteFailed, "Cannot make the cycle's file: " + error);
  // The Create changes the state it is given, so it works on a copy. The cycle keeps the state as
  // read, and later comparisons set settings against settings, not against filled-in strings.
  // `cycle` is left untouched unless the outcome is Done.
  TBeaconState made = state;
  TCreateOutcome outcome = CreateWaveFile(made, cwIdText, *file, host);
  if (outcome.Result == TCreateResult::Done) {
    cycle.File = std::move(file);
    cycle.State = state;
    cycle.CwIdText = cwIdText;
    cycle.SoundMs = CycleSoundMs(made);
  }
  return outcome;
}

// Call it only when WavePath is set. The copy is looked up straight after it is written, so that
// NamedCopyIsOurs can tell the watch event caused by this write from a change made by someone
// else. If that lookup fails, the next change counts as foreign.
std::string TStationCycle::TShared::WriteNamedCopy(const TCycle& cycle) {
  const std::string& path = *Options.WavePath;
  if (std::string failure = CopyFileReplacing(cycle.File->PathInProcess(), path); !failure.empty())
    return failure;
  WrittenKnown = ::stat(path.c_str(), &Written) == 0;
  return {};
}

// The same device, inode, size and modification time to the nanosecond mean our own file. A
// missing file gives false too, so a removed copy is made again.
bool TStationCycle::TShared::NamedCopyIsOurs() const {
  struct stat now {};
  return WrittenKnown && ::stat(Options.WavePath->c_str(), &now) == 0 &&
         now.st_dev == Written.st_dev && now.st_ino == Written.st_ino &&
         now.st_size == Written.st_size && now.st_mtim.tv_sec == Written.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == Written.st_mtim.tv_nsec;
}

TCreateOutcome TStationCycle::MakeFirst(const TBeaconState& state, const std::string& cwIdText,
                                        ICreateHost& host) {
  TShared& s = *Shared;
  const std::optional<std::string>& wave = s.Options.WavePath;
  // Checked before anything is made, since writing the named copy would replace the settings.
  if (wave && SameName(*wave, s.Options.SettingsPath))
    return Failed(TCreateResult::WriteFailed,
                  "Cannot write \"" + *wave + "\": it is the station's settings file");
  TCycle cycle;
  TCreateOutcome outcome = s.Make(state, cwIdText, host, cycle);
  if (outcome.Result != TCreateResult::Done) return outcome;
  if (wave) {
    if (const std::string failure = s.WriteNamedCopy(cycle); !failure.empty()) {
      // "<file>: <reason>", said as the Create says a file it cannot write.
      const std::string reason =
          failure.starts_with(*wave + ": ") ? failure.substr(wave->size() + 2) : failure;
      // The path is cut from the front so that it is not said twice: "a.wav: No space left on
      // device" becomes: Cannot write "a.wav": No space left on device.
      return Failed(TCreateResult::WriteFailed, "Cannot write \"" + *wave + "\": " + reason);
    }
  }
  // Nothing is stored until the named copy has been written too, so a failure leaves the object as
  // it was. The path and length are read before `cycle` is moved from. No lock is taken because
  // the thread does not run yet.
  CurrentPlayPath = cycle.File->PathInProcess();
  CurrentSoundMs = cycle.SoundMs;
  s.Latest = cycle;
  s.Current = std::move(cycle);
  return outcome;
}

std::string TStationCycle::Where() const {
  const TShared& s = *Shared;
  // Read without the lock: MakeFirst and Due are the only ones to change Current, so call this
  // from the thread that calls them.
  std::string where = s.Current.File ? s.Current.File->Where() : std::string("nowhere yet");
  if (s.Options.WavePath) where += ", kept as " + *s.Options.WavePath;
  return where;
}

bool TStationCycle::StartWatching(std::string& error) {
  TShared& s = *Shared;
  // Non-blocking, so that Take can read the counter when nothing has been raised and return at
  // once.
  s.NewsFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  s.StopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (s.NewsFd < 0 || s.StopFd < 0) {
    error = "cannot watch the settings: " + SystemErrorText(errno);
    return false;
  }
  // Named while it is still there, for the line that says it is gone.
  std::error_code ec;
  const fs::path folder = fs::path(s.Options.SettingsPath).parent_path();
  s.SettingsFolder = fs::absolute(folder.empty() ? fs::path(".") : folder, ec).lexically_normal();
  // For a bare file name the folder is ".", and a path such as "/srv/." is normalised to "/srv/";
  // its last slash is dropped here. The root "/" keeps its own.
  if (s.SettingsFolder.size() > 1 && s.SettingsFolder.back() == '/') s.SettingsFolder.pop_back();
  // The order of the two calls fixes the indexes Run uses: Changed[0] is the settings file,
  // Changed[1] the named copy.
  if (!s.Watch.Add(s.Options.SettingsPath) ||
      (s.Options.WavePath && !s.Watch.Add(*s.Options.WavePath))) {
    error = s.Watch.Error();
    return false;
  }
  // Started last, when all it reads is in place. The reference stays good because the destructor
  // joins the thread before the shared part goes.
  s.Thread = std::thread([&s] { s.Run(); });
  return true;
}

int TStationCycle::Descriptor() const { return Shared->NewsFd; }

// `kind` picks the list of News the line goes to. The line is stored before the eventfd is raised,
// so a reader woken by it finds the line there.
void TStationCycle::TShared::Say(std::vector<std::string> TNews::*kind, std::string line) {
  {
    std::lock_guard lock(Mutex);
    (News.*kind).push_back(std::move(line));
  }
  const std::uint64_t one = 1;
  (void)!::write(NewsFd, &one, sizeof one);
}

void TStationCycle::TShared::Refuse(std::string line) {
  Refused = true;
  {
    // The lock has to end before Say, which takes the same mutex; a std::mutex cannot be locked
    // twice by one thread.
    std::lock_guard lock(Mutex);
    News.Refusal = line;
  }
  Say(&TNews::Warnings, std::move(line));
}

void TStationCycle::TShared::SayFatal(std::string line) {
  {
    std::lock_guard lock(Mutex);
    // The first fatal message stays until it is taken; a later one does not replace it.
    if (!News.Fatal) News.Fatal = std::move(line);
  }
  const std::uint64_t one = 1;
  (void)!::write(NewsFd, &one, sizeof one);
}

TStationCycle::TNews TStationCycle::Take() {
  TShared& s = *Shared;
  // The counter is cleared before the news is taken. A line said in between is then taken now and
  // at worst causes one more, empty, take; the other way round its signal would be lost and the
  // line would lie unread.
  std::uint64_t count = 0;
  (void)!::read(s.NewsFd, &count, sizeof count);
  std::lock_guard lock(s.Mutex);
  TNews news = std::move(s.News);
  s.News = TNews();
  return news;
}

std::optional<TStationCycle::TSwap> TStationCycle::Due(std::int64_t startMs) {
  TShared& s = *Shared;
  std::lock_guard lock(s.Mutex);
  // With a lead of 2000 ms, an edit at 10000 is not given to a cycle starting at 11999 but is to
  // one starting at 12000.
  if (!s.Pending || startMs < s.Pending->EditedAtMs + EditLeadMs) return std::nullopt;
  TSwap swap;
  // Worked out before Current is replaced, and against what has been sent so far: when two edits
  // fall into one wait, the changes of both are named.
  swap.Changes = JoinedChanges(
      StateChanges(s.Current.State, s.Current.CwIdText, s.Pending->State, s.Pending->CwIdText));
  swap.PlayPath = s.Pending->File->PathInProcess();
  swap.SoundMs = s.Pending->SoundMs;
  swap.State = s.Pending->State;
  swap.CwIdText = s.Pending->CwIdText;
  // Current takes over the file behind PlayPath, which keeps it held after Pending is emptied.
  s.Current = std::move(*s.Pending);
  s.Pending.reset();
  CurrentPlayPath = swap.PlayPath;
  CurrentSoundMs = swap.SoundMs;
  return swap;
}

void TStationCycle::TShared::Run() {
  for (;;) {
    // Waits without a time limit for a file change or the stop signal; the stop is looked at first
    // and wins over changes that came with it.
    pollfd fds[2] = {{Watch.Descriptor(), POLLIN, 0}, {StopFd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      SayFatal("cannot watch the settings: " + SystemErrorText(errno));
      return;
    }
    if (fds[1].revents & POLLIN) return;
    TFileWatch::TChanges changes = Watch.TakeChanges();
    std::int64_t editedAt = NowMs();
    // A file written in several steps is read once, after its last one; a folder being removed
    // is let go before anything is made in it again.
    while (!changes.FolderGone) {
      // Each further change starts the quiet time again and moves the edit's moment. Changes at 0,
      // 60 and 130 ms are read together at about 230 ms, with the edit dated near 130. The flags
      // are added up, so a file changed only in an early step is not forgotten.
      pollfd more{Watch.Descriptor(), POLLIN, 0};
      if (::poll(&more, 1, SettleMs) <= 0) break;
      const TFileWatch::TChanges later = Watch.TakeChanges();
      for (std::size_t i = 0; i < later.Changed.size(); ++i)
        if (later.Changed[i]) changes.Changed[i] = true;
      changes.FolderGone = changes.FolderGone || later.FolderGone;
      editedAt = NowMs();
    }
    if (changes.FolderGone || Watch.FolderRemoved()) {
      SayFatal("the folder " + SettingsFolder + " of " + Options.SettingsPath +
               " was removed or moved away: the station is gone");
      return;
    }
    // Reload goes first because it may write the named copy itself. The check after it then knows
    // that copy as ours, and a copy that does need making comes from the newest settings.
    if (changes.Changed[0]) Reload(editedAt);
    if (Options.WavePath && changes.Changed[1] && !NamedCopyIsOurs()) KeepNamedCopy();
  }
}

void TStationCycle::TShared::Reload(std::int64_t editedAt) {
  const std::string& path = Options.SettingsPath;
  TBeaconState next;
  const TStartUp read = StartUpState(next, path);
  if (read.ReadFailure == TReadFailure::Missing) {
    Refuse(path + " is gone" + SendsOn);
    return;
  }
  if (!read.ReadError.empty()) {
    Refuse(read.ReadError + SendsOn);
    return;
  }
  // Compared with Latest, which may still be waiting, not with Current. Going back to the settings
  // now being sent while another edit waits is therefore a change, and replaces that edit.
  const std::vector<std::string> changes =
      StateChanges(Latest.State, Latest.CwIdText, next, read.CwIdText);
  if (changes.empty()) {
    // Written again as it was (the window's close); after a refusal, back to what is sent.
    if (Refused) {
      Refused = false;
      {
        std::lock_guard lock(Mutex);
        News.Refusal = "";
      }
      const std::uint64_t one = 1;
      (void)!::write(NewsFd, &one, sizeof one);
    }
    return;
  }
  const std::string edited = path + " edited (" + JoinedChanges(changes) + ")";
  // Refused before any file is made. Latest therefore keeps the cycle length MakeFirst was given,
  // however many edits follow.
  if (next.CycleLength != Latest.State.CycleLength) {
    Refuse(edited +
           " but refused: the beacon's frames follow from the cycle, which takes a "
           "restart of the beacon" +
           SendsOn);
    return;
  }
  TCycle cycle;
  TStopHost host(Stopping);
  const TCreateOutcome outcome = Make(next, read.CwIdText, host, cycle);
  switch (outcome.Result) {
    case TCreateResult::Done:
      break;
    // The Create was given up because the beacon is stopping, so there is nobody to tell.
    case TCreateResult::Abandoned:
      return;
    case TCreateResult::Refused:
      Refuse(edited + " but refused: " + outcome.Message + SendsOn);
      return;
    case TCreateResult::WriteFailed:
    case TCreateResult::CloseFailed:
      Refuse(edited + " but its cycle could not be made: " + outcome.Message +
             (outcome.Reason.empty() ? "" : " (" + outcome.Reason + ")") + SendsOn);
      return;
  }
  // The station around the sound is set up once, at the beacon's start.
  const bool station =
      next.SoundDevice != Latest.State.SoundDevice || next.PttMethod != Latest.State.PttMethod ||
      next.PttLeadMs != Latest.State.PttLeadMs || next.PttTailMs != Latest.State.PttTailMs ||
      next.PttPerCycle != Latest.State.PttPerCycle;
  // The moment of the edit, not of the finished file: the time spent making the cycle counts
  // towards the lead.
  cycle.EditedAtMs = editedAt;
  // Copied before `cycle` is moved into Pending. It also comes before the named copy, whose
  // failure is only a warning here: the edit is sent all the same.
  Latest = cycle;
  if (Options.WavePath) {
    if (const std::string failure = WriteNamedCopy(cycle); !failure.empty())
      Say(&TNews::Warnings, "the edited cycle is not kept: " + failure);
  }
  {
    std::lock_guard lock(Mutex);
    // An earlier edit still waiting is replaced and never sent by itself.
    Pending = std::move(cycle);
    News.Refusal = "";
  }
  Refused = false;
  Say(&TNews::Infos,
      edited + ": sent from the first cycle that starts 2 s after the edit" +
          (station ? "; the sound device and the keying are taken at the beacon's next start"
                   : ""));
}

// Writes Latest, so the copy can be ahead of the sound while an edit waits. Writing it also renews
// the remembered identity, and the watch event this causes does not lead back here.
void TStationCycle::TShared::KeepNamedCopy() {
  const std::string& path = *Options.WavePath;
  if (const std::string failure = WriteNamedCopy(Latest); !failure.empty()) {
    SayFatal(path + " was removed or replaced and cannot be made again: " + failure);
    return;
  }
  Say(&TNews::Warnings, path + " was removed or replaced; made again from the last good settings");
}

}  // namespace varnel
