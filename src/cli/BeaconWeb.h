#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "schedule/BeaconRun.h"
#include "schedule/PauseRequest.h"
#include "settings/BeaconState.h"
#include "web/WebServer.h"

namespace varnel {

// What the page shows of the beacon that does not change while it runs.
struct TBeaconWebSetup {
  TWebAddress Listen;
  std::string Folder = ".";  // the station folder: web.token and the kept pause
  std::string Device;        // the sound device played on
  bool RequireSync = false;  // cycles wait for a synchronised clock
  TFrameRule Rule;           // where the beacon's cycles start, for the preview's frame
};

// The beacon's web page (varnel-cli beacon --web) on the running beacon: the web server wired
// to the run.
//
// - It stands between the run and its report: the report gets every call as before, and the
//   page gets the run's status, published at each cycle and with every status the run gives
//   (once a second), and the lines the beacon prints (AddLogLine).
// - The preview picture is of the frame sounding now, made from the running settings when a
//   browser first asks for it after they or the frame changed, on a thread of lower priority,
//   so the beacon's own threads come first.
// - The page's Pause and Resume (on the server's threads) set the run's pause request and keep
//   the choice in the station folder (StationPause.h); a choice that cannot be kept is said in
//   the log, and the pause holds all the same.
//
// Nothing it does waits on the page: the server's calls only store.
class TBeaconWeb final : public IRunReport, public IWebStation {
 public:
  // Reads the station's token, or makes it on the first start (`tokenMade` then), and listens.
  // Nothing when it cannot, with the reason in `error`: the token file, the address in use (a
  // token made by this start is then taken away again).
  static std::unique_ptr<TBeaconWeb> Start(const TBeaconWebSetup& setup, TPauseRequest& pause,
                                           bool& tokenMade, std::string& error);
  ~TBeaconWeb() override;
  TBeaconWeb(const TBeaconWeb&) = delete;
  TBeaconWeb& operator=(const TBeaconWeb&) = delete;

  // "http://127.0.0.1:8073/", with the port the system chose for port 0.
  std::string Url() const;

  // The report the run writes to, which this one passes everything on to; set before the run.
  void ReportTo(IRunReport& report) { Inner = &report; }
  // How the transmitter is keyed (without a call: none, VOX), and whether it is now, asked at
  // each status on the run's thread.
  void KeyingBy(std::string method, std::function<bool()> keyed) {
    PttMethod = std::move(method);
    Keyed = std::move(keyed);
  }
  // A line the beacon printed (`warning`: a warning), for the page's log, after the time it
  // was said ("09:50:20 cycle 1: ...": a line that begins with its own date and time gives
  // them up for it).
  void LogLine(const std::string& line, bool warning);
  // The settings the beacon sends from now on, with how long their cycle sounds: the station's
  // name and the preview's picture. On the run's thread.
  void SettingsTaken(const TBeaconState& state, const std::string& cwIdText, std::int64_t soundMs);
  // What came of the last edit of the settings: refused, with why, or taken (empty). On the
  // run's thread.
  void SettingsJudged(const std::string& refusal);

  // IRunReport, on the run's thread.
  void Cycle(const TCycleReport& report) override;
  void Info(const std::string& line) override;
  void Warning(const std::string& line) override;
  std::optional<std::int64_t> StatusEveryMs() const override;
  void Status(const TRunStatus& status) override;

  // IWebStation, on the server's threads.
  bool Pause(std::string& problem) override;
  bool Resume(std::string& problem) override;
  void Warn(const std::string& line) override;

 private:
  TBeaconWeb(const TBeaconWebSetup& setup, TPauseRequest& pause, std::string token);
  // Says the problems the server's threads met since the last look, on the run's thread.
  void SayLaterWarnings();
  bool SetPause(bool paused, std::string& problem);
  void Publish();
  // Points the preview at the frame sounding at `now`, when that or the settings changed.
  void FollowPreview(TUtcMs now);

  TBeaconWebSetup Setup;
  TPauseRequest& PauseWanted;
  std::string Token;
  std::unique_ptr<TWebServer> Server;
  IRunReport* Inner = nullptr;
  std::string PttMethod = "none (VOX)";
  std::function<bool()> Keyed;
  std::int64_t StartedSteadyMs = 0;

  // The run's side, on its thread.
  TBeaconState State;
  std::string CwIdText;
  std::int64_t SoundMs = 0;
  std::optional<std::string> SettingsProblem;
  std::uint64_t SettingsVersion = 0;  // grows with each change of the settings
  std::string PreviewKey;
  TRunStatus LastStatus;
  bool StatusSeen = false;
  std::optional<TCycleReport> LastSent;  // the last cycle sent, for what sounds now
  std::deque<double> StartErrorsMs;
  std::int64_t Sent = 0;
  std::int64_t Skipped = 0;

  // Kept between the server's threads and the run's.
  std::mutex KeepLock;  // one choice kept at a time, in the order asked
  std::mutex LaterLock;
  std::deque<std::string> LaterWarnings;
  // Set as the page goes away: a preview being made gives up.
  std::shared_ptr<std::atomic<bool>> Stopping = std::make_shared<std::atomic<bool>>(false);
};

// How the preview of the frame sounding at `nowUtcMs` is placed (the picture's first moment,
// UTC ms), as `varnel-cli preview --frame --offset` places it; nothing when the rule cannot be
// previewed.
std::optional<TUtcMs> WebPreviewStart(const TBeaconState& state, const TFrameRule& rule,
                                      TUtcMs nowUtcMs);

// The grabber's picture of the settings from `startUtcMs` as PNG bytes; empty when the beacon
// refuses them or `stop` turns true meanwhile.
std::string MakeWebPreviewPng(const TBeaconState& state, const std::string& cwIdText,
                              const TFrameRule& rule, TUtcMs startUtcMs,
                              const std::atomic<bool>& stop);

}  // namespace varnel
