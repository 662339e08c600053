/*
 * Builds the refusal texts as plain strings; nothing is checked here beyond whether a value is
 * empty, so callers decide that a field is bad and pass it as it was given.
 */
#include "wspr/StationRefusals.h"

namespace varnel {

namespace {

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

std::string MissingCallRefusal(std::string_view mode) {
  return std::string(mode) + " callsign is missing !";
}

std::string CallRefusal(std::string_view mode, std::string_view call) {
  return std::string(mode) + " callsign " + Quoted(call) + " (line WC) is not valid !";
}

std::string LocatorRefusal(std::string_view mode, std::string_view locator) {
  if (locator.empty()) return std::string(mode) + " locator is missing (line WL) !";
  return std::string(mode) + " locator " + Quoted(locator) + " (line WL) is not valid !";
}

// With "WSPR" and "35" it begins: WSPR power "35" (line WP); the empty case comes first so that no
// bare pair of quotes is shown.
std::string PowerRefusal(std::string_view mode, std::string_view power) {
  if (power.empty()) return std::string(mode) + " power is missing (line WP) !";
  return std::string(mode) + " power " + Quoted(power) +
         " (line WP) must be 0 to 60 dBm ending in 0, 3 or 7 !";
}

}  // namespace varnel
