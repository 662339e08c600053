#include "fst4w/Fst4wMessage.h"

#include <algorithm>
#include <cmath>

#include "wspr/StationFields.h"
#include "wspr/StationRefusals.h"

namespace varnel {

namespace {

constexpr std::string_view Mode = "FST4W";

// The callsign field counts its values after the special words and the 22-bit hashes of the
// 77-bit messages that FST4W's message format comes from.
constexpr std::uint32_t SpecialWords = 2'063'592;
constexpr std::uint32_t Hashes = 4'194'304;
// A suffix's value follows the 36^3 values a prefix of up to three places can take.
constexpr std::uint32_t SuffixBase = 36 * 36 * 36;

// Digits 0..9 then letters 10..35.
std::uint32_t Base36(char c) {
  return IsDigitChar(c) ? static_cast<std::uint32_t>(c - '0')
                        : static_cast<std::uint32_t>(c - 'A' + 10);
}

// The callsign in the six places of its field, the digit of its area third ("K1ABC" is
// " K1ABC"), or nothing when it is not a standard callsign: the area digit (the last digit)
// second or third, a letter before it, up to three letters after it, three to six places.
std::optional<std::string> CallField(std::string_view call) {
  if (call.size() < 3 || call.size() > 6 || !std::all_of(call.begin(), call.end(), IsAlnumChar))
    return std::nullopt;
  std::size_t area = call.size() - 1;
  while (area > 0 && !IsDigitChar(call[area])) --area;
  if (area < 1 || area > 2) return std::nullopt;
  if (!std::any_of(call.begin(), call.begin() + static_cast<std::ptrdiff_t>(area), IsLetterChar))
    return std::nullopt;
  if (call.size() - area - 1 > 3) return std::nullopt;
  std::string field(call);
  if (area == 1) field.insert(0, 1, ' ');
  field.resize(6, ' ');
  return field;
}

// The 28-bit value of six callsign places: the first a space, digit or letter (37 values), the
// second a digit or letter (36), the third a digit, the last three a space or letter (27 each).
std::uint32_t PackCallField(std::string_view field) {
  const auto spaceFirst = [](char c) { return c == ' ' ? 0 : Base36(c) + 1; };
  const auto letter = [](char c) { return c == ' ' ? 0 : static_cast<std::uint32_t>(c - 'A' + 1); };
  std::uint32_t n = spaceFirst(field[0]);
  n = n * 36 + Base36(field[1]);
  n = n * 10 + Base36(field[2]);
  for (int i = 3; i < 6; ++i) n = n * 27 + letter(field[i]);
  return n + SpecialWords + Hashes;
}

// A callsign the base call of a compound one may be: a standard callsign that does not start with
// Q, its area digit second or third after a letter, and one to three letters after it.
bool IsBaseCall(std::string_view call) {
  if (call.size() < 3 || call.size() > 6 || call[0] == 'Q') return false;
  if (!IsLetterChar(call[0]) && !IsLetterChar(call[1])) return false;
  const std::size_t area = IsDigitChar(call[2]) ? 2 : IsDigitChar(call[1]) ? 1 : 0;
  if (area == 0 || area + 1 == call.size()) return false;
  return std::all_of(call.begin() + static_cast<std::ptrdiff_t>(area) + 1, call.end(),
                     IsLetterChar) &&
         CallField(call);
}

// A compound callsign: its base call and the 16 bits of its prefix (1 to 3 letters or digits
// before the stroke) or suffix (1 or 2 after it). Receivers read a suffix of three places as one
// of two ("K1ABC/1A3" as "K1ABC/CV"), so none is sent.
struct TCompound {
  std::string Base;
  std::uint32_t Affix = 0;
};

std::optional<TCompound> SplitCompound(std::string_view call) {
  const auto parts = SplitAtStroke(call);
  if (!parts || call.size() < 5 || call.size() > 10) return std::nullopt;
  const std::string_view before = parts->Before, after = parts->After;
  if (!std::all_of(before.begin(), before.end(), IsAlnumChar) ||
      !std::all_of(after.begin(), after.end(), IsAlnumChar))
    return std::nullopt;
  // Three places after the stroke must end in a digit, whatever stands before it: "W/K1A" is
  // not a message FST4W's 50 bits carry.
  if (after.size() == 3 && !IsDigitChar(after[2])) return std::nullopt;
  TCompound compound;
  if (before.size() <= 3) {
    if (after.size() < before.size()) return std::nullopt;
    compound.Base = after;
    for (char c : before) compound.Affix = compound.Affix * 36 + Base36(c);
  } else {
    if (after.size() > 2) return std::nullopt;
    compound.Base = before;
    for (char c : after) compound.Affix = compound.Affix * 36 + Base36(c);
    compound.Affix += SuffixBase;
  }
  if (!IsBaseCall(compound.Base)) return std::nullopt;
  return compound;
}

// The power in steps of 10/3 dB: 37 dBm is 11, which receivers show as 37 again.
std::uint32_t PowerCode(int powerDbm) {
  return static_cast<std::uint32_t>(std::lround(0.3 * powerDbm));
}

}  // namespace

std::optional<TFst4wMessage> Fst4wMessageFor(std::string_view call, std::string_view locator,
                                             int powerDbm, std::string& error) {
  const std::string callText = Capitals(call), locatorText = Capitals(locator);
  const bool compound = callText.find('/') != std::string::npos;
  if (compound ? !SplitCompound(callText) : !CallField(callText)) {
    error = CallRefusal(Mode, call);
    return std::nullopt;
  }
  if ((!compound || !locatorText.empty()) && !IsLocator(locatorText)) {
    error = LocatorRefusal(Mode, locator);
    return std::nullopt;
  }
  if (!IsPowerDbm(powerDbm)) {
    error = PowerRefusal(Mode, std::to_string(powerDbm));
    return std::nullopt;
  }
  TFst4wMessage message;
  message.Compound = compound;
  message.Call = callText;
  message.PowerDbm = powerDbm;
  if (compound) {
    if (!locatorText.empty())
      message.LeftOut = "The locator \"" + locatorText +
                        "\" is not sent: FST4W sends none with a callsign that has a prefix or "
                        "suffix.";
  } else {
    message.Locator = locatorText.substr(0, 4);
    if (locatorText.size() > 4)
      message.LeftOut = "The locator \"" + locatorText + "\" goes out as \"" + message.Locator +
                        "\": FST4W sends 4 characters.";
  }
  return message;
}

std::string Fst4wMessageText(const TFst4wMessage& message) {
  const std::string power = std::to_string(message.PowerDbm);
  if (message.Compound) return message.Call + " " + power;
  return message.Call + " " + message.Locator + " " + power;
}

std::uint64_t PackFst4wMessage(const TFst4wMessage& message) {
  const std::uint64_t power = PowerCode(message.PowerDbm);
  if (message.Compound) {
    const TCompound compound = *SplitCompound(message.Call);
    const std::uint64_t call = PackCallField(*CallField(compound.Base));
    return (call << 22) | (std::uint64_t{compound.Affix} << 6) | (power << 1) | 1;
  }
  const std::uint64_t call = PackCallField(*CallField(message.Call));
  // Fields A..R and squares 0..9, counted up in longitude, then latitude.
  const std::string_view l = message.Locator;
  const std::uint64_t grid =
      static_cast<std::uint64_t>(l[0] - 'A') * 1800 + static_cast<std::uint64_t>(l[1] - 'A') * 100 +
      static_cast<std::uint64_t>(l[2] - '0') * 10 + static_cast<std::uint64_t>(l[3] - '0');
  return (call << 22) | (grid << 7) | (power << 2);
}

}  // namespace varnel
