#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "schedule/TimetableReview.h"

namespace varnel {

// The timetable and the WSPR station in `varnel-cli check`: nothing at all for a beacon that
// has neither, so its output stays as it always was.

// The beacon's timetable reviewed now, with the transmitter keyed as its settings say.
TTimetableReview ReviewNow(const TBeaconState& state, std::string_view cwIdText);

// A refusal as the command line says it: a missing WSPR callsign names the line that sets it.
std::string CliRefusal(const std::string& refusal);

// Adds "Timetable" (the entries, their next transmissions and the refusal) and "Wspr" (the
// message, or the pair, with their channel symbols) to the check's JSON.
void AddTimetableJson(const TTimetableReview& review, nlohmann::ordered_json& json);

// The same as lines of the check's table, starting with a blank line.
std::string TimetableTable(const TTimetableReview& review);

}  // namespace varnel
