/*
 * Puts the program's errors and questions on screen as modal boxes, each call returning once the
 * user has answered. Texts arrive as Latin-1 and are converted for Qt; the title is read from the
 * state at each call.
 */
#include "ui/QtDialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include "ui/QtConversions.h"

namespace varnel {

TQtDialogs::TQtDialogs(const TBeaconState& state) : State(state) {}

void TQtDialogs::ShowError(const std::string& text, const std::string& details) {
  QMessageBox box(QMessageBox::Critical, ToQString(State.AppTitle), ToQString(text),
                  QMessageBox::Ok, QApplication::activeWindow());
  if (!details.empty()) box.setDetailedText(ToQString(details));
  box.exec();
}

bool TQtDialogs::AskYesNo(const std::string& text) {
  QMessageBox box(QMessageBox::Question, ToQString(State.AppTitle), ToQString(text),
                  QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
  // Closing the box without choosing Yes counts as no.
  return box.exec() == QMessageBox::Yes;
}

std::optional<std::string> TQtDialogs::AskSaveFileName(const std::string& title,
                                                       const std::string& filter) {
  // The caller asks about overwriting itself.
  const QString name =
      QFileDialog::getSaveFileName(QApplication::activeWindow(), ToQString(title), QString(),
                                   ToQString(filter), nullptr, QFileDialog::DontConfirmOverwrite);
  // Cancelling gives a null name, which becomes "no value" rather than an empty file name.
  if (name.isNull()) return std::nullopt;
  return QFile::encodeName(name).toStdString();
}

}  // namespace varnel
