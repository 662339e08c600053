#pragma once

#include <string>

#include "web/WebStatus.h"

namespace varnel {

// The Content-Type of the Prometheus text format.
inline constexpr const char* WebMetricsType = "text/plain; version=0.0.4; charset=utf-8";

// The beacon's figures in the Prometheus text format, each with its HELP and TYPE lines, in
// the base units Prometheus asks for (`promtool check metrics` takes them):
//   varnel_transmissions_sent_total     counter  cycles sent
//   varnel_transmissions_skipped_total  counter  cycles not sent
//   varnel_last_start_error_seconds     gauge    the last cycle's start error (no sample before
//                                                the first cycle)
//   varnel_keyed                        gauge    1 while the transmitter is keyed
//   varnel_paused                       gauge    1 while paused
//   varnel_clock_synchronised           gauge    1 while the kernel says the clock is
//   varnel_uptime_seconds               gauge    seconds since the beacon started
std::string WebMetricsText(const TWebStatus& status);

}  // namespace varnel
