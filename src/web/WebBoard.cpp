/*
 * Keeps the latest status, log and preview under Lock and counts their changes in Version, which
 * waiters compare with the one they last saw. Readers copy what they need, make the JSON or PNG
 * unlocked, then lock again to keep the result if it is still current enough. Making covers only
 * the running of the picture source. Close takes Making before Lock; Preview, holding Lock, merely
 * tries for Making, so the two cannot deadlock.
 */
#include "web/WebBoard.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "web/WebStatusJson.h"
#include "web/WebText.h"

namespace varnel {

void TWebBoard::Publish(TWebStatus status) {
  std::lock_guard lock(Lock);
  if (status == Last) return;
  Last = std::move(status);
  ++Version;
  Changed.notify_all();
}

void TWebBoard::AddLogLine(std::string line) {
  std::lock_guard lock(Lock);
  Log.push_back(std::move(line));
  // Counts on after old lines are dropped: after 130 lines, 100 are kept and the first of them is
  // number 31.
  ++LogCount;
  while (Log.size() > LogLines) Log.pop_front();
  ++Version;
  Changed.notify_all();
}

void TWebBoard::SetPreviewSource(std::function<std::string()> makePng, std::string key) {
  // Locals go in reverse order, so this must stay declared before the lock.
  std::function<std::string()> old;  // let go of outside the lock
  std::lock_guard lock(Lock);
  if (IsClosed) return;
  old = std::exchange(MakePng, std::move(makePng));
  // With an unchanged key the new function is taken but the picture stays. The version test lets a
  // first source through even if its key is empty.
  if (PreviewVersion != 0 && key == PreviewKey) return;
  PreviewKey = std::move(key);
  ++PreviewVersion;
  Png.reset();
  ++Version;
  Changed.notify_all();
}

TWebBoard::TView TWebBoard::Current() {
  TWebStatus status;
  std::deque<std::string> log;
  TView view;
  std::uint64_t preview = 0;
  {
    std::lock_guard lock(Lock);
    if (Made.Json && Made.Version == Version) return Made;
    status = Last;
    log = Log;
    view.Version = Version;
    view.LogCount = LogCount;
    preview = PreviewVersion;
  }
  nlohmann::json fields = WebStatusJson(status);
  fields["preview"] = preview ? nlohmann::json(preview) : nlohmann::json(nullptr);
  std::vector<std::string> lines;
  lines.reserve(log.size());
  for (const auto& line : log) lines.push_back(ShowControlBytes(line));
  nlohmann::json whole = fields;
  whole["log"] = lines;
  // Text that is not UTF-8 goes out with U+FFFD in its place rather than failing the answer.
  view.Json = std::make_shared<const std::string>(
      whole.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  view.Fields = std::make_shared<const nlohmann::json>(std::move(fields));
  view.Log = std::make_shared<const std::vector<std::string>>(std::move(lines));
  std::lock_guard lock(Lock);
  // Two threads may make views at once, and a slower one with an older version must not replace
  // the newer.
  if (view.Version > Made.Version) Made = view;
  return view;
}

TWebStatus TWebBoard::Status() const {
  std::lock_guard lock(Lock);
  return Last;
}

bool TWebBoard::WaitForChange(std::uint64_t seen, std::chrono::milliseconds timeout) {
  std::unique_lock lock(Lock);
  // Closing wins over a change: once closed, the answer is false even if the version has moved on.
  return Changed.wait_for(lock, timeout, [&] { return IsClosed || Version > seen; }) && !IsClosed;
}

bool TWebBoard::Closed() const {
  std::lock_guard lock(Lock);
  return IsClosed;
}

TWebBoard::TPicture TWebBoard::Preview() {
  // Declared before `make` so that it is released last: when Close gets Making, this call's copy
  // of the source is already gone.
  std::unique_lock making(Making, std::defer_lock);
  std::function<std::string()> make;
  std::uint64_t version = 0;
  {
    std::lock_guard lock(Lock);
    if (IsClosed) return {nullptr, "the beacon is stopping"};
    if (PreviewVersion == 0) return {};
    if (Png && PngVersion == PreviewVersion) return {Png, {}};
    if (!making.try_lock()) return {nullptr, {}, true};
    // The one kept goes now: never two pictures at once.
    Png.reset();
    make = MakePng;
    version = PreviewVersion;
  }
  std::string png;
  try {
    png = make ? make() : std::string();
  } catch (const std::exception& e) {
    return {nullptr, std::string("the preview failed: ") + e.what()};
  }
  if (png.empty()) return {nullptr, "the preview could not be made"};
  auto picture = std::make_shared<const std::string>(std::move(png));
  std::lock_guard lock(Lock);
  // If the key changed meanwhile, this asker still gets the picture but it is not kept.
  if (PreviewVersion == version) {
    Png = picture;
    PngVersion = version;
  }
  return {picture, {}};
}

void TWebBoard::Close() {
  // Waits for a running source, so a source that called Close itself would hang.
  std::lock_guard making(Making);
  std::function<std::string()> source;
  std::lock_guard lock(Lock);
  IsClosed = true;
  source = std::move(MakePng);
  // A moved-from std::function may still hold something, hence the explicit clearing.
  MakePng = nullptr;
  Changed.notify_all();
}

}  // namespace varnel
