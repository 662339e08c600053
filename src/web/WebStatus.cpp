#include "web/WebStatus.h"

#include <time.h>

#include <cstdio>

#include "web/WebText.h"

namespace varnel {

namespace {

using nlohmann::json;

json Text(const std::string& text) { return ShowControlBytes(text); }

json Dial(const std::optional<double>& mhz) { return mhz ? json(*mhz) : json(nullptr); }

}  // namespace

const char* WebStateName(TWebState state) {
  switch (state) {
    case TWebState::Sending:
      return "sending";
    case TWebState::Waiting:
      return "waiting";
    case TWebState::Paused:
      return "paused";
    case TWebState::WaitingForSync:
      return "waiting-for-sync";
  }
  return "waiting";
}

std::string IsoUtc(std::int64_t utcMs) {
  // Whole seconds, rounded down also before 1970.
  std::int64_t seconds = utcMs / 1000;
  if (utcMs % 1000 < 0) --seconds;
  const auto t = static_cast<time_t>(seconds);
  tm parts{};
  gmtime_r(&t, &parts);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

json WebStatusJson(const TWebStatus& status) {
  json out = json::object();
  out["station"] = Text(status.Station);
  out["state"] = WebStateName(status.State);
  if (const auto& c = status.Current) {
    out["current"] = {{"kind", Text(c->Kind)},
                      {"entry", c->Entry ? json(*c->Entry) : json(nullptr)},
                      {"cycle", c->Cycle},
                      {"since", IsoUtc(c->SinceUtcMs)},
                      {"until", IsoUtc(c->UntilUtcMs)}};
  } else {
    out["current"] = nullptr;
  }
  if (const auto& n = status.Next) {
    out["next"] = {{"utc", IsoUtc(n->UtcMs)}, {"kind", Text(n->Kind)}, {"dial", Dial(n->DialMhz)}};
  } else {
    out["next"] = nullptr;
  }
  out["keyed"] = status.Keyed;
  out["pttMethod"] = Text(status.PttMethod);
  out["clock"] = {{"synchronised", status.Clock.Synchronised},
                  {"estimatedErrorMs", status.Clock.EstimatedErrorMs}};
  const auto& errors = status.LastStartErrorsMs;
  const std::size_t first =
      errors.size() > WebStartErrorsShown ? errors.size() - WebStartErrorsShown : 0;
  out["lastStartErrorsMs"] = std::vector<double>(errors.begin() + first, errors.end());
  out["device"] = Text(status.Device);
  out["uptimeS"] = status.UptimeS;
  out["sent"] = status.Sent;
  out["skipped"] = status.Skipped;
  out["paused"] = status.Paused;
  json timetable = json::array();
  for (const auto& entry : status.Timetable) {
    timetable.push_back({{"kind", Text(entry.Kind)},
                         {"every", Text(entry.Every)},
                         {"at", Text(entry.At)},
                         {"dial", Dial(entry.DialMhz)}});
  }
  out["timetable"] = std::move(timetable);
  out["settingsProblem"] = status.SettingsProblem ? Text(*status.SettingsProblem) : json(nullptr);
  return out;
}

}  // namespace varnel
