#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "keying/Ptt.h"
#include "keying/PttLine.h"

namespace varnel {

// What a check found.
struct TPttCheckResult {
  bool Answered = false;  // the rig or port answered and the transmitter's state was read
  std::string Text;       // in the operator's words
};

// Asks a way of keying, on a thread of its own, whether it answers and how the transmitter
// stands, without keying it: for the operator to try a setting before a run, and for the
// unattended beacon to find a rig that is not there before it sends anything.
class TPttCheck {
 public:
  TPttCheck(std::unique_ptr<IPtt> ptt, std::chrono::milliseconds limit);
  // A check still under way is left to end alone.
  ~TPttCheck();
  TPttCheck(const TPttCheck&) = delete;
  TPttCheck& operator=(const TPttCheck&) = delete;

  // The answer ("rigctld at ... answers; the transmitter is not keyed.", or what went wrong);
  // nothing while the check is under way and within its limit.
  std::optional<TPttCheckResult> Result(TWallTime now) const;

 private:
  struct TShared;
  std::shared_ptr<TShared> Shared;
};

}  // namespace varnel
