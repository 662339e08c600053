#pragma once

#include <string>

namespace varnel::test {

// Set up by the test program before the tests run: the sink "rig" and an ALSA configuration that
// names it ("rig", PCM and control device), and "gone", named the same way for a sink that does
// not exist. False when there is no private sound server.
bool SecondCardReady();

}  // namespace varnel::test
