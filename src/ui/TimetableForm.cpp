/*
 * Edits the beacon's timetable and WSPR station as text and checks them at each change. Fill keeps
 * a copy of the whole state in Base and sets the boxes; Read lays the boxes over a copy of Base
 * and decides whether they can be kept. Recheck shows Read's problem or the review of its result,
 * OkButtonClick closes only when Read succeeds, and Take reads once more and copies just the
 * edited fields to the caller. Fill has to come before the others, since what Read returns rests
 * on Base.
 */
#include "ui/TimetableForm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/IntConversion.h"
#include "schedule/BeaconRun.h"
#include "ui/FormFont.h"
#include "ui/QtConversions.h"
#include "wspr/WsprRefusals.h"

namespace varnel {

namespace {

template <typename T>
T* Make(QWidget* parent, const std::string& name) {
  auto* widget = new T(parent);
  widget->setObjectName(QString::fromStdString(name));
  return widget;
}

QLabel* Caption(QWidget* parent, const std::string& text) {
  return new QLabel(ToQString(text), parent);
}

std::string Trimmed(const QLineEdit* edit) { return ToLatin1(edit->text().trimmed()); }

// The kinds as the list offers them: nothing (no entry), then the two kinds.
constexpr int NoEntry = 0;
// These numbers are places in the list the constructor gives each KindBox, so both must change
// together.
constexpr int QrssRow = 1;
constexpr int WsprRow = 2;

}  // namespace

TTimetableForm::TTimetableForm(const std::string& title, std::function<std::int64_t()> nowUtcMs,
                               QWidget* parent)
    : QDialog(parent), NowUtcMs(std::move(nowUtcMs)) {
  setObjectName(QStringLiteral("TimetableForm"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFont(FormFont());
  setWindowTitle(ToQString(title));

  auto* entries = new QGroupBox(QStringLiteral("Timetable (minutes counted from 00:00 UTC)"), this);
  auto* grid = new QGridLayout(entries);
  grid->addWidget(Caption(entries, "Entry"), 0, 0);
  grid->addWidget(Caption(entries, "Sends"), 0, 1);
  grid->addWidget(Caption(entries, "Every (min)"), 0, 2);
  grid->addWidget(Caption(entries, "At minute"), 0, 3);
  grid->addWidget(Caption(entries, "Dial (MHz)"), 0, 4);
  grid->addWidget(Caption(entries, "Next transmission"), 0, 5);
  // Entries count from 1 in the widget names, captions and Timetable, and from 0 in Rows: i = 0
  // makes "KindBox1" and the caption "T1".
  for (int i = 0; i < MaxTimetableEntries; ++i) {
    const std::string n = std::to_string(i + 1);
    TRow& row = Rows[static_cast<std::size_t>(i)];
    row.KindBox = Make<QComboBox>(entries, "KindBox" + n);
    // The words are also data: Read puts the chosen one at the front of the line it parses, so
    // they must stay words that ParseTimetableEntry knows.
    row.KindBox->addItems({QString(), QStringLiteral("QRSS"), QStringLiteral("WSPR")});
    row.EveryEdit = Make<QLineEdit>(entries, "EveryEdit" + n);
    row.AtEdit = Make<QLineEdit>(entries, "AtEdit" + n);
    row.DialEdit = Make<QLineEdit>(entries, "DialEdit" + n);
    row.NextLabel = Make<QLabel>(entries, "NextLabel" + n);
    row.EveryEdit->setMaxLength(4);
    row.AtEdit->setMaxLength(4);
    row.DialEdit->setMaxLength(14);
    row.EveryEdit->setFixedWidth(60);
    row.AtEdit->setFixedWidth(60);
    row.DialEdit->setFixedWidth(110);
    row.NextLabel->setMinimumWidth(430);
    grid->addWidget(Caption(entries, "T" + n), i + 1, 0);
    grid->addWidget(row.KindBox, i + 1, 1);
    grid->addWidget(row.EveryEdit, i + 1, 2);
    grid->addWidget(row.AtEdit, i + 1, 3);
    grid->addWidget(row.DialEdit, i + 1, 4);
    grid->addWidget(row.NextLabel, i + 1, 5);
    // Both signals also fire when code sets a box, which is why Fill has to silence the boxes
    // first.
    connect(row.KindBox, &QComboBox::currentIndexChanged, this, &TTimetableForm::Recheck);
    for (QLineEdit* edit : {row.EveryEdit, row.AtEdit, row.DialEdit})
      connect(edit, &QLineEdit::textChanged, this, &TTimetableForm::Recheck);
  }

  auto* station = new QGroupBox(QStringLiteral("WSPR"), this);
  auto* form = new QGridLayout(station);
  WsprCallEdit = Make<QLineEdit>(station, "WsprCallEdit");
  WsprLocatorEdit = Make<QLineEdit>(station, "WsprLocatorEdit");
  WsprPowerEdit = Make<QLineEdit>(station, "WsprPowerEdit");
  WsprAudioEdit = Make<QLineEdit>(station, "WsprAudioEdit");
  WsprCallEdit->setMaxLength(12);
  WsprLocatorEdit->setMaxLength(6);
  WsprPowerEdit->setMaxLength(2);
  WsprAudioEdit->setMaxLength(4);
  WsprCallEdit->setFixedWidth(120);
  WsprLocatorEdit->setFixedWidth(80);
  WsprPowerEdit->setFixedWidth(50);
  WsprAudioEdit->setFixedWidth(60);
  form->addWidget(Caption(station, "Callsign :"), 0, 0);
  form->addWidget(WsprCallEdit, 0, 1);
  form->addWidget(Caption(station, "Locator :"), 0, 2);
  form->addWidget(WsprLocatorEdit, 0, 3);
  form->addWidget(Caption(station, "Power (dBm) :"), 1, 0);
  form->addWidget(WsprPowerEdit, 1, 1);
  form->addWidget(Caption(station, "Audio (Hz above the dial) :"), 1, 2);
  form->addWidget(WsprAudioEdit, 1, 3);
  form->setColumnStretch(4, 1);
  for (QLineEdit* edit : {WsprCallEdit, WsprLocatorEdit, WsprPowerEdit, WsprAudioEdit})
    connect(edit, &QLineEdit::textChanged, this, &TTimetableForm::Recheck);

  CheckLabel = Make<QLabel>(this, "CheckLabel");
  CheckLabel->setWordWrap(true);
  OkButton = Make<QPushButton>(this, "OkButton");
  OkButton->setText(QStringLiteral("OK"));
  CancelButton = Make<QPushButton>(this, "CancelButton");
  CancelButton->setText(QStringLiteral("Cancel"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(entries);
  layout->addWidget(station);
  layout->addWidget(CheckLabel);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);

  connect(OkButton, &QPushButton::clicked, this, &TTimetableForm::OkButtonClick);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TTimetableForm::Fill(const TBeaconState& state, const std::string& cwIdText) {
  // The review in Recheck judges a complete beacon, so the settings without a box here are kept as
  // well.
  Base = state;
  CwIdText = cwIdText;
  // Each blocker silences one box for as long as it stays in the vector. Without them every
  // setText would start a Recheck on rows that are half old and half new.
  std::vector<QSignalBlocker> quiet;
  for (TRow& row : Rows)
    for (QObject* box :
         std::initializer_list<QObject*>{row.KindBox, row.EveryEdit, row.AtEdit, row.DialEdit})
      quiet.emplace_back(box);
  for (QObject* box :
       std::initializer_list<QObject*>{WsprCallEdit, WsprLocatorEdit, WsprPowerEdit, WsprAudioEdit})
    quiet.emplace_back(box);
  for (int n = 1; n <= MaxTimetableEntries; ++n) {
    TRow& row = Rows[static_cast<std::size_t>(n - 1)];
    const auto& entry = state.Timetable[n];
    // An absent entry selects the blank row and empties its boxes, so nothing of an earlier Fill
    // stays behind.
    row.KindBox->setCurrentIndex(!entry                                   ? NoEntry
                                 : entry->Kind == TTransmissionKind::Wspr ? WsprRow
                                                                          : QrssRow);
    row.EveryEdit->setText(entry ? QString::number(entry->EveryMinutes) : QString());
    row.AtEdit->setText(entry ? QString::number(entry->AtMinute) : QString());
    row.DialEdit->setText(entry && entry->DialHz ? ToQString(DialMhzText(*entry->DialHz))
                                                 : QString());
  }
  WsprCallEdit->setText(ToQString(state.WsprCall.empty() ? cwIdText : state.WsprCall));
  WsprLocatorEdit->setText(ToQString(state.WsprLocator));
  WsprPowerEdit->setText(ToQString(state.WsprPower));
  WsprAudioEdit->setText(QString::number(state.WsprAudioHz));
  // The boxes may signal again from here, and one Recheck stands for all the changes made in
  // silence.
  quiet.clear();
  Recheck();
}

// Returns the whole beacon or nothing. The entries are read in order and the audio frequency after
// them, so `problem` names the first failure in that order.
std::optional<TBeaconState> TTimetableForm::Read(std::string& problem) const {
  TBeaconState state = Base;
  for (int n = 1; n <= MaxTimetableEntries; ++n) {
    const TRow& row = Rows[static_cast<std::size_t>(n - 1)];
    // The copy of Base may still hold an entry here, so it goes first; a row set to blank then
    // means no entry, whatever its other boxes hold.
    state.Timetable[n].reset();
    if (row.KindBox->currentIndex() == NoEntry) continue;
    // The boxes read as the settings line does, so the dialog and the file agree.
    const std::string line = row.KindBox->currentText().toStdString() + " " +
                             Trimmed(row.EveryEdit) + " " + Trimmed(row.AtEdit) + " " +
                             Trimmed(row.DialEdit);
    std::string error;
    // A row with WSPR, 10, 2 and 14.0956 is parsed as "WSPR 10 2 14.0956"; with no dial typed the
    // line just ends in a space.
    state.Timetable[n] = ParseTimetableEntry(line, error);
    if (!state.Timetable[n]) {
      problem = "Timetable entry " + std::to_string(n) + ": " + error;
      return std::nullopt;
    }
  }
  // The station is judged with the entries that send it (the review), as its lines are.
  state.WsprCall = Trimmed(WsprCallEdit);
  state.WsprLocator = Trimmed(WsprLocatorEdit);
  state.WsprPower = Trimmed(WsprPowerEdit);
  // The audio frequency is checked even when no entry sends WSPR, because the state holds it as a
  // number and has no place for unreadable text. The limits are tested before the narrowing to 16
  // bits.
  const auto audio = TryStrToInt(Trimmed(WsprAudioEdit));
  if (!audio || *audio < MinWsprAudioHz || *audio > MaxWsprAudioHz) {
    problem = std::string(WsprAudioRefusal);
    return std::nullopt;
  }
  state.WsprAudioHz = static_cast<std::uint16_t>(*audio);
  return state;
}

std::string TTimetableForm::CheckText() const { return ToLatin1(CheckLabel->text()); }

// Runs at each change of a box and once at the end of Fill. It only writes labels; the caller's
// state is untouched until Take.
void TTimetableForm::Recheck() {
  std::string problem;
  const std::optional<TBeaconState> state = Read(problem);
  // Cleared before the result is looked at, so that a failed Read leaves no old transmission times
  // beside the rows.
  for (TRow& row : Rows) row.NextLabel->clear();
  if (!state) {
    CheckLabel->setText(ToQString(problem));
    return;
  }
  // A keying setting that cannot be parsed counts as the default method, so the review can still
  // run.
  const TPttKind keying = ParsePttMethod(state->PttMethod).value_or(TPttMethod{}).Kind;
  // The clock is read once for each check, so the times shown are those that were next at the last
  // change.
  const TTimetableReview review = ReviewTimetable(*state, CwIdText, keying, NowUtcMs());
  // The review may name fewer entries than there are rows; entry.Entry, counted from 1, finds the
  // row, and the others keep an empty label.
  for (const TTimetableReview::TEntry& entry : review.Entries)
    Rows[static_cast<std::size_t>(entry.Entry - 1)].NextLabel->setText(
        ToQString(entry.Sends + ", next at " + UtcTimeText(entry.Next.Start) + " UTC"));
  std::string text;
  // A refusal comes before the two normal texts, so the line never says that the timetable runs
  // while the review refuses it.
  if (review.Refusal && !review.Unread.empty())
    text = *review.Refusal + " OK keeps only the entries above.";
  else if (review.Refusal)
    text = *review.Refusal;
  else if (!review.Entries.empty())
    text = "The timetable runs: Start sends only its entries, each on its UTC minute.";
  else
    text = "No timetable: Start sends the cycle as always.";
  // With no entry running, the line still shows how the station would be sent, so a callsign can
  // be tried before an entry is made. front() needs at least one message text in review.Wspr.
  if (review.Wspr && review.Entries.empty())
    text += " WSPR sends \"" + review.Wspr->Messages.Texts.front() + "\".";
  for (const std::string& note : review.Notes) text += " " + note;
  CheckLabel->setText(ToQString(text));
}

// Only the timetable and WSPR fields are copied, not the whole result, so other settings keep the
// values `state` has now, even where Base holds older ones.
bool TTimetableForm::Take(TBeaconState& state) const {
  std::string problem;
  const std::optional<TBeaconState> read = Read(problem);
  if (!read) return false;
  // The rows are the whole timetable: a line of the file that gave no entry goes.
  state.Timetable = read->Timetable;
  state.TimetableUnread.clear();
  // The identification offered for a callsign is kept only once WSPR is used, so that a look at
  // the dialog leaves the settings file as it was.
  const bool offered = Base.WsprCall.empty() && read->WsprCall == CwIdText;
  bool sendsWspr = false;
  for (int n = 1; n <= MaxTimetableEntries; ++n)
    if (read->Timetable[n] && read->Timetable[n]->Kind == TTransmissionKind::Wspr) sendsWspr = true;
  // With no callsign saved, N0CALL offered and only QRSS entries, the callsign stays empty; one
  // WSPR entry is enough to keep N0CALL. A callsign that differs from the offered one is kept
  // either way.
  state.WsprCall = offered && !sendsWspr ? std::string() : read->WsprCall;
  state.WsprLocator = read->WsprLocator;
  state.WsprPower = read->WsprPower;
  state.WsprAudioHz = read->WsprAudioHz;
  return true;
}

void TTimetableForm::OkButtonClick() {
  std::string problem;
  // Only Read can hold the dialog open. A refusal by the review is shown in the check line but
  // does not stop OK.
  if (!Read(problem)) return;  // the check line says what stops it
  accept();
}

}  // namespace varnel
