/*
 * Builds the transmitter keying dialog and moves one keying method between its controls and the
 * beacon state. Each showing parses the state's method text and spreads it over the controls.
 * Check and OK go the other way: MethodFromControls writes the controls out as the same kind of
 * text and has ParsePttMethod judge it. Check hands the parsed method to the factory and polls a
 * TPttCheck by timer, while OK stores the text and times in the state. The row tables tie list
 * rows to methods, pages and speeds, so their order matters to both directions.
 */
#include "ui/KeyingForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <array>
#include <chrono>

#include "base/IntConversion.h"
#include "keying/PttCheck.h"
#include "ui/FormFont.h"
#include "ui/QtConversions.h"

namespace varnel {

namespace {

// The ways as the list offers them; both serial lines share one page.
struct TWayRow {
  const char* Caption;
  TPttKind Kind;
  // Read for Serial rows only; the other rows carry Rts as a filler.
  TSerialLine Line;
  // Index into WayPages, which must match the order in which the constructor adds the pages.
  int Page;
};
// The array index is the row in WayBox, used both to find the row for a stored method and to read
// the method back from the chosen row. Moving an entry moves the list row with it, but its Page
// must still name the right page.
constexpr std::array<TWayRow, 6> WayRows{{
    {"None (VOX)", TPttKind::None, TSerialLine::Rts, 0},
    {"rigctld on the network", TPttKind::Rigctld, TSerialLine::Rts, 1},
    {"The rig's own PTT command (CAT)", TPttKind::Rig, TSerialLine::Rts, 2},
    {"RTS of a serial port", TPttKind::Serial, TSerialLine::Rts, 3},
    {"DTR of a serial port", TPttKind::Serial, TSerialLine::Dtr, 3},
    {"GPIO of a CM108 sound card", TPttKind::Cm108, TSerialLine::Rts, 4},
}};

// Runs in step with the rows of BaudBox. The 0 stands for leaving the speed to the rig: it shows
// as "the rig's own" and is left out of the method text.
constexpr std::array<int, 9> BaudRows{0, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// How long Check waits for the rig.
constexpr auto CheckLimit = std::chrono::seconds(5);

// The parent owns the widget and deletes it, so callers keep plain pointers.
template <typename T>
T* Make(QWidget* parent, const char* name) {
  auto* widget = new T(parent);
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QLabel* Caption(QWidget* parent, const char* name, const char* text) {
  auto* label = Make<QLabel>(parent, name);
  label->setText(QString::fromLatin1(text));
  return label;
}

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Builds the controls empty; their values come from FormActivate when the dialog is shown. The
// state, dialogs and factory are held by reference and must outlive the form.
TKeyingForm::TKeyingForm(TBeaconState& state, IDialogs& dialogs, IPttFactory& factory,
                         QWidget* parent)
    : QDialog(parent), State(state), Dialogs(dialogs), Factory(factory) {
  setObjectName(QStringLiteral("KeyingForm"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFont(FormFont());
  setWindowTitle(ToQString(State.AppTitle));

  WayLabel = Caption(this, "WayLabel", "Key the transmitter by :");
  WayBox = Make<QComboBox>(this, "WayBox");
  for (const TWayRow& row : WayRows) WayBox->addItem(QString::fromLatin1(row.Caption));

  WayPages = Make<QStackedWidget>(this, "WayPages");
  // Each call adds the next page, so the calls below must run in the order of the Page numbers:
  // none 0, rigctld 1, rig 2, serial 3, CM108 4. Controls are made with WayPages as parent, and
  // addRow then moves them to the page that owns the form layout.
  auto page = [this](const char* name) {
    auto* widget = Make<QWidget>(WayPages, name);
    WayPages->addWidget(widget);
    auto* form = new QFormLayout(widget);
    form->setContentsMargins(0, 0, 0, 0);
    return form;
  };

  QFormLayout* none = page("NonePage");
  NoneNote = Caption(WayPages, "NoneNote",
                     "The transmitter keys itself on the audio (VOX), or is keyed by hand.");
  NoneNote->setWordWrap(true);
  none->addRow(NoneNote);

  QFormLayout* rigctld = page("RigctldPage");
  HostLabel = Caption(WayPages, "HostLabel", "Host :");
  HostEdit = Make<QLineEdit>(WayPages, "HostEdit");
  NetPortLabel = Caption(WayPages, "NetPortLabel", "Port :");
  NetPortEdit = Make<QLineEdit>(WayPages, "NetPortEdit");
  NetPortEdit->setPlaceholderText(QString::number(DefaultRigctldPort));
  rigctld->addRow(HostLabel, HostEdit);
  rigctld->addRow(NetPortLabel, NetPortEdit);

  QFormLayout* rig = page("RigPage");
  ModelLabel = Caption(WayPages, "ModelLabel", "Rig model :");
  ModelBox = Make<QComboBox>(WayPages, "ModelBox");
  RigPortLabel = Caption(WayPages, "RigPortLabel", "Port :");
  RigPortEdit = Make<QLineEdit>(WayPages, "RigPortEdit");
  RigPortEdit->setPlaceholderText(QStringLiteral("/dev/ttyUSB0"));
  BaudLabel = Caption(WayPages, "BaudLabel", "Speed (baud) :");
  BaudBox = Make<QComboBox>(WayPages, "BaudBox");
  for (int baud : BaudRows)
    BaudBox->addItem(baud ? QString::number(baud) : QStringLiteral("the rig's own"));
  rig->addRow(ModelLabel, ModelBox);
  rig->addRow(RigPortLabel, RigPortEdit);
  rig->addRow(BaudLabel, BaudBox);

  QFormLayout* serial = page("SerialPage");
  SerialPortLabel = Caption(WayPages, "SerialPortLabel", "Port :");
  SerialPortEdit = Make<QLineEdit>(WayPages, "SerialPortEdit");
  SerialPortEdit->setPlaceholderText(QStringLiteral("/dev/ttyUSB0"));
  serial->addRow(SerialPortLabel, SerialPortEdit);

  QFormLayout* cm108 = page("Cm108Page");
  Cm108DeviceLabel = Caption(WayPages, "Cm108DeviceLabel", "Device :");
  Cm108DeviceEdit = Make<QLineEdit>(WayPages, "Cm108DeviceEdit");
  Cm108DeviceEdit->setPlaceholderText(QStringLiteral("/dev/hidraw0"));
  GpioLabel = Caption(WayPages, "GpioLabel", "GPIO :");
  GpioBox = Make<QComboBox>(WayPages, "GpioBox");
  for (int gpio = 1; gpio <= 8; ++gpio) GpioBox->addItem(QString::number(gpio));
  cm108->addRow(Cm108DeviceLabel, Cm108DeviceEdit);
  cm108->addRow(GpioLabel, GpioBox);

  LeadLabel = Caption(this, "LeadLabel", "Keyed before the sound (ms) :");
  LeadEdit = Make<QLineEdit>(this, "LeadEdit");
  TailLabel = Caption(this, "TailLabel", "Unkeyed after the sound (ms) :");
  TailEdit = Make<QLineEdit>(this, "TailEdit");
  PerCycleBox = Make<QCheckBox>(this, "PerCycleBox");
  PerCycleBox->setText(QStringLiteral("Unkey between cycles"));

  CheckButton = Make<QPushButton>(this, "CheckButton");
  CheckButton->setText(QStringLiteral("Check"));
  CheckLabel = Make<QLabel>(this, "CheckLabel");
  CheckLabel->setWordWrap(true);
  CheckLabel->setMinimumWidth(300);
  CheckTimer = new QTimer(this);
  CheckTimer->setObjectName(QStringLiteral("CheckTimer"));
  CheckTimer->setInterval(50);
  OkButton = Make<QPushButton>(this, "OkButton");
  OkButton->setText(QStringLiteral("OK"));
  CancelButton = Make<QPushButton>(this, "CancelButton");
  CancelButton->setText(QStringLiteral("Cancel"));
  // Push buttons in a dialog are auto-default otherwise, and Enter in one of the edits would click
  // one of them.
  for (QPushButton* button : {CheckButton, OkButton, CancelButton}) button->setAutoDefault(false);

  auto* layout = new QGridLayout(this);
  layout->addWidget(WayLabel, 0, 0);
  layout->addWidget(WayBox, 0, 1);
  layout->addWidget(WayPages, 1, 0, 1, 2);
  layout->addWidget(LeadLabel, 2, 0);
  layout->addWidget(LeadEdit, 2, 1);
  layout->addWidget(TailLabel, 3, 0);
  layout->addWidget(TailEdit, 3, 1);
  layout->addWidget(PerCycleBox, 4, 1);
  layout->addWidget(CheckButton, 5, 0, Qt::AlignLeft | Qt::AlignTop);
  layout->addWidget(CheckLabel, 5, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons, 6, 0, 1, 2);

  // Connected only now because adding the first item to WayBox already changes its current index,
  // and the handler uses CheckLabel, which did not exist at that point.
  connect(WayBox, &QComboBox::currentIndexChanged, this, &TKeyingForm::WayBoxChange);
  connect(CheckButton, &QPushButton::clicked, this, &TKeyingForm::CheckButtonClick);
  connect(CheckTimer, &QTimer::timeout, this, &TKeyingForm::ShowCheck);
  connect(OkButton, &QPushButton::clicked, this, &TKeyingForm::OkButtonClick);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where TPttCheck is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
TKeyingForm::~TKeyingForm() = default;

void TKeyingForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for instance when a minimised window is
  // restored. Refilling the controls then would discard what the user has typed.
  if (!event->spontaneous()) FormActivate();
}

// Also discards what an earlier, cancelled showing left in the controls, and any check still under
// way.
void TKeyingForm::FormActivate() {
  // The model list is fetched at the first showing only; a second pass would add every model
  // again.
  if (!ModelsLoaded) {
    ModelsLoaded = true;
    for (const TRigModel& model : Factory.RigModels())
      ModelBox->addItem(
          FromUtf8(model.Maker + " " + model.Name + " (" + std::to_string(model.Model) + ")"),
          model.Model);
  }
  CheckTimer->stop();
  Check.reset();
  CheckLabel->clear();

  // Text that cannot be parsed is shown as a default-constructed method.
  const TPttMethod method = ParsePttMethod(State.PttMethod).value_or(TPttMethod{});
  int row = 0;
  // Serial needs the line compared as well, since two rows share that kind: a stored DTR method
  // selects row 4, which shows page 3.
  for (std::size_t i = 0; i < WayRows.size(); ++i)
    if (WayRows[i].Kind == method.Kind &&
        (method.Kind != TPttKind::Serial || WayRows[i].Line == method.Line))
      row = static_cast<int>(i);
  WayBox->setCurrentIndex(row);
  // Set directly too, because WayBox emits no change signal when the row is the one it already
  // had.
  WayPages->setCurrentIndex(WayRows[row].Page);

  // Fields of the ways not in use get a neutral value, so nothing from another method or an
  // earlier showing is left in them.
  HostEdit->setText(FromUtf8(method.Kind == TPttKind::Rigctld ? method.Host : "127.0.0.1"));
  NetPortEdit->setText(method.Kind == TPttKind::Rigctld ? QString::number(method.NetworkPort)
                                                        : QString());
  const int model = method.Kind == TPttKind::Rig ? method.Model : 0;
  int modelRow = ModelBox->findData(model);
  // A stored model that the factory does not list gets a row of its own, so that OK keeps it. The
  // row stays in the box, and later showings find it by its data.
  if (model && modelRow < 0) {
    ModelBox->addItem(QStringLiteral("hamlib model %1").arg(model), model);
    modelRow = ModelBox->count() - 1;
  }
  // A row of -1 leaves no model selected, and MethodFromControls then asks for one if the rig way
  // is chosen.
  ModelBox->setCurrentIndex(modelRow);
  const std::string port = method.Kind == TPttKind::Rig || method.Kind == TPttKind::Serial
                               ? method.Device
                               : std::string();
  RigPortEdit->setText(method.Kind == TPttKind::Rig ? FromUtf8(port) : QString());
  SerialPortEdit->setText(method.Kind == TPttKind::Serial ? FromUtf8(port) : QString());
  // The position in BaudRows is the row in the box: 9600 is at index 4. A speed outside the table
  // selects row 0.
  const auto baud = std::find(BaudRows.begin(), BaudRows.end(), method.Baud);
  BaudBox->setCurrentIndex(baud == BaudRows.end() ? 0 : static_cast<int>(baud - BaudRows.begin()));
  Cm108DeviceEdit->setText(method.Kind == TPttKind::Cm108 ? FromUtf8(method.Device) : QString());
  // Rows count from 0 and GPIO numbers from 1, so GPIO 3 is row 2; MethodFromControls adds the 1
  // back.
  GpioBox->setCurrentIndex(method.Gpio - 1);

  LeadEdit->setText(QString::number(State.PttLeadMs));
  TailEdit->setText(QString::number(State.PttTailMs));
  PerCycleBox->setChecked(State.PttPerCycle);
}

// Runs for the user's choice and for a row set by FormActivate. The result text is cleared because
// it spoke of the way chosen before.
void TKeyingForm::WayBoxChange(int row) {
  if (row >= 0 && row < static_cast<int>(WayRows.size()))
    WayPages->setCurrentIndex(WayRows[row].Page);
  CheckLabel->clear();
}

// Composes the method's text form and parses it, so typed values pass the same parser as the
// stored setting. On failure it returns nothing and the reason is in error.
std::optional<TPttMethod> TKeyingForm::MethodFromControls(std::string& error) const {
  const int row = WayBox->currentIndex();
  if (row < 0 || row >= static_cast<int>(WayRows.size())) return TPttMethod{};
  const TWayRow& way = WayRows[row];
  const auto text = [](const QLineEdit* edit) { return edit->text().trimmed().toStdString(); };
  std::string written;
  switch (way.Kind) {
    case TPttKind::None:
      written = "none";
      break;
    case TPttKind::Rigctld:
      written = "rigctld:" + text(HostEdit);
      // An empty port is left out together with its colon, leaving the parser to deal with a host
      // alone.
      if (!text(NetPortEdit).empty()) written += ":" + text(NetPortEdit);
      break;
    case TPttKind::Rig: {
      const int model = ModelBox->currentIndex() >= 0 ? ModelBox->currentData().toInt() : 0;
      // Caught here so the message names the missing choice rather than a fault in the composed
      // text.
      if (model <= 0) {
        error = "choose the rig's model";
        return std::nullopt;
      }
      written = "rig:" + std::to_string(model) + ":" + text(RigPortEdit);
      // With model 120, port /dev/ttyUSB0 and 9600 chosen, the text is
      // "rig:120:/dev/ttyUSB0@9600"; with the rig's own speed the "@9600" is absent. The max keeps
      // a box without a current row from indexing at -1.
      if (const int baud = BaudRows[std::max(0, BaudBox->currentIndex())]; baud)
        written += "@" + std::to_string(baud);
      break;
    }
    case TPttKind::Serial:
      written = "serial:" + text(SerialPortEdit) + (way.Line == TSerialLine::Rts ? ":rts" : ":dtr");
      break;
    case TPttKind::Cm108:
      written =
          "cm108:" + text(Cm108DeviceEdit) + "@" + std::to_string(GpioBox->currentIndex() + 1);
      break;
  }
  return ParsePttMethod(written, &error);
}

void TKeyingForm::CheckButtonClick() {
  std::string error;
  const auto method = MethodFromControls(error);
  // The earlier check ends before the controls are judged, so its result cannot overwrite the
  // message set below.
  CheckTimer->stop();
  Check.reset();
  if (!method) {
    CheckLabel->setText(FromUtf8(error));
    return;
  }
  std::unique_ptr<IPtt> ptt = Factory.Make(*method);
  // The factory gives no keying object for a way in which the program keys nothing.
  if (!ptt) {
    CheckLabel->setText(QStringLiteral("Nothing to check: nothing keys the transmitter."));
    return;
  }
  // The check takes over the keying object, which is separate from the one used for sending;
  // dropping the check releases it.
  Check = std::make_unique<TPttCheck>(std::move(ptt), CheckLimit);
  CheckLabel->setText(QStringLiteral("Checking ..."));
  CheckTimer->start();
}

// Called every 50 ms while a check runs. An empty result means the rig has not answered yet, and
// the timer goes on.
void TKeyingForm::ShowCheck() {
  if (!Check) return;
  if (const auto result = Check->Result(std::chrono::system_clock::now())) {
    CheckLabel->setText(FromUtf8(result->Text));
    CheckTimer->stop();
    Check.reset();
  }
}

// Everything is validated before the first write to the state, so a refused value leaves the state
// as it was and the dialog open for correction.
void TKeyingForm::OkButtonClick() {
  std::string error;
  const auto method = MethodFromControls(error);
  if (!method) {
    Dialogs.ShowError(State.AppTitle + "\n\nTransmitter keying : " + error);
    return;
  }
  std::uint16_t times[2] = {};
  const QLineEdit* edits[2] = {LeadEdit, TailEdit};
  for (int i = 0; i < 2; ++i) {
    const auto ms = TryStrToInt(ToLatin1(edits[i]->text()));
    // The range test must come before the narrowing to 16 bits below, which would otherwise wrap:
    // 65536 would become 0.
    if (!ms || *ms < 0 || *ms > MaxPttDelayMs) {
      Dialogs.ShowError(State.AppTitle + "\n\n" + (i == 0 ? "Lead" : "Tail") +
                        " time must be 0 to " + std::to_string(MaxPttDelayMs) + " ms");
      return;
    }
    times[i] = static_cast<std::uint16_t>(*ms);
  }
  // Stored in the formatter's wording of the parsed method, not as the text composed from the
  // controls.
  State.PttMethod = FormatPttMethod(*method);
  State.PttLeadMs = times[0];
  State.PttTailMs = times[1];
  State.PttPerCycle = PerCycleBox->isChecked();
  accept();
}

}  // namespace varnel
