#include "ui/HelpForm.h"

#include <QFile>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "ui/FormFont.h"
#include "ui/QtConversions.h"

namespace varnel {

namespace {

// The guide as shipped, compiled into the program.
constexpr const char* BuiltInGuide = ":/Varnel.hlp";

}  // namespace

THelpForm::THelpForm(const std::string& title, QWidget* parent)
    : QWidget(parent, Qt::Window), HelpText(new QTextBrowser(this)) {
  setObjectName(QStringLiteral("HelpForm"));
  setWindowTitle(ToQString(title + " - Help"));
  setFont(FormFont());
  HelpText->setObjectName(QStringLiteral("HelpText"));
  HelpText->setOpenExternalLinks(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(HelpText);
  resize(520, 440);
}

void THelpForm::ShowHelpFile(const std::string& fileName) {
  QFile file(QFile::decodeName(fileName.c_str()));
  if (!file.open(QIODevice::ReadOnly)) {
    file.setFileName(QString::fromLatin1(BuiltInGuide));
    file.open(QIODevice::ReadOnly);
  }
  const QByteArray bytes = file.readAll();
  // A guide edited in a Latin-1 editor still reads right.
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString html = utf8.decode(bytes);
  if (utf8.hasError()) html = QString::fromLatin1(bytes);
  HelpText->setHtml(html);
  show();
  raise();
  activateWindow();
}

}  // namespace varnel
