/*
 * Finds the sound card in an ALSA PCM name. The part after the first colon is split into keyed and
 * positional arguments with respect for quotes; a CARD key decides first, then the first
 * positional argument for the names known to put the card there. A plug name holds another PCM
 * name, which goes through the same search.
 */
#include "sound/PcmName.h"

#include <vector>

namespace varnel {

namespace {

struct TArgument {
  std::string Key;  // empty for a positional argument
  std::string Value;
};

// Takes off one matching pair of quotes; a lone or mismatched quote stays.
std::string Unquoted(std::string text) {
  if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') &&
      text.back() == text.front())
    return text.substr(1, text.size() - 2);
  return text;
}

// "CARD=USB,DEV=0" or "1,0"; a comma inside quotes belongs to the value.
std::vector<TArgument> SplitArguments(const std::string& text) {
  std::vector<TArgument> arguments;
  std::string current;
  // Holds the quote character that is open, so the other kind inside it is ordinary text.
  char quote = 0;
  auto finish = [&] {
    TArgument argument;
    // A quote still open at the end of the text makes the whole piece one positional value.
    const auto equals = quote ? std::string::npos : current.find('=');
    const auto firstQuote = current.find_first_of("'\"");
    // An equals sign after a quote belongs to the value: 'hw:CARD=USB' in quotes stays one
    // positional argument.
    if (equals != std::string::npos && equals < firstQuote) {
      argument.Key = current.substr(0, equals);
      argument.Value = Unquoted(current.substr(equals + 1));
    } else {
      argument.Value = Unquoted(current);
    }
    arguments.push_back(argument);
    current.clear();
  };
  for (const char c : text) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ',') {
      finish();
      continue;
    }
    current += c;
  }
  // A trailing comma adds no argument, while a leading one gives an empty first argument, which
  // the caller refuses.
  if (!current.empty()) finish();
  return arguments;
}

}  // namespace

std::optional<std::string> CardControlOfPcm(const std::string& pcm) {
  const auto colon = pcm.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string base = pcm.substr(0, colon);
  const std::vector<TArgument> arguments = SplitArguments(pcm.substr(colon + 1));
  // A CARD key counts at any position and whatever stands before the colon.
  for (const TArgument& a : arguments)
    if (a.Key == "CARD" && !a.Value.empty()) return "hw:" + a.Value;
  if (arguments.empty() || !arguments.front().Key.empty() || arguments.front().Value.empty())
    return std::nullopt;
  const std::string& first = arguments.front().Value;
  // Only the card is kept: "plughw:1,0" gives "hw:1".
  if (base == "hw" || base == "plughw") return "hw:" + first;
  // A plug over another device: the card of the device it converts for.
  if (base == "plug") return CardControlOfPcm(first);
  return std::nullopt;
}

}  // namespace varnel
