/*
 * Turns the text of a keying choice into a spec and back. The parser cuts the text at its first
 * colon into a kind and a rest, and each kind then splits the rest in its own way, while shared
 * helpers check the numbers and report failures. Nothing is kept between calls, and a spec is
 * returned only once its parts have passed their checks.
 */
#include "keying/PttSpec.h"

#include <charconv>

namespace varnel {

namespace {

// Takes the whole text as one decimal number or gives nothing. from_chars skips no spaces and the
// end check refuses leftovers, so "8x", "" and an overflowing number fail just as one out of range
// does.
std::optional<int> Whole(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

std::optional<TPttSpec> Fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return std::nullopt;
}

// "NAME@NUMBER" or "NAME" alone; the number must be in range when it is there.
bool SplitAt(std::string_view text, std::string_view& name, std::optional<int>& number, int low,
             int high) {
  // Without an "@" the number stays empty and the split still succeeds, so callers can tell a
  // number left out from a bad one: "x" passes, "x@" does not.
  name = text;
  number.reset();
  const auto at = text.rfind('@');
  if (at == std::string_view::npos) return true;
  name = text.substr(0, at);
  number = Whole(text.substr(at + 1), low, high);
  return number.has_value();
}

}  // namespace

std::optional<TPttSpec> ParsePttSpec(std::string_view text, std::string* error) {
  TPttSpec spec;
  if (text == "none") return spec;
  const auto colon = text.find(':');
  const std::string_view kind = text.substr(0, colon);
  const std::string_view rest =
      colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);

  if (kind == "rigctld") {
    spec.Kind = TPttKind::Rigctld;
    // The last colon parts host and port: "shack:4533" gives port 4533, "shack" keeps the default,
    // and "shack:" fails on its empty number.
    const auto portColon = rest.rfind(':');
    spec.Host = std::string(rest.substr(0, portColon));
    spec.NetworkPort = DefaultRigctldPort;
    if (portColon != std::string_view::npos) {
      const auto port = Whole(rest.substr(portColon + 1), 1, 65535);
      if (!port) return Fail(error, "rigctld needs a port from 1 to 65535 after the host");
      spec.NetworkPort = *port;
    }
    if (spec.Host.empty()) return Fail(error, "rigctld needs HOST[:PORT]");
    return spec;
  }
  if (kind == "rig") {
    spec.Kind = TPttKind::Rig;
    // The first colon ends the model, so the port keeps its own colons: "120:usb:1@9600" gives
    // model 120, device "usb:1" and 9600 baud.
    const auto modelColon = rest.find(':');
    const auto model = Whole(rest.substr(0, modelColon), 1, 999999);
    // A missing colon must be caught here: npos + 1 wraps to 0, and the port below would be cut
    // from the start of the rest.
    if (!model || modelColon == std::string_view::npos)
      return Fail(error, "rig needs MODEL:PORT (hamlib's model number, then the port)");
    spec.Model = *model;
    std::string_view port;
    std::optional<int> baud;
    if (!SplitAt(rest.substr(modelColon + 1), port, baud, 300, 4000000))
      return Fail(error, "rig: the speed after \"@\" is not a baud rate");
    if (port.empty()) return Fail(error, "rig needs MODEL:PORT (the port is missing)");
    spec.Device = std::string(port);
    // Speeds in the text start at 300, so 0 can only mean that none was given; FormatPttSpec
    // relies on this to leave the "@" out.
    spec.Baud = baud.value_or(0);
    return spec;
  }
  if (kind == "serial") {
    spec.Kind = TPttKind::Serial;
    // The line name comes last, so the search runs from the end and the port may hold colons.
    const auto lineColon = rest.rfind(':');
    const std::string_view line =
        lineColon == std::string_view::npos ? std::string_view() : rest.substr(lineColon + 1);
    if (line == "rts")
      spec.Line = TSerialLine::Rts;
    else if (line == "dtr")
      spec.Line = TSerialLine::Dtr;
    else
      return Fail(error, "serial needs PORT:rts or PORT:dtr");
    spec.Device = std::string(rest.substr(0, lineColon));
    if (spec.Device.empty()) return Fail(error, "serial needs PORT:rts or PORT:dtr");
    return spec;
  }
  if (kind == "cm108") {
    spec.Kind = TPttKind::Cm108;
    std::string_view device;
    std::optional<int> gpio;
    if (!SplitAt(rest, device, gpio, 1, 8))
      return Fail(error, "cm108: the GPIO after \"@\" must be 1 to 8");
    if (device.empty()) return Fail(error, "cm108 needs DEVICE (for example /dev/hidraw0)");
    spec.Device = std::string(device);
    spec.Gpio = gpio.value_or(3);
    return spec;
  }
  return Fail(error, "unknown keying \"" + std::string(kind) +
                         "\" (none, rigctld:HOST:PORT, rig:MODEL:PORT, serial:PORT:rts|dtr, "
                         "cm108:DEVICE)");
}

std::string FormatPttSpec(const TPttSpec& spec) {
  switch (spec.Kind) {
    case TPttKind::None:
      break;
    case TPttKind::Rigctld:
      return "rigctld:" + spec.Host + ":" + std::to_string(spec.NetworkPort);
    case TPttKind::Rig:
      return "rig:" + std::to_string(spec.Model) + ":" + spec.Device +
             (spec.Baud ? "@" + std::to_string(spec.Baud) : "");
    case TPttKind::Serial:
      return "serial:" + spec.Device + (spec.Line == TSerialLine::Rts ? ":rts" : ":dtr");
    case TPttKind::Cm108:
      return "cm108:" + spec.Device + (spec.Gpio != 3 ? "@" + std::to_string(spec.Gpio) : "");
  }
  return "none";
}

}  // namespace varnel
