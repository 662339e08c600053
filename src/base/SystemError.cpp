/*
 * Looks error texts up in a "C" locale created once, with strerror as the fallback.
 */
#include "base/SystemError.h"

#include <locale.h>
#include <string.h>

namespace varnel {

std::string SystemErrorText(int error) {
  static const locale_t plain = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return plain ? ::strerror_l(error, plain) : ::strerror(error);
}

}  // namespace varnel
