#pragma once

#include <string>

namespace varnel {

// What the web page may ask of the beacon. The calls come on a web server thread, never the
// beacon's own, so the beacon makes them safe to call from any thread; they should return
// promptly (a pause takes effect at the beacon's next step, not within the call).
class IWebStation {
 public:
  virtual ~IWebStation() = default;
  // Stops sending after the current cycle's sound, or at once: the beacon's choice. True when
  // the beacon is paused or will be (also when it already was); false with the reason in
  // `problem` ("the beacon is stopping").
  virtual bool Pause(std::string& problem) = 0;
  // Sends again from the next frame. True as for Pause.
  virtual bool Resume(std::string& problem) = 0;
  // A line for the beacon's log about the page (requests refused for their token); the beacon
  // says it on its own thread, soon after.
  virtual void Warn(const std::string& line) = 0;
};

}  // namespace varnel
