#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

// What the beacon's log says of requests refused for their token, with the address they came
// from: the first from an address at once, the ones after it counted and said once a minute
// while they go on, so that someone guessing cannot fill the log.
class TWebRefusalLog {
 public:
  static constexpr std::int64_t PeriodMs = 60000;
  // Addresses counted apart; the ones beyond are counted together as "other addresses".
  static constexpr std::size_t Addresses = 32;

  // A request (`request`: "POST /pause") from `peer` was refused for its token, at `nowMs` (a
  // steady clock's ms): the line to log now, if any.
  std::optional<std::string> Refused(const std::string& peer, const std::string& request,
                                     std::int64_t nowMs);
  // The counts whose minute has passed, as lines to log.
  std::vector<std::string> Due(std::int64_t nowMs);

 private:
  struct TPeer {
    std::int64_t SaidMs = 0;  // when a line last said it
    std::int64_t Unsaid = 0;  // refused since
  };
  std::mutex Lock;
  std::map<std::string, TPeer> Peers;
};

}  // namespace varnel
