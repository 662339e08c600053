#include "ui/HelpForm.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <cstdio>

#include "base/SmallFile.h"
#include "ui/FormFont.h"
#include "ui/QtConversions.h"

namespace varnel {

namespace {

// The guide as shipped, compiled into the program.
constexpr const char* BuiltInGuide = ":/Varnel.hlp";

}  // namespace

THelpForm::THelpForm(const std::string& title, QWidget* parent)
    : QWidget(parent, Qt::Window), HelpText(new QTextBrowser(this)), FolderLabel(new QLabel(this)) {
  setObjectName(QStringLiteral("HelpForm"));
  setWindowTitle(ToQString(title + " - Help"));
  setFont(FormFont());
  HelpText->setObjectName(QStringLiteral("HelpText"));
  HelpText->setOpenExternalLinks(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(HelpText);
  FolderLabel->setObjectName(QStringLiteral("FolderLabel"));
  FolderLabel->setWordWrap(true);
  FolderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FolderLabel->setContentsMargins(6, 4, 6, 4);
  layout->addWidget(FolderLabel);
  resize(520, 440);
}

QString THelpForm::InstalledGuide() {
  return QCoreApplication::applicationDirPath() +
         QStringLiteral("/" VARNEL_DATA_FROM_BIN "/Varnel.hlp");
}

void THelpForm::ShowHelpFile(const std::string& fileName, const std::string& homeDir) {
  // Read without waiting: a FIFO or a device in the guide's place must not hang the window. A
  // guide that cannot be read whole gives way to the next one; only a missing guide, the usual
  // case, goes without a word.
  QByteArray bytes;
  bool found = false;
  for (const std::string& name : {fileName, std::string(QFile::encodeName(InstalledGuide()))}) {
    const TSmallFile guide = ReadSmallFile(name);
    if (guide.Failure == TReadFailure::None) {
      bytes = QByteArray::fromStdString(guide.Bytes);
      found = true;
      break;
    }
    if (guide.Failure != TReadFailure::Missing)
      std::fprintf(stderr, "varnel: %s; using the guide that comes with the program\n",
                   guide.Error.c_str());
  }
  if (!found) {
    QFile builtIn(QString::fromLatin1(BuiltInGuide));
    if (builtIn.open(QIODevice::ReadOnly)) bytes = builtIn.readAll();
  }
  // A guide edited in a Latin-1 editor still reads right.
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString html = utf8.decode(bytes);
  if (utf8.hasError()) html = QString::fromLatin1(bytes);
  HelpText->setHtml(html);
  FolderLabel->setText(QStringLiteral("Varnel keeps its files in ") +
                       QFile::decodeName(homeDir.c_str()));
  show();
  raise();
  activateWindow();
}

}  // namespace varnel
