/*
 * Replaces ALSA's error handler with an empty one, once per process.
 */
#include "alsa/AlsaMessages.h"

#include <alsa/asoundlib.h>

#include <mutex>

namespace varnel {

namespace {

void DropMessage(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void SilenceAlsaMessages() {
  static std::once_flag once;
  // Threads that race here all return only after the handler is set.
  std::call_once(once, [] { snd_lib_error_set_handler(DropMessage); });
}

}  // namespace varnel
