/*
 * Drives the dialog that edits one message slot of the shared beacon state. Each opening fills the
 * boxes from the slot that `State.CurrentMessage` selects, so that index must be set before the
 * dialog is shown. While the user types, only the info line follows the boxes; the slot itself
 * stays untouched until OK has checked the three numbers and written everything back in one
 * assignment. Cancel needs no undo, because the next opening overwrites the boxes from the slot.
 */
#include "ui/MessageForm.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "morse/MessageTiming.h"
#include "base/IntConversion.h"
#include "ui/EditBox.h"
#include "ui/FormFont.h"
#include "ui/QtConversions.h"

namespace varnel {

namespace {

constexpr int ClientWidth = 344;
constexpr int ClientHeight = 224;

// The four edit rows: captions right-aligned against their boxes.
constexpr int CaptionLeft = 8;
// A caption ends at 8 + 124 = 132, four pixels short of the boxes at 136. The widest box, 200
// pixels, ends at 336 and leaves the same 8-pixel margin on the right.
constexpr int CaptionWidth = 124;
constexpr int BoxLeft = 136;
constexpr int RowHeight = 21;

// The parent owns the widget through Qt's object tree, so nothing here is deleted by hand.
template <typename T>
T* Make(QWidget* parent, const char* name) {
  auto* widget = new T(parent);
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QLabel* Caption(QWidget* parent, const char* name, const char* text, int top) {
  auto* label = Make<QLabel>(parent, name);
  label->setText(QString::fromLatin1(text));
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setGeometry(CaptionLeft, top, CaptionWidth, RowHeight);
  return label;
}

// A label's palette can't be changed in place, so a copy is altered and set back.
void SetTextColour(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

// A number typed into a box as its unsigned 16-bit field holds it (-5 wraps above every limit).
std::optional<std::uint16_t> BoxNumber(const TEditBox* box) {
  const auto value = TryStrToInt(ToLatin1(box->text()));
  if (!value) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

}  // namespace

TMessageForm::TMessageForm(TBeaconState& state, IDialogs& dialogs, QWidget* parent)
    : QDialog(parent), State(state), Dialogs(dialogs) {
  setObjectName(QStringLiteral("MessageForm"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFont(FormFont());
  setFixedSize(ClientWidth, ClientHeight);
  setWindowTitle(ToQString(State.AppTitle));

  QrssLabel = Make<QLabel>(this, "QrssLabel");
  QFont bold = FormFont();
  bold.setBold(true);
  QrssLabel->setFont(bold);
  QrssLabel->setAlignment(Qt::AlignCenter);
  QrssLabel->setGeometry(0, 8, ClientWidth, 18);

  InfoLabel = Make<QLabel>(this, "InfoLabel");
  InfoLabel->setAlignment(Qt::AlignCenter);
  InfoLabel->setGeometry(0, 28, ClientWidth, 18);

  MsgLabel = Caption(this, "MsgLabel", "Message :", 56);
  MsgEdit = Make<TEditBox>(this, "MsgEdit");
  MsgEdit->setGeometry(BoxLeft, 56, 200, RowHeight);
  MsgEdit->SetUpperCase(true);
  MsgEdit->SetTypedMaxLength(25);

  DotLabel = Caption(this, "DotLabel", "Dot length (sec.) :", 84);
  DotEdit = Make<TEditBox>(this, "DotEdit");
  DotEdit->setGeometry(BoxLeft, 84, 64, RowHeight);
  DotEdit->SetTypedMaxLength(2);

  FreqLabel = Caption(this, "FreqLabel", "Frequency (Hz) : ", 112);
  FreqEdit = Make<TEditBox>(this, "FreqEdit");
  FreqEdit->setGeometry(BoxLeft, 112, 64, RowHeight);
  FreqEdit->SetTypedMaxLength(4);

  AttLabel = Caption(this, "AttLabel", "Attenuation (dB) :", 140);
  AttEdit = Make<TEditBox>(this, "AttEdit");
  AttEdit->setGeometry(BoxLeft, 140, 64, RowHeight);
  AttEdit->SetTypedMaxLength(2);

  DisableBox = Make<QCheckBox>(this, "DisableBox");
  DisableBox->setText(QStringLiteral("Disabled"));
  DisableBox->setGeometry(BoxLeft, 166, 120, 20);

  OkButton = Make<QPushButton>(this, "OkButton");
  OkButton->setText(QStringLiteral("OK"));
  // The two buttons are centred as a pair: 92 + 75 + 10 + 75 + 92 = 344, the client width.
  OkButton->setGeometry(92, 194, 75, 22);
  CancelButton = Make<QPushButton>(this, "CancelButton");
  CancelButton->setText(QStringLiteral("Cancel"));
  CancelButton->setGeometry(177, 194, 75, 22);
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a box would
  // then click one of them.
  for (QPushButton* button : {OkButton, CancelButton}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }

  // Tab goes from the message straight to OK and Cancel, and only then through the number boxes.
  setTabOrder(MsgEdit, OkButton);
  setTabOrder(OkButton, CancelButton);
  setTabOrder(CancelButton, DotEdit);
  setTabOrder(DotEdit, FreqEdit);
  setTabOrder(FreqEdit, AttEdit);
  setTabOrder(AttEdit, DisableBox);

  for (TEditBox* box : {DotEdit, FreqEdit, AttEdit}) box->SetKeyPress(NumberBoxKeyPress);
  connect(MsgEdit, &TEditBox::KeyUp, this, &TMessageForm::MsgEditKeyUp);
  // `textChanged` also fires when code sets the text, so filling the dot box in FormActivate
  // clears the info line too.
  connect(DotEdit, &QLineEdit::textChanged, this, &TMessageForm::DotEditChange);
  connect(OkButton, &QPushButton::clicked, this, &TMessageForm::OkButtonClick);
  connect(CancelButton, &QPushButton::clicked, this, &TMessageForm::CancelButtonClick);
}

void TMessageForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;  // a restore from the task bar is not a new opening
  if (const QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - QPoint(ClientWidth / 2, ClientHeight / 2));
  FormActivate();
}

// QDialog would reject on Escape and may click a button on Enter; accepting these keys without
// acting keeps the dialog open.
void TMessageForm::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void TMessageForm::FormActivate() {
  const int n = State.CurrentMessage;
  const tQRSS& slot = State.Qrss[n];
  setWindowTitle(ToQString(State.AppTitle));
  DisableBox->setChecked(!slot.Enabled);
  QrssLabel->setText(QStringLiteral("QRSS message %1 :").arg(n));
  // Shown as stored: only typed letters are forced to upper case.
  MsgEdit->setText(ToQString(slot.Text));
  DotEdit->setText(QString::number(slot.DotLength));
  FreqEdit->setText(QString::number(slot.Frequency));
  AttEdit->setText(QString::number(slot.Attenuation));
  // Slot 1 carries the identification's tone and always plays at full level.
  const bool attenuable = n != 1;
  AttLabel->setEnabled(attenuable);
  AttEdit->setEnabled(attenuable);
  // OK reads this box even while it is disabled. If slot 1 had 6 stored, OK writes 0 and counts
  // that as a change.
  if (!attenuable) AttEdit->setText(QStringLiteral("0"));
  // Has to come after the dot box is filled, since that change clears the info line.
  ShowTiming(slot.Text, slot.DotLength);
  MsgEdit->setFocus();
}

void TMessageForm::ShowTiming(const std::string& text, std::uint16_t dotLength) {
  // The slot's keying mode, chosen from its label's menu, sets how long the message lasts.
  const TMessageTiming timing = MessageTiming(text, State.CycleLength, dotLength, State.CwIdLength,
                                              State.Qrss[State.CurrentMessage].Mode);
  InfoLabel->setText(ToQString(timing.Info));
  // The timing's code is itself the colour value, so no table maps one to the other.
  SetTextColour(InfoLabel, ToQColor(static_cast<TColour>(timing.Code)));
}

void TMessageForm::ShowError(const std::string& message) {
  Dialogs.ShowError(State.AppTitle + "\n" + message);
}

// The numbers are checked in the order dot, frequency, attenuation. The first bad one shows its
// error and returns, leaving the dialog open and the slot as it was.
void TMessageForm::OkButtonClick() {
  const auto dot = BoxNumber(DotEdit);
  if (!dot || *dot < 1 || *dot > 30) return ShowError("Error : dot length not valid");
  const auto frequency = BoxNumber(FreqEdit);
  if (!frequency || *frequency < 300 || *frequency > 2700)
    return ShowError("Error : frequency not valid");
  const auto attenuation = BoxNumber(AttEdit);
  // No lower check is needed, as the number is unsigned: -1 arrives as 65535 and fails the upper
  // limit.
  if (!attenuation || *attenuation > 50) return ShowError("Error : attenuation not valid");

  tQRSS& slot = State.Qrss[State.CurrentMessage];
  tQRSS edited = slot;  // the keying mode, shift and key edges come from the label's menu
  edited.Enabled = !DisableBox->isChecked();
  edited.Text = ToLatin1(MsgEdit->text());
  edited.DotLength = *dot;
  edited.Frequency = *frequency;
  edited.Attenuation = *attenuation;
  // A key edge may last half a dot at most: a shorter dot cuts the slot's edges to that.
  if (edited.EdgeMs > MaxEdgeMs(edited.DotLength))
    edited.EdgeMs = static_cast<std::uint16_t>(MaxEdgeMs(edited.DotLength));
  // A changed slot makes the wave file out of date, so Start asks before playing the old one.
  if (edited.Enabled != slot.Enabled || edited.Text != slot.Text ||
      edited.DotLength != slot.DotLength || edited.Frequency != slot.Frequency ||
      edited.Attenuation != slot.Attenuation)
    State.SettingsChanged = true;
  // Stored only after the comparison above, because `slot` refers to the live state and would
  // otherwise equal `edited`.
  slot = edited;
  accept();
}

void TMessageForm::CancelButtonClick() { reject(); }

// Recalculates from the unsaved text and dot length. The dot's range isn't checked here, so 99
// still gives a timing although OK refuses it.
void TMessageForm::MsgEditKeyUp() {
  const auto dot = BoxNumber(DotEdit);
  if (!dot) {
    InfoLabel->clear();
    return;
  }
  ShowTiming(ToLatin1(MsgEdit->text()), *dot);
}

// The old timing no longer fits the new dot length. It is cleared, not recalculated, and returns
// with the next key released in the message box.
void TMessageForm::DotEditChange() { InfoLabel->clear(); }

}  // namespace varnel
