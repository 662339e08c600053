#pragma once

#include <string>
#include <string_view>

namespace varnel {

// The refusals of a station that a weak-signal mode cannot send, worded as the program's other
// refusals are, each naming the mode ("WSPR", "FST4W"), the settings line and the value:
//   WSPR callsign "K1ABC/XYZ/" (line WC) is not valid !

// There is no callsign to send: the modes have no default.
std::string MissingCallRefusal(std::string_view mode);
std::string CallRefusal(std::string_view mode, std::string_view call);
// An empty locator is said to be missing.
std::string LocatorRefusal(std::string_view mode, std::string_view locator);
// `power` as its line gives it; an empty one is said to be missing.
std::string PowerRefusal(std::string_view mode, std::string_view power);

}  // namespace varnel
