#pragma once

#include <string>

namespace varnel {

// The system's text for an errno value in plain English whatever locale the program runs in,
// so that messages stay Latin-1 like every other text of the engine.
std::string SystemErrorText(int error);

}  // namespace varnel
