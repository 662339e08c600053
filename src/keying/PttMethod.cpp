/*
 * Turns the text form of a keying method into a TPttMethod and back. ParsePttMethod takes the kind
 * from before the first colon, and that kind's branch cuts up the rest with Whole and SplitAt,
 * returning at the first part that does not fit. FormatPttMethod writes the same forms, leaving
 * out a rig speed of 0 and a GPIO of 3, which parsing fills in again.
 */
#include "keying/PttMethod.h"

#include <charconv>

namespace varnel {

namespace {

// The number must fill the whole text: from_chars skips no spaces and takes no plus sign, so "", "
// 5", "+5" and "5x" all give nothing, as does a value too big for an int.
std::optional<int> Whole(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

// `error` may be null when the caller wants no reason; a successful parse leaves it untouched.
std::optional<TPttMethod> Fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return std::nullopt;
}

// "NAME@NUMBER" or "NAME" alone; the number must be in range when it is there.
bool SplitAt(std::string_view text, std::string_view& name, std::optional<int>& number, int low,
             int high) {
  name = text;
  number.reset();
  // The last "@" counts, so "a@b@3" gives the name "a@b" and the number 3; "a@" fails, as an empty
  // number is no number.
  const auto at = text.rfind('@');
  if (at == std::string_view::npos) return true;
  name = text.substr(0, at);
  number = Whole(text.substr(at + 1), low, high);
  return number.has_value();
}

}  // namespace

std::optional<TPttMethod> ParsePttMethod(std::string_view text, std::string* error) {
  TPttMethod method;
  if (text == "none") return method;
  const auto colon = text.find(':');
  const std::string_view kind = text.substr(0, colon);
  const std::string_view rest =
      colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);

  if (kind == "rigctld") {
    method.Kind = TPttKind::Rigctld;
    // Without a second colon substr takes all of `rest` as the host and the default port stays;
    // "radio:" fails on its empty port.
    const auto portColon = rest.rfind(':');
    method.Host = std::string(rest.substr(0, portColon));
    method.NetworkPort = DefaultRigctldPort;
    if (portColon != std::string_view::npos) {
      const auto port = Whole(rest.substr(portColon + 1), 1, 65535);
      if (!port) return Fail(error, "rigctld needs a port from 1 to 65535 after the host");
      method.NetworkPort = *port;
    }
    if (method.Host.empty()) return Fail(error, "rigctld needs HOST[:PORT]");
    return method;
  }
  if (kind == "rig") {
    method.Kind = TPttKind::Rig;
    // The first colon ends the model, so the port may hold colons itself: "rig:2:host:4532" gives
    // model 2 and device "host:4532". A missing colon must be refused before the split below,
    // where npos + 1 would wrap to 0 and take the model for the port.
    const auto modelColon = rest.find(':');
    const auto model = Whole(rest.substr(0, modelColon), 1, 999999);
    if (!model || modelColon == std::string_view::npos)
      return Fail(error, "rig needs MODEL:PORT (hamlib's model number, then the port)");
    method.Model = *model;
    std::string_view port;
    std::optional<int> baud;
    if (!SplitAt(rest.substr(modelColon + 1), port, baud, 300, 4000000))
      return Fail(error, "rig: the speed after \"@\" is not a baud rate");
    if (port.empty()) return Fail(error, "rig needs MODEL:PORT (the port is missing)");
    method.Device = std::string(port);
    // 0 means no speed was given; a written one is at least 300.
    method.Baud = baud.value_or(0);
    return method;
  }
  if (kind == "serial") {
    method.Kind = TPttKind::Serial;
    const auto lineColon = rest.rfind(':');
    const std::string_view line =
        lineColon == std::string_view::npos ? std::string_view() : rest.substr(lineColon + 1);
    if (line == "rts")
      method.Line = TSerialLine::Rts;
    else if (line == "dtr")
      method.Line = TSerialLine::Dtr;
    else
      return Fail(error, "serial needs PORT:rts or PORT:dtr");
    method.Device = std::string(rest.substr(0, lineColon));
    if (method.Device.empty()) return Fail(error, "serial needs PORT:rts or PORT:dtr");
    return method;
  }
  if (kind == "cm108") {
    method.Kind = TPttKind::Cm108;
    std::string_view device;
    std::optional<int> gpio;
    if (!SplitAt(rest, device, gpio, 1, 8))
      return Fail(error, "cm108: the GPIO after \"@\" must be 1 to 8");
    if (device.empty()) return Fail(error, "cm108 needs DEVICE (for example /dev/hidraw0)");
    method.Device = std::string(device);
    // This default must stay equal to the 3 that FormatPttMethod leaves out, or a saved method
    // would read back with another GPIO.
    method.Gpio = gpio.value_or(3);
    return method;
  }
  return Fail(error, "unknown keying \"" + std::string(kind) +
                         "\" (none, rigctld:HOST:PORT, rig:MODEL:PORT, serial:PORT:rts|dtr, "
                         "cm108:DEVICE)");
}

std::string FormatPttMethod(const TPttMethod& method) {
  switch (method.Kind) {
    case TPttKind::None:
      break;
    case TPttKind::Rigctld:
      return "rigctld:" + method.Host + ":" + std::to_string(method.NetworkPort);
    case TPttKind::Rig:
      return "rig:" + std::to_string(method.Model) + ":" + method.Device +
             (method.Baud ? "@" + std::to_string(method.Baud) : "");
    case TPttKind::Serial:
      return "serial:" + method.Device + (method.Line == TSerialLine::Rts ? ":rts" : ":dtr");
    case TPttKind::Cm108:
      return "cm108:" + method.Device + (method.Gpio != 3 ? "@" + std::to_string(method.Gpio) : "");
  }
  return "none";
}

}  // namespace varnel
