/*
 * Turns board snapshots into server-sent event text and keeps no state, so the caller must pass
 * back the last snapshot it sent.
 */
#include "web/WebEvents.h"

#include <nlohmann/json.hpp>

namespace varnel {

namespace {

// A line break would end the data field, so the JSON stays on one line. Invalid UTF-8 is replaced,
// as dump would otherwise throw.
std::string Dump(const nlohmann::json& json) {
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string WebFirstEvent(const TWebBoard::TView& now) {
  return "retry: 2000\nid: " + std::to_string(now.Version) + "\ndata: " + *now.Json + "\n\n";
}

std::string WebChangeEvent(const TWebBoard::TView& last, const TWebBoard::TView& now) {
  nlohmann::json change = nlohmann::json::object();
  for (const auto& [name, value] : now.Fields->items()) {
    const auto before = last.Fields->find(name);
    if (before == last.Fields->end() || *before != value) change[name] = value;
  }
  // From LogCount 10 to 13, the last 3 lines go out.
  const std::uint64_t added = now.LogCount - last.LogCount;
  if (added > now.Log->size()) {
    change["log"] = *now.Log;
  } else if (added > 0) {
    change["logAdded"] =
        std::vector<std::string>(now.Log->end() - static_cast<long>(added), now.Log->end());
  }
  return "id: " + std::to_string(now.Version) + "\nevent: change\ndata: " + Dump(change) + "\n\n";
}

std::string WebAliveEvent() { return "event: change\ndata: {}\n\n"; }

}  // namespace varnel
