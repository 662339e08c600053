#pragma once

#include <nlohmann/json.hpp>

#include "web/WebStatus.h"

namespace varnel {

// The status's JSON form (WebStatus.h), without the server's own fields. Inside the web module
// only: the beacon hands the server plain values.
nlohmann::json WebStatusJson(const TWebStatus& status);

}  // namespace varnel
