#include "wspr/WsprMessage.h"

#include <algorithm>

#include "wspr/StationFields.h"
#include "wspr/StationRefusals.h"
#include "wspr/WsprHash.h"
#include "wspr/WsprRefusals.h"

namespace varnel {

namespace {

constexpr std::string_view Mode = "WSPR";

// A suffix's value starts at 60000, above the 37^3 values of a prefix, and, as a prefix's value
// of 32768 or more does, gives its top bit to the power field: what is left of a prefix's value
// then stays below 17885, so a suffix's cannot be taken for one.
constexpr std::uint32_t SuffixBase = 60000 - 32768;
// A two-digit suffix follows the 36 values of the one-character suffixes, counted from 10.
constexpr std::uint32_t NumberSuffixBase = SuffixBase + 26;

// Digits count 0..9, letters 10..35 and the space 36, as the callsign and prefix fields do.
std::uint32_t CharValue(char c) {
  if (IsDigitChar(c)) return static_cast<std::uint32_t>(c - '0');
  if (IsLetterChar(c)) return static_cast<std::uint32_t>(c - 'A' + 10);
  return 36;
}

// The callsign in the six places of its field, the digit of its area third ("K1ABC" is
// " K1ABC"), or nothing when it does not fit: one or two letters or digits before the digit,
// up to three letters after it, at least one letter in all.
std::optional<std::string> CallField(std::string_view call) {
  if (call.empty() || !std::all_of(call.begin(), call.end(), IsAlnumChar)) return std::nullopt;
  if (!std::any_of(call.begin(), call.end(), IsLetterChar)) return std::nullopt;
  std::string field(call);
  if (field.size() < 3 || !IsDigitChar(field[2])) field.insert(0, 1, ' ');
  if (field.size() < 3 || field.size() > 6 || !IsDigitChar(field[2])) return std::nullopt;
  if (!std::all_of(field.begin() + 3, field.end(), IsLetterChar)) return std::nullopt;
  field.resize(6, ' ');
  return field;
}

// The 28-bit value of six callsign places: the first of 37 values, the second of 36 (no
// space), the third a digit, the last three a letter or a space (27 values).
std::uint32_t PackCallField(std::string_view field) {
  std::uint32_t n = CharValue(field[0]);
  n = n * 36 + CharValue(field[1]);
  n = n * 10 + CharValue(field[2]);
  for (int i = 3; i < 6; ++i) n = n * 27 + CharValue(field[i]) - 10;
  return n;
}

// A compound callsign split at its stroke: the plain callsign and the 15 bits that stand for
// the prefix or suffix, with one bit more that goes into the power field.
struct TCompound {
  std::string Base;
  std::uint32_t Affix = 0;  // 15 bits
  std::uint32_t Extra = 0;  // 0 or 1
};

// A suffix is the part after the stroke when it is one letter or digit, or a number 10 to
// 99; anything longer after the stroke makes the part before it a prefix of 1 to 3 letters or
// digits.
std::optional<TCompound> SplitCompound(std::string_view call) {
  const auto parts = SplitAtStroke(call);
  if (!parts) return std::nullopt;
  const std::string_view before = parts->Before, after = parts->After;
  TCompound compound;
  if (after.size() == 1 && IsAlnumChar(after[0])) {
    compound.Base = before;
    compound.Affix = SuffixBase + CharValue(after[0]);
    compound.Extra = 1;
  } else if (after.size() == 2 && IsDigitChar(after[0]) && IsDigitChar(after[1]) &&
             after[0] != '0') {
    compound.Base = before;
    compound.Affix = NumberSuffixBase + CharValue(after[0]) * 10 + CharValue(after[1]);
    compound.Extra = 1;
  } else {
    if (before.empty() || before.size() > 3 ||
        !std::all_of(before.begin(), before.end(), IsAlnumChar))
      return std::nullopt;
    compound.Base = after;
    // Three places of 37 values, the prefix set to the right: 50653 values, one bit more than
    // the field holds.
    std::uint32_t value = 0;
    const std::string padded = std::string(3 - before.size(), ' ') + std::string(before);
    for (char c : padded) value = value * 37 + CharValue(c);
    compound.Extra = value >= 32768 ? 1 : 0;
    compound.Affix = value & 0x7fff;
  }
  if (!CallField(compound.Base)) return std::nullopt;
  return compound;
}

// The 22-bit field of locator or affix (15 bits) and a power code (7 bits). The power code
// tells the kinds apart: a plain message's ends in 0, 3 or 7; a compound one's is one or two
// more; a hashed one's is below zero.
std::uint32_t PowerField(std::uint32_t upper, int powerCode) {
  return upper * 128 + static_cast<std::uint32_t>(powerCode + 64);
}

}  // namespace

std::string WsprCompoundLocatorRefusal(std::string_view call, std::string_view locator) {
  return "WSPR needs a 6-character locator (line WL), not \"" + std::string(locator) +
         "\", with the callsign \"" + std::string(call) + "\", which has a prefix or suffix !";
}

std::optional<std::vector<TWsprMessage>> WsprMessagesFor(std::string_view call,
                                                         std::string_view locator, int powerDbm,
                                                         std::string& error) {
  const std::string callText = Capitals(call), locatorText = Capitals(locator);
  const bool compound = callText.find('/') != std::string::npos;
  if (compound ? !SplitCompound(callText) : !CallField(callText)) {
    error = CallRefusal(Mode, call);
    return std::nullopt;
  }
  if (!IsLocator(locatorText)) {
    error = LocatorRefusal(Mode, locator);
    return std::nullopt;
  }
  if (!IsPowerDbm(powerDbm)) {
    error = PowerRefusal(Mode, std::to_string(powerDbm));
    return std::nullopt;
  }
  if (compound && locatorText.size() != 6) {
    error = WsprCompoundLocatorRefusal(call, locator);
    return std::nullopt;
  }
  std::vector<TWsprMessage> messages;
  if (compound)
    messages.push_back({TWsprMessageType::Compound, callText, "", powerDbm});
  else
    messages.push_back({TWsprMessageType::Plain, callText, locatorText.substr(0, 4), powerDbm});
  if (locatorText.size() == 6)
    messages.push_back({TWsprMessageType::Hashed, callText, locatorText, powerDbm});
  return messages;
}

std::string WsprMessageText(const TWsprMessage& message) {
  const std::string power = std::to_string(message.PowerDbm);
  switch (message.Type) {
    case TWsprMessageType::Compound:
      return message.Call + " " + power;
    case TWsprMessageType::Hashed:
      return "<" + message.Call + "> " + message.Locator + " " + power;
    default:
      return message.Call + " " + message.Locator + " " + power;
  }
}

std::uint64_t PackWsprMessage(const TWsprMessage& message) {
  std::uint32_t call = 0, rest = 0;
  switch (message.Type) {
    case TWsprMessageType::Plain: {
      call = PackCallField(*CallField(message.Call));
      // Fields A..R and squares 0..9, counted down in longitude and up in latitude.
      const std::string_view l = message.Locator;
      const std::uint32_t grid = (179 - 10 * CharValue(l[0]) + 100 - CharValue(l[2])) * 180 +
                                 10 * (CharValue(l[1]) - 10) + CharValue(l[3]);
      rest = PowerField(grid, message.PowerDbm);
      break;
    }
    case TWsprMessageType::Compound: {
      const TCompound compound = *SplitCompound(message.Call);
      call = PackCallField(*CallField(compound.Base));
      rest = PowerField(compound.Affix, message.PowerDbm + 1 + static_cast<int>(compound.Extra));
      break;
    }
    case TWsprMessageType::Hashed: {
      // The locator goes in the callsign field turned by one place ("FK52UD" as "K52UDF"), so
      // that a digit comes third.
      const std::string& l = message.Locator;
      call = PackCallField(l.substr(1) + l[0]);
      rest = PowerField(WsprCallHash(message.Call), -(message.PowerDbm + 1));
      break;
    }
  }
  return (std::uint64_t{call} << 22) | rest;
}

}  // namespace varnel
