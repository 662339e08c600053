#pragma once

namespace varnel {

// Keeps the ALSA library from printing its own diagnostics on stderr: every failure the
// adapters meet comes back to the caller as a result with the ALSA error text instead.
void SilenceAlsaMessages();

}  // namespace varnel
