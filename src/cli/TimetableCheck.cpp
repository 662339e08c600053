#include "cli/TimetableCheck.h"

#include <chrono>

#include "schedule/BeaconRun.h"

namespace varnel {

namespace {

nlohmann::ordered_json SymbolList(const TWsprSymbols& symbols) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (auto symbol : symbols) list.push_back(static_cast<int>(symbol));
  return list;
}

std::string SymbolText(const TWsprSymbols& symbols) {
  std::string text;
  for (auto symbol : symbols) text += static_cast<char>('0' + symbol);
  return text;
}

std::string Right(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

TTimetableReview ReviewNow(const TBeaconState& state, std::string_view cwIdText) {
  const TPttKind keying = ParsePttMethod(state.PttMethod).value_or(TPttMethod{}).Kind;
  const TUtcMs now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  return ReviewTimetable(state, cwIdText, keying, now);
}

std::string CliRefusal(const std::string& refusal) {
  if (refusal != WsprMissingCallRefusal) return refusal;
  return refusal +
         " (varnel-cli sends WSPR only for the callsign of a \"WC CALLSIGN\" line in "
         "the settings file)";
}

void AddTimetableJson(const TTimetableReview& review, nlohmann::ordered_json& json) {
  if (!review.Entries.empty()) {
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const TTimetableReview::TEntry& e : review.Entries) {
      nlohmann::ordered_json entry;
      entry["Entry"] = e.Entry;
      entry["Kind"] = std::string(TransmissionKindName(e.Settings.Kind));
      entry["EveryMinutes"] = e.Settings.EveryMinutes;
      entry["AtMinute"] = e.Settings.AtMinute;
      entry["DialHz"] = e.Settings.DialHz ? nlohmann::ordered_json(*e.Settings.DialHz) : nullptr;
      entry["Next"] = UtcText(e.Next.Start);
      entry["Sends"] = e.Sends;
      entries.push_back(std::move(entry));
    }
    json["Timetable"] = std::move(entries);
    json["TimetableRefusal"] = review.Refusal ? nlohmann::ordered_json(*review.Refusal) : nullptr;
  }
  if (review.Wspr) {
    const TWsprStation& station = *review.Wspr;
    nlohmann::ordered_json wspr;
    // One message as a text and its symbols; a pair as two of each, in the order they take turns.
    if (station.Messages.Texts.size() == 1) {
      wspr["Message"] = station.Messages.Texts[0];
      wspr["Symbols"] = SymbolList(station.Messages.Symbols[0]);
    } else {
      wspr["Message"] = station.Messages.Texts;
      nlohmann::ordered_json lists = nlohmann::ordered_json::array();
      for (const TWsprSymbols& symbols : station.Messages.Symbols)
        lists.push_back(SymbolList(symbols));
      wspr["Symbols"] = std::move(lists);
    }
    wspr["AudioHz"] = station.Sound.AudioHz;
    json["Wspr"] = std::move(wspr);
  } else if (!review.WsprRefusal.empty()) {
    json["Wspr"] = {{"Refusal", review.WsprRefusal}};
  }
}

std::string TimetableTable(const TTimetableReview& review) {
  std::string out;
  if (!review.Entries.empty()) {
    auto row = [](std::string entry, std::string sends, std::string every, std::string at,
                  std::string dial, std::string next) {
      return Padded(entry, 7) + Padded(sends, 6) + Right(every, 8) + Right(at, 6) + "  " +
             Padded(dial, 15) + next + "\n";
    };
    out += "\n" + row("Entry", "Sends", "Every", "At", "Dial", "Next transmission");
    for (const TTimetableReview::TEntry& e : review.Entries)
      out += row(std::to_string(e.Entry), std::string(TransmissionKindName(e.Settings.Kind)),
                 std::to_string(e.Settings.EveryMinutes) + " min", std::to_string(e.Settings.AtMinute),
                 e.Settings.DialHz ? DialMhzText(*e.Settings.DialHz) + " MHz" : "-",
                 UtcText(e.Next.Start) + ": " + e.Sends);
    out += "Timetable       " +
           (review.Refusal ? "refused: " + CliRefusal(*review.Refusal)
                           : std::string("runs, periods counted from 00:00 UTC each day")) +
           "\n";
  }
  if (review.Wspr) {
    const TWsprStation& station = *review.Wspr;
    const bool pair = station.Messages.Texts.size() > 1;
    for (std::size_t i = 0; i < station.Messages.Texts.size(); ++i) {
      out += std::string(i == 0 ? "\nWSPR            " : "                ") + "\"" +
             station.Messages.Texts[i] + "\"" +
             (pair ? (i == 0 ? " (first of a pair sent in turn)" : " (second)") : "") + "\n";
      const std::string symbols = SymbolText(station.Messages.Symbols[i]);
      out += "                " + symbols.substr(0, 81) + "\n";
      out += "                " + symbols.substr(81) + "\n";
    }
    out += "                " + std::to_string(static_cast<int>(station.Sound.AudioHz)) +
           " Hz above the dial\n";
  } else if (!review.WsprRefusal.empty()) {
    out += "\nWSPR            refused: " + CliRefusal(review.WsprRefusal) + "\n";
  }
  return out;
}

}  // namespace varnel
