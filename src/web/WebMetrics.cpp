/*
 * Writes a status snapshot as Prometheus text, one metric after another, through one helper that
 * puts the HELP and TYPE lines before the sample. Values arrive there already as text, so each
 * caller picks the form: whole counts, 0 or 1, or a floating-point number.
 */
#include "web/WebMetrics.h"

#include <charconv>
#include <cmath>

namespace varnel {

namespace {

void Add(std::string& out, const char* name, const char* type, const char* help,
         const std::string& value) {
  out += std::string("# HELP ") + name + " " + help + "\n";
  out += std::string("# TYPE ") + name + " " + type + "\n";
  // An empty value leaves the metric described but without a sample, which differs from reporting
  // 0.
  if (!value.empty()) out += std::string(name) + " " + value + "\n";
}

std::string Number(double value) {
  // to_chars would write "nan" and "inf", not the spellings used here. The shortest form of a
  // double is at most 24 characters, so 32 are enough.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;  // the shortest exact form
  return std::string(text, end);
}

std::string Flag(bool on) { return on ? "1" : "0"; }

}  // namespace

std::string WebMetricsText(const TWebStatus& status) {
  std::string out;
  Add(out, "varnel_transmissions_sent_total", "counter", "Cycles sent since the beacon started.",
      std::to_string(status.Sent));
  Add(out, "varnel_transmissions_skipped_total", "counter",
      "Cycles not sent since the beacon started.", std::to_string(status.Skipped));
  // back() must not be called on an empty list, so that case passes no value. An error of 12.5 ms
  // goes out as 0.0125.
  Add(out, "varnel_last_start_error_seconds", "gauge",
      "How far the last cycle's first sample left the sound card from its moment, in seconds.",
      status.LastStartErrorsMs.empty() ? std::string()
                                       : Number(status.LastStartErrorsMs.back() / 1000));
  Add(out, "varnel_keyed", "gauge", "1 while the transmitter is keyed.", Flag(status.Keyed));
  Add(out, "varnel_paused", "gauge", "1 while the beacon is paused.", Flag(status.Paused));
  Add(out, "varnel_clock_synchronised", "gauge",
      "1 while the kernel says the system clock is synchronised.", Flag(status.Clock.Synchronised));
  Add(out, "varnel_uptime_seconds", "gauge", "Seconds since the beacon started.",
      std::to_string(status.UptimeS));
  return out;
}

}  // namespace varnel
