/*
 * Limits the log lines about refused tokens with one entry per address, under a lock. Refused
 * opens an entry and counts into it; Due reports the counts and drops quiet entries, so it must be
 * called regularly.
 */
#include "web/WebRefusalLog.h"

namespace varnel {

namespace {

constexpr char Others[] = "other addresses";

}  // namespace

std::optional<std::string> TWebRefusalLog::Refused(const std::string& peer,
                                                   const std::string& request, std::int64_t nowMs) {
  std::lock_guard lock(Lock);
  std::string key = peer.empty() ? std::string("an unknown address") : peer;
  // A known address keeps its own entry even when the map is full; a new one then shares a single
  // extra entry.
  if (!Peers.count(key) && Peers.size() >= Addresses) key = Others;
  const auto [entry, first] = Peers.try_emplace(key, TPeer{nowMs, 0});
  if (!first) {
    ++entry->second.Unsaid;
    return std::nullopt;
  }
  return "the web page refused " + request + " from " + key +
         ": no token or a wrong one (more are counted and said once a minute)";
}

std::vector<std::string> TWebRefusalLog::Due(std::int64_t nowMs) {
  std::lock_guard lock(Lock);
  std::vector<std::string> lines;
  for (auto at = Peers.begin(); at != Peers.end();) {
    TPeer& peer = at->second;
    // Said at 0 ms and refused twice more, an address gets a line with 2 at 60000; if quiet until
    // 120000, it is erased.
    if (nowMs - peer.SaidMs < PeriodMs) {
      ++at;
    } else if (peer.Unsaid == 0) {
      at = Peers.erase(at);  // quiet for a minute: the next is said at once again
    } else {
      lines.push_back("the web page refused " + std::to_string(peer.Unsaid) + " more request" +
                      (peer.Unsaid == 1 ? "" : "s") + " from " + at->first +
                      " in the last minute: no token or a wrong one");
      peer = {nowMs, 0};
      ++at;
    }
  }
  return lines;
}

}  // namespace varnel
