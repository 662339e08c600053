/*
 * Builds a dialog that lists sound devices and hands back one device name. The name box holds the
 * choice: picking a row copies that row's stored name into it, and DeviceName reads the box alone,
 * so a typed name counts as much as a listed one. A caller runs Fill first, then shows the dialog,
 * and reads DeviceName once it was accepted.
 */
#include "ui/SoundDeviceForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "ui/FormFont.h"
#include "ui/QtConversions.h"

namespace varnel {

namespace {

// The parent given here owns the widget and deletes it, so the form keeps plain pointers and has
// no clean-up of its own.
template <typename T>
T* Make(QWidget* parent, const char* name) {
  auto* widget = new T(parent);
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// Device names and descriptions come from ALSA's configuration, in UTF-8.
QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TSoundDeviceForm::TSoundDeviceForm(const std::string& title, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SoundDeviceForm"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFont(FormFont());
  setWindowTitle(ToQString(title));

  DeviceLabel = Make<QLabel>(this, "DeviceLabel");
  DeviceLabel->setText(QStringLiteral("Play the beacon on :"));
  DeviceList = Make<QListWidget>(this, "DeviceList");
  DeviceList->setMinimumSize(460, 260);
  NameLabel = Make<QLabel>(this, "NameLabel");
  NameLabel->setText(QStringLiteral("Device name :"));
  DeviceEdit = Make<QLineEdit>(this, "DeviceEdit");
  NoteLabel = Make<QLabel>(this, "NoteLabel");
  NoteLabel->setWordWrap(true);
  OkButton = Make<QPushButton>(this, "OkButton");
  OkButton->setText(QStringLiteral("OK"));
  CancelButton = Make<QPushButton>(this, "CancelButton");
  CancelButton->setText(QStringLiteral("Cancel"));

  auto* layout = new QGridLayout(this);
  layout->addWidget(DeviceLabel, 0, 0, 1, 2);
  layout->addWidget(DeviceList, 1, 0, 1, 2);
  layout->addWidget(NameLabel, 2, 0);
  layout->addWidget(DeviceEdit, 2, 1);
  layout->addWidget(NoteLabel, 3, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons, 4, 0, 1, 2);

  // The signal carries the new row number, which Qt drops because DeviceListChange takes no
  // argument and asks the list itself.
  connect(DeviceList, &QListWidget::currentRowChanged, this, &TSoundDeviceForm::DeviceListChange);
  connect(OkButton, &QPushButton::clicked, this, &TSoundDeviceForm::OkButtonClick);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TSoundDeviceForm::Fill(const std::vector<TSoundDevice>& devices, const std::string& current,
                            const std::string& note) {
  // Clearing and selecting would otherwise call DeviceListChange for half-built lists; the name
  // box is set from `current` below.
  const QSignalBlocker quiet(DeviceList);
  DeviceList->clear();
  for (const TSoundDevice& device : devices) {
    QString text = FromUtf8(device.Name);
    // As "aplay -L" shows them: the name, its description indented below.
    if (!device.Description.empty())
      text += QStringLiteral("\n    ") + FromUtf8(device.Description);
    auto* item = new QListWidgetItem(text, DeviceList);
    // The shown text may have a description under the name, so the bare name is kept beside it for
    // DeviceListChange to copy.
    item->setData(Qt::UserRole, FromUtf8(device.Name));
    // With no match no row is selected, and `current` still reaches the name box.
    if (device.Name == current) DeviceList->setCurrentItem(item);
  }
  DeviceEdit->setText(FromUtf8(current));
  NoteLabel->setText(FromUtf8(note));
  NoteLabel->setVisible(!note.empty());
}

std::string TSoundDeviceForm::DeviceName() const {
  return DeviceEdit->text().trimmed().toStdString();
}

void TSoundDeviceForm::DeviceListChange() {
  // Without a current row, what was typed stays.
  if (const QListWidgetItem* item = DeviceList->currentItem())
    DeviceEdit->setText(item->data(Qt::UserRole).toString());
}

void TSoundDeviceForm::OkButtonClick() {
  // A name of spaces only is trimmed to nothing and keeps the dialog open.
  if (DeviceName().empty()) {
    DeviceEdit->setFocus();
    return;
  }
  accept();
}

}  // namespace varnel
