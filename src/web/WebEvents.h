#pragma once

#include <string>

#include "web/WebBoard.h"

namespace varnel {

// The server-sent events of /events, as text for the stream:
//   - first the whole status, as /status.json gives it (an event of the default type,
//     "message"), after "retry: 2000" (a lost stream is asked for again after 2 s);
//   - then at each change an event "change" with only the fields that changed, and instead of
//     `log` the lines added since (`logAdded`), or the whole `log` when more were added than
//     are kept;
//   - and when nothing changed for a while, an empty "change" ({}), so that the page knows the
//     beacon is there.
// Each event has the board's version as its id.
std::string WebFirstEvent(const TWebBoard::TView& now);
std::string WebChangeEvent(const TWebBoard::TView& last, const TWebBoard::TView& now);
std::string WebAliveEvent();

}  // namespace varnel
