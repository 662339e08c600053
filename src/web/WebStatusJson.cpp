/*
 * Builds the JSON object from a status in one pass, without changing the status. Free texts go
 * through Text, moments through IsoUtc and dials through Dial. An absent optional still gets its
 * key, with null as the value, so a reader finds the same top-level keys every time.
 */
#include "web/WebStatusJson.h"

#include "web/WebText.h"

namespace varnel {

namespace {

using nlohmann::json;

json Text(const std::string& text) { return ShowControlBytes(text); }

// Both branches are made json because the conditional operator needs one common type.
json Dial(const std::optional<double>& mhz) { return mhz ? json(*mhz) : json(nullptr); }

}  // namespace

json WebStatusJson(const TWebStatus& status) {
  json out = json::object();
  out["station"] = Text(status.Station);
  out["state"] = WebStateName(status.State);
  if (const auto& c = status.Current) {
    // The library reads a braced list as an object when each element is a pair that starts with a
    // string.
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
  // Comparing first keeps the unsigned subtraction from wrapping when there are fewer than ten.
  // With 13 errors, first is 3 and those at 3 to 12 go out.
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
