#pragma once

#include <QWidget>
#include <string>

class QLabel;
class QTextBrowser;

namespace varnel {

// The help viewer: a small window showing the HTML user guide.
class THelpForm : public QWidget {
  Q_OBJECT

 public:
  explicit THelpForm(const std::string& title, QWidget* parent = nullptr);

  // Shows the guide from `fileName` when it can be read, else the installed copy, else the one
  // built into the program; and under it the folder the window keeps its files in.
  void ShowHelpFile(const std::string& fileName, const std::string& homeDir);

  // Where the installed guide lies: beside the program's data, found from the program's own
  // place so that the installation can be moved.
  static QString InstalledGuide();

 private:
  QTextBrowser* HelpText;
  QLabel* FolderLabel;
};

}  // namespace varnel
