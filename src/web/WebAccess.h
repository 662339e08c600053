#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/WebAddress.h"

namespace varnel {

// Which names a request's Host header may give. A page from another site that got a name of
// its own to point at this machine (DNS rebinding) sends that name, so it is turned away:
// allowed are the listening address itself, localhost, 127.0.0.1, [::1] and the machine's
// own name, each bare or with the listening port; when listening on every address
// (0.0.0.0, ::), also any address of the machine's own interfaces.
class THostCheck {
 public:
  THostCheck(TWebAddress listening, std::string machineName);
  bool Allowed(std::string_view host) const;

 private:
  TWebAddress Listening;
  std::optional<std::string> ListeningBytes;
  std::string MachineName;  // lower case
};

// The machine's name (gethostname), empty when it has none.
std::string MachineName();

// The numeric addresses of the machine's interfaces, as AddressBytes gives them.
std::vector<std::string> InterfaceAddresses();

// The token of "Bearer TOKEN" (the scheme in any case), empty for anything else.
std::string_view BearerToken(std::string_view authorization);

// Whether two secrets are equal, taking the same time whatever their bytes, so that the
// answer's timing does not tell how much of a guess was right.
bool SameSecret(std::string_view given, std::string_view expected);

}  // namespace varnel
