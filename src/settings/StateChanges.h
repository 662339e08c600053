#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "settings/BeaconState.h"

namespace varnel {

// What an edit of the settings changed, one clause per changed field in the beacon log's
// words, slots first, then the cycle and the identification, then the station:
//   slot 1 frequency 700 -> 900 Hz
//   slot 3 on -> off
//   slot 2 text "CQ" -> "TEST"
//   identification "DL0ABC" -> "DL0XYZ"
//   sound device "default" -> "plughw:CARD=CODEC,DEV=0"
// Texts are quoted as they are; the log makes their control characters visible. Nothing when
// the two say the same (the window writing its file again at close).
std::vector<std::string> StateChanges(const TBeaconState& before, std::string_view cwIdBefore,
                                      const TBeaconState& after, std::string_view cwIdAfter);

// The clauses joined by "; " for one log line.
std::string JoinedChanges(const std::vector<std::string>& changes);

}  // namespace varnel
