/*
 * Edits one 16-bit number of a message slot in a small modal dialog. A TSlotNumber describes the
 * number: its texts, the slot member that holds it and functions for its limits, so the same form
 * serves both shift and key edges. Edit picks the slot and runs the dialog, showing it fills the
 * box from the slot, and OK checks the text against the limits before storing it. Cancel leaves
 * the slot untouched.
 */
#include "ui/SlotNumberForm.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>

#include "base/IntConversion.h"
#include "ui/EditBox.h"
#include "ui/FormFont.h"
#include "ui/QtConversions.h"

namespace varnel {

namespace {

constexpr int ClientWidth = 240;
constexpr int ClientHeight = 120;

template <typename T>
T* Make(QWidget* parent, const std::string& name) {
  auto* widget = new T(parent);
  widget->setObjectName(QString::fromStdString(name));
  return widget;
}

}  // namespace

// The limits are the same for each slot, so the functions ignore their argument. Name becomes the
// prefix of the object names, as in "ShiftForm" and "ShiftEdit".
const TSlotNumber ShiftNumber = {
    .Name = "Shift",
    .Caption = "Shift (Hz) :",
    .Unit = "Hz",
    .ErrorText = "Error : shift not valid",
    .Field = &tQRSS::Shift,
    .Minimum = [](const tQRSS&) -> std::uint32_t { return MinShift; },
    .Maximum = [](const tQRSS&) -> std::uint32_t { return MaxShift; },
};

// Here the upper limit depends on the slot's dot length, so it has to be worked out anew for the
// slot being edited.
const TSlotNumber EdgeNumber = {
    .Name = "Edge",
    .Caption = "Key edges (ms) :",
    .Unit = "ms",
    .ErrorText = "Error : key edge not valid",
    .Field = &tQRSS::EdgeMs,
    .Minimum = [](const tQRSS&) -> std::uint32_t { return MinEdgeMs; },
    .Maximum =
        [](const tQRSS& slot) {
          // Keeps the range from turning inside out: where MaxEdgeMs falls below MinEdgeMs, the
          // minimum itself remains as the one valid value.
          return std::max<std::uint32_t>(MaxEdgeMs(slot.DotLength), MinEdgeMs);
        },
};

TSlotNumberForm::TSlotNumberForm(TBeaconState& state, IDialogs& dialogs, const TSlotNumber& number,
                                 QWidget* parent)
    : QDialog(parent), State(state), Dialogs(dialogs), Number(number) {
  const std::string prefix = Number.Name;
  setObjectName(QString::fromStdString(prefix + "Form"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFont(FormFont());
  setFixedSize(ClientWidth, ClientHeight);

  SlotLabel = Make<QLabel>(this, "SlotLabel");
  QFont bold = FormFont();
  bold.setBold(true);
  SlotLabel->setFont(bold);
  SlotLabel->setAlignment(Qt::AlignCenter);
  SlotLabel->setGeometry(0, 8, ClientWidth, 18);

  ValueLabel = Make<QLabel>(this, prefix + "Label");
  ValueLabel->setText(QString::fromLatin1(Number.Caption));
  ValueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ValueLabel->setGeometry(8, 34, 120, 21);
  ValueEdit = Make<TEditBox>(this, prefix + "Edit");
  ValueEdit->setGeometry(132, 34, 64, 21);
  // Five digits are enough for 65535, the largest value 16 bits can hold.
  ValueEdit->SetTypedMaxLength(5);
  ValueEdit->SetKeyPress(NumberBoxKeyPress);

  RangeLabel = Make<QLabel>(this, "RangeLabel");
  RangeLabel->setAlignment(Qt::AlignCenter);
  RangeLabel->setGeometry(0, 62, ClientWidth, 18);

  OkButton = Make<QPushButton>(this, "OkButton");
  OkButton->setText(QStringLiteral("OK"));
  OkButton->setGeometry(40, 90, 75, 22);
  OkButton->setDefault(true);
  CancelButton = Make<QPushButton>(this, "CancelButton");
  CancelButton->setText(QStringLiteral("Cancel"));
  CancelButton->setGeometry(125, 90, 75, 22);
  // Otherwise Cancel would become the default button when it has the focus, and Enter would press
  // it.
  CancelButton->setAutoDefault(false);

  connect(OkButton, &QPushButton::clicked, this, &TSlotNumberForm::OkButtonClick);
  connect(CancelButton, &QPushButton::clicked, this, &TSlotNumberForm::CancelButtonClick);
}

// Slot is set before exec because showing the dialog reads it. The result is true after OK stored
// a value, even an unchanged one.
bool TSlotNumberForm::Edit(int n) {
  Slot = n;
  return exec() == QDialog::Accepted;
}

void TSlotNumberForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous event comes from the window system, for example when a minimised window is
  // restored. Filling the box again would then lose what was typed.
  if (event->spontaneous()) return;
  // Centres the form in the area left free by panels. An area of 1920 by 1040 at the origin has
  // its centre at (959, 519), which puts the corner at (839, 459).
  if (const QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - QPoint(ClientWidth / 2, ClientHeight / 2));
  FormActivate();
}

void TSlotNumberForm::FormActivate() {
  const tQRSS& slot = State.Qrss[Slot];
  setWindowTitle(ToQString(State.AppTitle));
  SlotLabel->setText(QStringLiteral("QRSS message %1 :").arg(Slot));
  // Number.Field is a pointer to a member, so this reads the shift or the edge of the chosen slot.
  ValueEdit->setText(QString::number(slot.*Number.Field));
  RangeLabel->setText(ToQString(std::to_string(Number.Minimum(slot)) + " to " +
                                std::to_string(Number.Maximum(slot)) + " " + Number.Unit));
  ValueEdit->selectAll();
  ValueEdit->setFocus();
}

void TSlotNumberForm::OkButtonClick() {
  tQRSS& slot = State.Qrss[Slot];
  const auto value = TryStrToInt(ToLatin1(ValueEdit->text()));
  // Text that is no number ends the test first, so the value is not read when there is none. The
  // sign is tested before the cast, which would turn -1 into 4294967295.
  if (!value || *value < 0 || static_cast<std::uint32_t>(*value) < Number.Minimum(slot) ||
      static_cast<std::uint32_t>(*value) > Number.Maximum(slot)) {
    Dialogs.ShowError(State.AppTitle + "\n" + Number.ErrorText);
    // The dialog stays open with the text as typed, and the slot keeps its old value.
    return;
  }
  // The limits were checked above; a new TSlotNumber needs a maximum of at most 65535, or this
  // cast would cut the value.
  const auto stored = static_cast<std::uint16_t>(*value);
  // A new value makes the wave file out of date, so Start asks before playing the old one.
  if (stored != slot.*Number.Field) State.SettingsChanged = true;
  slot.*Number.Field = stored;
  accept();
}

void TSlotNumberForm::CancelButtonClick() { reject(); }

}  // namespace varnel
