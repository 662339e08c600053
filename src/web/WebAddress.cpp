/*
 * Reads, prints and classifies numeric listening addresses. AddressBytes brings IPv4 and IPv6 to
 * one 16-byte form, on which Loopback, Wildcard and the bracketed branch of ParseWebAddress rest.
 * No name is ever looked up: "localhost" is simply replaced by 127.0.0.1.
 */
#include "web/WebAddress.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace varnel {

namespace {

// What precedes an IPv4 address in the 16-byte form. It begins with zero bytes, so it must be
// passed with its length, never as a C string.
constexpr char Mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '\xff', '\xff'};

std::optional<int> ParsePort(std::string_view text) {
  // Five digits at most keep std::stoi from overflowing, and the digit test shuts out the signs
  // and spaces it would accept.
  if (text.empty() || text.size() > 5 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const int port = std::stoi(std::string(text));
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

}  // namespace

std::optional<std::string> AddressBytes(std::string_view numeric) {
  // inet_pton needs a terminated string, which a view does not promise.
  const std::string text(numeric);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    std::string bytes(Mapped, sizeof Mapped);
    bytes.append(reinterpret_cast<const char*>(&v4), 4);
    return bytes;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1)
    return std::string(reinterpret_cast<const char*>(&v6), 16);
  return std::nullopt;
}

std::string TWebAddress::Text() const {
  const std::string host = Host.find(':') != std::string::npos ? "[" + Host + "]" : Host;
  return host + ":" + std::to_string(Port);
}

bool TWebAddress::Loopback() const {
  const auto bytes = AddressBytes(Host);
  if (!bytes) return false;
  if (bytes->compare(0, 12, Mapped, 12) == 0) return (*bytes)[12] == 127;
  return *bytes == std::string(15, '\0') + '\1';
}

bool TWebAddress::Wildcard() const {
  const auto bytes = AddressBytes(Host);
  return bytes && (*bytes == std::string(16, '\0') ||
                   *bytes == std::string(Mapped, sizeof Mapped) + std::string(4, '\0'));
}

// `error` is written only on refusal and keeps its old text on success.
std::optional<TWebAddress> ParseWebAddress(std::string_view text, std::string& error) {
  const auto refuse = [&](const std::string& why) -> std::optional<TWebAddress> {
    error = "web address \"" + std::string(text) + "\": " + why;
    return std::nullopt;
  };
  // Without a colon the whole text is the port and this host stands.
  std::string_view host = "127.0.0.1";
  std::string_view port = text;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
      return refuse("write an IPv6 address as [address]:port, for example [::1]:8073");
    host = text.substr(1, close - 1);
    // In "[::1]:8073" the bracket closes at 4, so the port starts at 6.
    port = text.substr(close + 2);
    if (host.find(':') == std::string_view::npos || !AddressBytes(host))
      return refuse("\"" + std::string(host) + "\" is not an IPv6 address");
  } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    // The last colon divides, so "::1:8073" leaves "::1" as host, whose colons bring the hint
    // about brackets.
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.find(':') != std::string_view::npos)
      return refuse("write an IPv6 address as [address]:port, for example [::1]:8073");
    if (host == "localhost") host = "127.0.0.1";
    in_addr v4{};
    if (inet_pton(AF_INET, std::string(host).c_str(), &v4) != 1)
      return refuse("\"" + std::string(host) +
                    "\" is not an IPv4 address (a numeric one such as 0.0.0.0 or 192.168.1.5)");
  }
  const auto number = ParsePort(port);
  if (!number) return refuse("the port must be a number from 1 to 65535");
  return TWebAddress{std::string(host), *number};
}

}  // namespace varnel
