/*
 * Decides whether a Host header names this server, and picks out and compares secrets. THostCheck
 * splits the header into name and port, then compares names as lower-case text and addresses as
 * the 16 bytes AddressBytes gives, so two spellings of one address match. BearerToken and
 * SameSecret stand apart from it and keep no state.
 */
#include "web/WebAccess.h"

#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace varnel {

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Splits "name", "name:port", "[v6]" and "[v6]:port". False for anything else.
bool SplitHost(std::string_view host, std::string_view& name, std::string_view& port) {
  // An empty port means that none was given: "localhost:" with nothing after the colon is refused
  // below.
  port = {};
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    name = host.substr(1, close - 1);
    const std::string_view rest = host.substr(close + 1);
    if (rest.empty()) return true;
    if (rest.front() != ':') return false;
    port = rest.substr(1);
    return !port.empty();
  }
  // The first colon divides, so an unbracketed "::1" has an empty name and fails here, while
  // "fe80::1" yields the port ":1", which Allowed turns down.
  const std::size_t colon = host.find(':');
  name = host.substr(0, colon);
  if (colon == std::string_view::npos) return !name.empty();
  port = host.substr(colon + 1);
  return !name.empty() && !port.empty();
}

}  // namespace

// ListeningBytes reads the member, not the moved-from parameter, which works because Listening is
// declared before it in the class.
THostCheck::THostCheck(TWebAddress listening, std::string machineName)
    : Listening(std::move(listening)),
      ListeningBytes(AddressBytes(Listening.Host)),
      MachineName(Lower(machineName)) {}

bool THostCheck::Allowed(std::string_view host) const {
  std::string_view name, port;
  if (!SplitHost(host, name, port)) return false;
  // Ports are compared as text, so "08073" does not match 8073.
  if (!port.empty() && port != std::to_string(Listening.Port)) return false;
  std::string lower = Lower(name);
  if (!lower.empty() && lower.back() == '.') lower.pop_back();  // "localhost." is localhost
  if (lower == "localhost" || (!MachineName.empty() && lower == MachineName)) return true;
  const bool bracketed = !host.empty() && host.front() == '[';
  const auto bytes = AddressBytes(lower);
  // An IPv6 address must come in brackets, an IPv4 one without.
  if (!bytes || bracketed != (lower.find(':') != std::string::npos)) return false;
  if (bytes == AddressBytes("127.0.0.1") || bytes == AddressBytes("::1")) return true;
  // The interfaces are read anew for each such check, so an address gained after the start counts.
  // If they cannot be read the list is empty and the address is refused.
  if (Listening.Wildcard()) {
    const auto own = InterfaceAddresses();
    return std::find(own.begin(), own.end(), *bytes) != own.end();
  }
  return bytes == ListeningBytes;
}

std::string MachineName() {
  char name[256] = {};
  // One byte is held back so that the zero at the end survives even a name that fills the buffer.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::vector<std::string> InterfaceAddresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    // An interface can be listed without an address.
    if (!a->ifa_addr) continue;
    if (a->ifa_addr->sa_family == AF_INET) {
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
      // Ten zero bytes, two of 0xff and the four of the address, as AddressBytes lays out IPv4;
      // any other layout would never compare equal in Allowed.
      std::string bytes(10, '\0');
      bytes += "\xff\xff";
      bytes.append(reinterpret_cast<const char*>(&v4->sin_addr), 4);
      out.push_back(std::move(bytes));
    } else if (a->ifa_addr->sa_family == AF_INET6) {
      const auto* v6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
      out.emplace_back(reinterpret_cast<const char*>(&v6->sin6_addr), 16);
    }
  }
  freeifaddrs(list);
  return out;
}

// The result is a view into the caller's text and lasts only as long as that does.
std::string_view BearerToken(std::string_view authorization) {
  constexpr std::string_view Scheme = "bearer ";
  if (authorization.size() <= Scheme.size() ||
      Lower(authorization.substr(0, Scheme.size())) != Scheme)
    return {};
  std::string_view token = authorization.substr(Scheme.size());
  while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
  while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
  return token;
}

bool SameSecret(std::string_view given, std::string_view expected) {
  // Every byte of the expected secret is looked at whatever the guess, and a guess of another
  // length differs in `diff` too.
  unsigned diff = given.size() == expected.size() ? 0 : 1;
  // The loop's length depends on the expected secret alone, and a short guess is filled up with
  // zeros instead of being read past its end.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    diff |= g ^ static_cast<unsigned char>(expected[i]);
  }
  // An empty expected secret matches nothing, not even an empty guess.
  return expected.size() > 0 && diff == 0;
}

}  // namespace varnel
