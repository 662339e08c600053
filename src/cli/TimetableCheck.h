#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "schedule/TimetableReview.h"

namespace varnel {

// The timetable and the WSPR and FST4W station in `varnel-cli check`: nothing at all for a
// beacon that has neither, so its output stays as it always was.

// The beacon's timetable reviewed now, with the transmitter keyed as its settings say.
TTimetableReview ReviewNow(const TBeaconState& state, std::string_view cwIdText);

// A refusal as the command line says it: a missing WSPR callsign names the line that sets it.
std::string CliRefusal(const std::string& refusal);

// Adds "Timetable" (the entries, their next transmissions, the lines that gave none and the
// refusal), "Wspr" (the first message and its channel symbols, then every transmission in turn)
// and "Fst4w" (the message and its 160 channel symbols) to the check's JSON.
void AddTimetableJson(const TTimetableReview& review, nlohmann::ordered_json& json);

// The same as lines of the check's table, starting with a blank line.
std::string TimetableTable(const TTimetableReview& review);

}  // namespace varnel
