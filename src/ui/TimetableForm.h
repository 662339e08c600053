#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "schedule/TimetableReview.h"
#include "settings/BeaconState.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace varnel {

// "Timetable...": the entries of the beacon's timetable (what each sends, every how many
// minutes, at which minute of that period, on which dial) and the station that WSPR sends
// (callsign, locator, power, audio frequency). It checks them as Create does while they are
// typed, and says what each entry sends and when next; OK keeps them in the beacon's settings.
class TTimetableForm : public QDialog {
  Q_OBJECT

 public:
  // `nowUtcMs`: the UTC clock for the next transmissions.
  TTimetableForm(const std::string& title, std::function<std::int64_t()> nowUtcMs,
                 QWidget* parent = nullptr);

  // Shows the state's timetable and WSPR station; a missing callsign shows `cwIdText`, the
  // identification, for the operator to keep or change.
  void Fill(const TBeaconState& state, const std::string& cwIdText);
  // Puts what the boxes hold into `state`; false, leaving `state` alone, while a box holds
  // something that cannot be kept (CheckText says what).
  bool Take(TBeaconState& state) const;
  // What the check says now: the first box that cannot be kept, the refusal, or that it runs.
  std::string CheckText() const;

  void Recheck();
  void OkButtonClick();

 private:
  struct TRow {
    QComboBox* KindBox = nullptr;
    QLineEdit* EveryEdit = nullptr;
    QLineEdit* AtEdit = nullptr;
    QLineEdit* DialEdit = nullptr;
    QLabel* NextLabel = nullptr;
  };
  // The boxes as a state, or the first problem with them.
  std::optional<TBeaconState> Read(std::string& problem) const;

  std::function<std::int64_t()> NowUtcMs;
  TBeaconState Base;  // the beacon as it was filled in, for everything the boxes do not hold
  std::string CwIdText;
  std::array<TRow, MaxTimetableEntries> Rows;
  QLineEdit* WsprCallEdit;
  QLineEdit* WsprLocatorEdit;
  QLineEdit* WsprPowerEdit;
  QLineEdit* WsprAudioEdit;
  QLabel* CheckLabel;
  QPushButton* OkButton;
  QPushButton* CancelButton;
};

}  // namespace varnel
