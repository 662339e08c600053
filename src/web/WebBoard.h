#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "web/WebStatus.h"

namespace varnel {

// Where the beacon pins what it does for the web server to read. The beacon's calls only
// store and wake: the JSON is made by whichever server thread asks first, the preview picture
// only when a browser asks for it, both outside the lock the beacon takes.
class TWebBoard {
 public:
  // How many log lines are kept, the latest.
  static constexpr std::size_t LogLines = 100;

  // The beacon's side. A status equal to the last one changes nothing (no event).
  void Publish(TWebStatus status);
  void AddLogLine(std::string line);
  // How to make the preview PNG, and what it depends on (for example a hash of the running
  // settings): the picture made is kept until the key changes.
  void SetPreviewSource(std::function<std::string()> makePng, std::string key);

  // The server's side.
  struct TView {
    std::uint64_t Version = 0;                // grows with every change of the JSON
    std::shared_ptr<const std::string> Json;  // the whole status, as /status.json gives it
    // The same in parts, for the events that send what changed: every field but `log`, and the
    // log's lines with the count of lines ever added (the number of the last one kept).
    std::shared_ptr<const nlohmann::json> Fields;
    std::shared_ptr<const std::vector<std::string>> Log;
    std::uint64_t LogCount = 0;
  };
  // The status as JSON, with `log` and `preview` added (see WebStatus.h).
  TView Current();
  TWebStatus Status() const;
  // Waits until the version is past `seen`, `timeout` passes or the board is closed. True on
  // a change.
  bool WaitForChange(std::uint64_t seen, std::chrono::milliseconds timeout);
  bool Closed() const;

  struct TPicture {
    std::shared_ptr<const std::string> Png;  // none: see Problem
    std::string Problem;                     // empty when there is simply no source
    bool Busy = false;                       // another asker is making it: ask again soon
  };
  // The preview PNG, made now when the kept one is missing or stale. One picture is kept and
  // one made at a time: whoever asks while it is made is told to ask again (Busy), so that no
  // thread of the server waits for it.
  TPicture Preview();

  // Wakes every waiter for good, waits for a picture being made and lets go of the beacon's
  // source: nothing of the beacon's is called afterwards.
  void Close();

 private:
  mutable std::mutex Lock;
  std::condition_variable Changed;
  TWebStatus Last;
  std::deque<std::string> Log;
  std::uint64_t LogCount = 0;
  std::uint64_t Version = 1;
  bool IsClosed = false;

  std::function<std::string()> MakePng;
  std::string PreviewKey;
  std::uint64_t PreviewVersion = 0;  // 0: no source
  std::shared_ptr<const std::string> Png;
  std::uint64_t PngVersion = 0;  // the PreviewVersion Png was made for

  TView Made;  // the last view made, while its version is current

  std::mutex Making;  // held while a picture is made
};

}  // namespace varnel
