/*
 * Turns one timetable review into the two outputs of the check, JSON and an aligned text table.
 * ReviewNow makes the review from the settings and the current time; AddTimetableJson and
 * TimetableTable then only read it, each adding a section just where the review holds something
 * for it. Refusals and unread lines are turned from Latin-1 into UTF-8 on the way out. The table
 * also passes refusals through CliRefusal, while the JSON carries them without that added hint.
 */
#include "cli/TimetableCheck.h"

#include <chrono>

#include "base/Latin1.h"
#include "base/VisibleText.h"
#include "schedule/BeaconRun.h"
#include "wspr/StationRefusals.h"

namespace varnel {

namespace {

template <typename TSymbols>
nlohmann::ordered_json SymbolList(const TSymbols& symbols) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  // The cast makes each symbol a plain JSON integer, whatever small type the container holds.
  for (auto symbol : symbols) list.push_back(static_cast<int>(symbol));
  return list;
}

template <typename TSymbols>
std::string SymbolText(const TSymbols& symbols) {
  std::string text;
  // Gives one character per symbol, so it holds only for values 0 to 9: 3 becomes '3', but 10
  // would become ':'.
  for (auto symbol : symbols) text += static_cast<char>('0' + symbol);
  return text;
}

// Aligns to the right by putting spaces in front: "10 min" in a width of 8 gets two. Longer text
// is kept whole, so it pushes the columns after it along instead of being cut.
std::string Right(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

TTimetableReview ReviewNow(const TBeaconState& state, std::string_view cwIdText) {
  // A keying method that cannot be parsed falls back to the default method's kind, the same
  // fallback the tune command uses, so the review still runs.
  const TPttKind keying = ParsePttMethod(state.PttMethod).value_or(TPttMethod{}).Kind;
  const TUtcMs now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  return ReviewTimetable(state, cwIdText, keying, now);
}

std::string CliRefusal(const std::string& refusal) {
  // Values come from the settings file as they stand: their control bytes are shown, never sent.
  const std::string visible = VisibleText(refusal);
  // The comparison takes the refusal as it came, not the visible form, since it must equal the
  // text of MissingCallRefusal exactly. Any other refusal gets no hint.
  for (const char* mode : {"WSPR", "FST4W"})
    if (refusal == MissingCallRefusal(mode))
      return visible + " (varnel-cli sends " + mode +
             " only for the callsign of a \"WC CALLSIGN\" line in the settings file)";
  return visible;
}

void AddTimetableJson(const TTimetableReview& review, nlohmann::ordered_json& json) {
  // Unread lines alone are enough: "Timetable" is then an empty array, so a reader can tell a
  // timetable that gave no entries from a beacon without one, where the key is absent.
  if (!review.Entries.empty() || !review.Unread.empty()) {
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const TTimetableReview::TEntry& e : review.Entries) {
      nlohmann::ordered_json entry;
      entry["Entry"] = e.Entry;
      entry["Kind"] = std::string(TransmissionKindName(e.Settings.Kind));
      entry["EveryMinutes"] = e.Settings.EveryMinutes;
      entry["AtMinute"] = e.Settings.AtMinute;
      // An entry without a dial frequency gets an explicit null, so the key is there in each
      // entry, unlike "BandNote", which is left out when empty.
      entry["DialHz"] = e.Settings.DialHz ? nlohmann::ordered_json(*e.Settings.DialHz) : nullptr;
      entry["Next"] = UtcText(e.Next.Start);
      entry["Sends"] = e.Sends;
      if (!e.BandNote.empty()) entry["BandNote"] = e.BandNote;
      entries.push_back(std::move(entry));
    }
    json["Timetable"] = std::move(entries);
    if (!review.Unread.empty()) {
      nlohmann::ordered_json unread = nlohmann::ordered_json::array();
      for (const TUnreadTimetableLine& line : review.Unread)
        unread.push_back({{"Line", Latin1ToUtf8(line.Line)}, {"Why", Latin1ToUtf8(line.Why)}});
      json["TimetableUnread"] = std::move(unread);
    }
    // Null says that the timetable was reviewed and not refused.
    json["TimetableRefusal"] =
        review.Refusal ? nlohmann::ordered_json(Latin1ToUtf8(*review.Refusal)) : nullptr;
  }
  if (review.Wspr) {
    const TWsprStation& station = *review.Wspr;
    nlohmann::ordered_json wspr;
    // The first message and its symbols, then every transmission in the order they take turns:
    // one for a plain station, two for a pair, the same shape for both.
    wspr["Message"] = station.Messages.Texts[0];
    // Relies on a station holding at least one message; the loop below also needs one symbol list
    // for each text.
    wspr["Symbols"] = SymbolList(station.Messages.Symbols[0]);
    nlohmann::ordered_json transmissions = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < station.Messages.Texts.size(); ++i)
      transmissions.push_back({{"Message", station.Messages.Texts[i]},
                               {"Symbols", SymbolList(station.Messages.Symbols[i])}});
    wspr["Transmissions"] = std::move(transmissions);
    wspr["AudioHz"] = station.Sound.AudioHz;
    json["Wspr"] = std::move(wspr);
  } else if (!review.WsprRefusal.empty()) {
    // The refusal takes the place of the station under the same key. With neither a station nor a
    // refusal, the key is not written.
    json["Wspr"] = {{"Refusal", Latin1ToUtf8(review.WsprRefusal)}};
  }
  if (review.Fst4w) {
    const TFst4wStation& station = *review.Fst4w;
    nlohmann::ordered_json fst4w;
    fst4w["Message"] = station.Transmission.Text;
    fst4w["Symbols"] = SymbolList(station.Transmission.Symbols);
    fst4w["AudioHz"] = station.Sound.AudioHz;
    if (!station.Transmission.LeftOut.empty()) fst4w["LeftOut"] = station.Transmission.LeftOut;
    json["Fst4w"] = std::move(fst4w);
  } else if (!review.Fst4wRefusal.empty()) {
    json["Fst4w"] = {{"Refusal", Latin1ToUtf8(review.Fst4wRefusal)}};
  }
}

std::string TimetableTable(const TTimetableReview& review) {
  std::string out;
  if (!review.Entries.empty() || !review.Unread.empty()) {
    auto row = [](std::string entry, std::string sends, std::string every, std::string at,
                  std::string dial, std::string next) {
      // The fixed widths add up to 44 characters before the last column: 7 + 6 + 8 + 6, two spaces
      // and 15. The header goes through the same lambda, so a changed width moves headings and
      // values together.
      return Padded(entry, 7) + Padded(sends, 6) + Right(every, 8) + Right(at, 6) + "  " +
             Padded(dial, 15) + next + "\n";
    };
    out += "\n";
    // With nothing but unread lines there is no row to head, so the header is left out.
    if (!review.Entries.empty())
      out += row("Entry", "Sends", "Every", "At", "Dial", "Next transmission");
    for (const TTimetableReview::TEntry& e : review.Entries)
      out +=
          row(std::to_string(e.Entry), std::string(TransmissionKindName(e.Settings.Kind)),
              std::to_string(e.Settings.EveryMinutes) + " min", std::to_string(e.Settings.AtMinute),
              e.Settings.DialHz ? DialMhzText(*e.Settings.DialHz) + " MHz" : "-",
              UtcText(e.Next.Start) + ": " + e.Sends);
    for (const TUnreadTimetableLine& line : review.Unread)
      out += "Unread line     \"" + Latin1ToUtf8(VisibleText(line.Line)) +
             "\": " + Latin1ToUtf8(VisibleText(line.Why)) + "\n";
    for (const std::string& note : review.Notes) out += "Note            " + note + "\n";
    // Labels are filled up to 16 characters, the same indent the continuation lines below use, so
    // a new label needs that width too.
    out += "Timetable       " +
           (review.Refusal ? "refused: " + Latin1ToUtf8(CliRefusal(*review.Refusal))
                           : std::string("runs, periods counted from 00:00 UTC each day")) +
           "\n";
  }
  if (review.Wspr) {
    const TWsprStation& station = *review.Wspr;
    // Only a pair gets the "first" and "second" remarks; a single message is printed without one.
    const bool pair = station.Messages.Texts.size() > 1;
    for (std::size_t i = 0; i < station.Messages.Texts.size(); ++i) {
      out += std::string(i == 0 ? "\nWSPR            " : "                ") + "\"" +
             station.Messages.Texts[i] + "\"" +
             (pair ? (i == 0 ? " (first of a pair sent in turn)" : " (second)") : "") + "\n";
      const std::string symbols = SymbolText(station.Messages.Symbols[i]);
      // The 162 WSPR symbols go on two rows of 81. The text must have at least 81 characters,
      // because substr throws when its start lies past the end.
      out += "                " + symbols.substr(0, 81) + "\n";
      out += "                " + symbols.substr(81) + "\n";
    }
    // The cast drops any fraction of a hertz, where the JSON passes the value on as it stands.
    out += "                " + std::to_string(static_cast<int>(station.Sound.AudioHz)) +
           " Hz above the dial\n";
  } else if (!review.WsprRefusal.empty()) {
    out += "\nWSPR            refused: " + Latin1ToUtf8(CliRefusal(review.WsprRefusal)) + "\n";
  }
  if (review.Fst4w) {
    const TFst4wTransmission& transmission = review.Fst4w->Transmission;
    const std::string symbols = SymbolText(transmission.Symbols);
    out += "\nFST4W           \"" + transmission.Text + "\"\n";
    // Two rows of 80 for the 160 FST4W symbols, with the same need for a text that reaches the
    // second row's start.
    out += "                " + symbols.substr(0, 80) + "\n";
    out += "                " + symbols.substr(80) + "\n";
    out += "                " + std::to_string(static_cast<int>(review.Fst4w->Sound.AudioHz)) +
           " Hz above the dial\n";
    if (!transmission.LeftOut.empty()) out += "                " + transmission.LeftOut + "\n";
  } else if (!review.Fst4wRefusal.empty()) {
    out += "\nFST4W           refused: " + Latin1ToUtf8(CliRefusal(review.Fst4wRefusal)) + "\n";
  }
  return out;
}

}  // namespace varnel
