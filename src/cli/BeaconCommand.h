#pragma once

#include "cli/BeaconArguments.h"

namespace varnel {

// `varnel-cli beacon`: the unattended beacon. Exit status 0 when the run ends (its duration, a
// stop signal), 1 when the beacon refuses to render, 2 on a usage, file or device error, and
// when the transmitter may still be keyed at the end (its unkeying not confirmed).
int RunBeacon(const TBeaconArguments& args);

}  // namespace varnel
