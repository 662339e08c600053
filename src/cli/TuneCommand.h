#pragma once

#include "cli/TuneArguments.h"

namespace varnel {

// `varnel-cli tune`: the tuning tone with the transmitter keyed. Exit status 0 when the tone
// played out or a stop signal ended it, 1 when the beacon cannot sound, 2 on a usage, file,
// device or keying error.
int RunTune(const TTuneArguments& args);

}  // namespace varnel
