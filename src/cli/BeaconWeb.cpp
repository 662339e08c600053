#include "cli/BeaconWeb.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <thread>

#include "base/Latin1.h"
#include "cairo/PngEncoding.h"
#include "cairo/PreviewPicture.h"
#include "cli/PreviewCommand.h"
#include "cli/StationPause.h"
#include "fftw/FftwRealFft.h"
#include "schedule/Timetable.h"
#include "settings/SettingsFile.h"
#include "web/WebToken.h"

namespace varnel {

namespace {

// The preview is made below the beacon's own threads: a picture may take a second of work.
constexpr int PreviewNice = 10;
// Blocks from this size up are mapped apart, and given back when freed.
constexpr int PreviewMapBytes = 1 << 20;

std::int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::optional<double> DialMhz(const std::optional<std::int64_t>& hz) {
  if (!hz) return std::nullopt;
  return static_cast<double>(*hz) / 1e6;
}

// What sends at `start`: the timetable's transmission there, or the QRSS cycle.
struct TSends {
  std::string Kind = "QRSS";
  std::optional<std::int64_t> Entry;
  std::optional<double> DialMhz;
  std::int64_t SoundMs = 0;
};

TSends SendsAt(const TBeaconState& state, std::int64_t qrssSoundMs, TUtcMs start) {
  TSends sends;
  sends.SoundMs = qrssSoundMs;
  if (!HasTimetable(state.Timetable)) return sends;
  const TTimetableStart t = NextTimetableStart(state.Timetable, start);
  sends.Kind = std::string(TransmissionKindName(t.Kind));
  sends.Entry = t.Entry;
  sends.DialMhz = DialMhz(t.DialHz);
  sends.SoundMs = TransmissionSoundMs(t.Kind, qrssSoundMs);
  return sends;
}

// "10 min" and ":04": an entry's period and its minute in the period (hours too past the hour).
std::vector<TWebTimetableEntry> TimetableOf(const TBeaconState& state) {
  std::vector<TWebTimetableEntry> rows;
  for (int n = 1; n <= MaxTimetableEntries; ++n) {
    const auto& entry = state.Timetable[n];
    if (!entry) continue;
    char at[16];
    if (entry->AtMinute < 60)
      std::snprintf(at, sizeof at, ":%02d", entry->AtMinute);
    else
      std::snprintf(at, sizeof at, "%d:%02d", entry->AtMinute / 60, entry->AtMinute % 60);
    rows.push_back({std::string(TransmissionKindName(entry->Kind)),
                    std::to_string(entry->EveryMinutes) + " min", at, DialMhz(entry->DialHz)});
  }
  return rows;
}

// "cycle 1: ..." of "2026-12-18 09:50:20 UTC cycle 1: ...": the page puts its own time before
// each line.
std::string WithoutLeadingUtc(const std::string& line) {
  static constexpr std::string_view Shape = "0000-00-00 00:00:00 UTC ";
  if (line.size() < Shape.size()) return line;
  for (std::size_t i = 0; i < Shape.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (Shape[i] == '0' ? !digit : line[i] != Shape[i]) return line;
  }
  return line.substr(Shape.size());
}

// The preview's work asks whether to go on between its steps.
class TStopProgress final : public IPreviewProgress {
 public:
  explicit TStopProgress(const std::atomic<bool>& stop) : Stop(stop) {}
  bool Continue(double) override { return !Stop.load(); }

 private:
  const std::atomic<bool>& Stop;
};

}  // namespace

std::optional<TUtcMs> WebPreviewStart(const TBeaconState& state, const TFrameRule& rule,
                                      TUtcMs nowUtcMs) {
  TPreviewArguments args;
  args.FrameSeconds = rule.FrameMs / MsPerSecond;
  args.OffsetSeconds = rule.OffsetMs / MsPerSecond;
  TPreviewOptions options = args.Preview;
  if (PlacePreview(args, state.CycleLength, nowUtcMs, options) || !options.OriginUtcMs)
    return std::nullopt;
  return *options.OriginUtcMs + std::llround(options.FromMinutes * 60000);
}

std::string MakeWebPreviewPng(const TBeaconState& state, const std::string& cwIdText,
                              const TFrameRule& rule, TUtcMs startUtcMs,
                              const std::atomic<bool>& stop) {
  TPreviewArguments args;
  args.FrameSeconds = rule.FrameMs / MsPerSecond;
  args.OffsetSeconds = rule.OffsetMs / MsPerSecond;
  args.AtUtcMs = startUtcMs;
  TPreviewOptions options = args.Preview;
  if (PlacePreview(args, state.CycleLength, startUtcMs, options)) return {};
  TStopProgress progress(stop);
  TFftwRealFft fft(PreviewFftSize(options.BinHz));
  const TPreview preview = MakePreview(state, cwIdText, options, fft, progress);
  if (preview.Result != TPreviewResult::Done) return {};
  const auto image = DrawPreview(preview, {}, progress);
  if (!image || stop.load()) return {};
  std::string error;
  return EncodePng(*image, error).value_or(std::string());
}

std::unique_ptr<TBeaconWeb> TBeaconWeb::Start(const TBeaconWebSetup& setup, TPauseRequest& pause,
                                              bool& tokenMade, std::string& error) {
  tokenMade = false;
  // A preview's working memory (tens of MB for a 10-minute frame) goes back to the system when
  // the picture is made. Otherwise the allocator, which raises its bar for what it maps apart
  // to the largest block freed, keeps it in one of its arenas, another for each picture made on
  // another thread, and a beacon whose page is watched grows by that much several times over.
  ::mallopt(M_MMAP_THRESHOLD, PreviewMapBytes);
  auto token = LoadOrCreateWebToken(setup.Folder, tokenMade, error);
  if (!token) return nullptr;
  std::unique_ptr<TBeaconWeb> web(new TBeaconWeb(setup, pause, *token));
  web->Server = TWebServer::Start({setup.Listen, *token}, *web, error);
  if (!web->Server) {
    // A beacon that does not start leaves no token of its own making behind; the folder's lock
    // keeps any other beacon from reading it meanwhile. A token that was there stays.
    if (tokenMade) ::unlink(WebTokenPath(setup.Folder).c_str());
    tokenMade = false;
    return nullptr;
  }
  return web;
}

TBeaconWeb::TBeaconWeb(const TBeaconWebSetup& setup, TPauseRequest& pause, std::string token)
    : Setup(setup), PauseWanted(pause), Token(std::move(token)), StartedSteadyMs(SteadyMs()) {}

TBeaconWeb::~TBeaconWeb() {
  // A picture being made gives up, so the server's end does not wait for it.
  Stopping->store(true);
  Server.reset();
}

std::string TBeaconWeb::Url() const { return Server->Url(); }

void TBeaconWeb::LogLine(const std::string& line, bool warning) {
  using namespace std::chrono;
  const TUtcMs now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  Server->AddLogLine(UtcTimeText(now) + " " + (warning ? "warning: " : "") +
                     WithoutLeadingUtc(line));
}

void TBeaconWeb::SettingsTaken(const TBeaconState& state, const std::string& cwIdText,
                               std::int64_t soundMs) {
  const bool changed =
      SettingsVersion == 0 || FormatSettings(state, cwIdText) != FormatSettings(State, CwIdText);
  State = state;
  CwIdText = cwIdText;
  SoundMs = soundMs;
  if (changed) ++SettingsVersion;
  using namespace std::chrono;
  FollowPreview(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
  Publish();
}

void TBeaconWeb::SettingsJudged(const std::string& refusal) {
  if (refusal.empty())
    SettingsProblem.reset();
  else
    SettingsProblem = refusal;
  Publish();
}

void TBeaconWeb::FollowPreview(TUtcMs now) {
  if (SettingsVersion == 0) return;
  const auto start = WebPreviewStart(State, Setup.Rule, now);
  if (!start) return;
  std::string key = std::to_string(SettingsVersion) + "@" + std::to_string(*start);
  if (key == PreviewKey) return;
  PreviewKey = key;
  Server->SetPreviewSource(
      [state = State, cwIdText = CwIdText, rule = Setup.Rule, start = *start,
       stopping = Stopping]() {
        std::string png;
        std::thread making([&] {
          // A thread of its own, so the lower priority goes with it.
          ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), PreviewNice);
          png = MakeWebPreviewPng(state, cwIdText, rule, start, *stopping);
        });
        making.join();
        return png;
      },
      std::move(key));
}

void TBeaconWeb::Cycle(const TCycleReport& report) {
  SayLaterWarnings();
  if (Inner) Inner->Cycle(report);
  if (report.Sent) {
    ++Sent;
    LastSent = report;
    StartErrorsMs.push_back(report.StartErrorMs);
    if (StartErrorsMs.size() > WebStartErrorsShown) StartErrorsMs.pop_front();
    LastStatus.Sounding = true;
    LastStatus.Cycle = report.Cycle;
  } else {
    ++Skipped;
  }
  LastStatus.Clock = report.Clock;
  Publish();
}

void TBeaconWeb::Info(const std::string& line) {
  SayLaterWarnings();
  if (Inner) Inner->Info(line);
}

void TBeaconWeb::Warning(const std::string& line) {
  SayLaterWarnings();
  if (Inner) Inner->Warning(line);
}

std::optional<std::int64_t> TBeaconWeb::StatusEveryMs() const { return MsPerSecond; }

void TBeaconWeb::Status(const TRunStatus& status) {
  SayLaterWarnings();
  if (Inner && Inner->StatusEveryMs()) Inner->Status(status);
  LastStatus = status;
  StatusSeen = true;
  FollowPreview(status.Now);
  Publish();
}

void TBeaconWeb::Publish() {
  TWebStatus web;
  web.Station = Latin1ToUtf8(CwIdText);
  TRunStatus s = LastStatus;
  // Until the run says how it stands, a pause kept in the folder is already the state: a page
  // asked in the first second after a restart must not call a paused station waiting.
  if (!StatusSeen) s.Paused = PauseWanted.Paused();
  web.Paused = s.Paused;
  if (s.Paused)
    web.State = TWebState::Paused;
  else if (s.WaitingForSync || (Setup.RequireSync && StatusSeen && !s.Clock.Synchronised))
    web.State = TWebState::WaitingForSync;
  else if (s.Sounding)
    web.State = TWebState::Sending;
  else
    web.State = TWebState::Waiting;
  if (s.Sounding && LastSent) {
    const TSends sends = SendsAt(State, SoundMs, LastSent->Planned);
    web.Current = TWebCurrent{sends.Kind, sends.Entry, LastSent->Cycle, LastSent->Planned,
                              LastSent->Planned + sends.SoundMs};
  }
  if (s.NextStart) {
    const TSends sends = SendsAt(State, SoundMs, *s.NextStart);
    web.Next = TWebNext{*s.NextStart, sends.Kind, sends.DialMhz};
  }
  web.Keyed = Keyed && Keyed();
  web.PttMethod = PttMethod;
  web.Clock = {s.Clock.Synchronised, static_cast<double>(s.Clock.EstimatedErrorUs) / 1000};
  web.LastStartErrorsMs.assign(StartErrorsMs.begin(), StartErrorsMs.end());
  web.Device = Setup.Device;
  web.UptimeS = (SteadyMs() - StartedSteadyMs) / MsPerSecond;
  web.Sent = Sent;
  web.Skipped = Skipped;
  web.Timetable = TimetableOf(State);
  if (SettingsProblem) web.SettingsProblem = Latin1ToUtf8(*SettingsProblem);
  Server->Publish(std::move(web));
}

bool TBeaconWeb::Pause(std::string& problem) { return SetPause(true, problem); }

bool TBeaconWeb::Resume(std::string& problem) { return SetPause(false, problem); }

void TBeaconWeb::Warn(const std::string& line) {
  std::lock_guard later(LaterLock);
  LaterWarnings.push_back(line);
}

bool TBeaconWeb::SetPause(bool paused, std::string& /*problem*/) {
  std::lock_guard keeping(KeepLock);
  // The run follows first: silence does not wait for the disk.
  if (!PauseWanted.Set(paused)) return true;
  using namespace std::chrono;
  const TUtcMs now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const auto kept =
      KeepStationPaused(Setup.Folder, paused, "paused from the web page at " + UtcText(now));
  if (kept) {
    std::lock_guard later(LaterLock);
    LaterWarnings.push_back(*kept + (paused ? "; the pause holds until the beacon ends"
                                            : "; the beacon sends again, but will start paused"));
  }
  return true;
}

void TBeaconWeb::SayLaterWarnings() {
  std::deque<std::string> said;
  {
    std::lock_guard later(LaterLock);
    said.swap(LaterWarnings);
  }
  if (Inner)
    for (const std::string& line : said) Inner->Warning(line);
}

}  // namespace varnel
