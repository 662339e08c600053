#pragma once

#include <QWidget>
#include <string>

class QTextBrowser;

namespace varnel {

// The help viewer: a small window showing the HTML user guide.
class THelpForm : public QWidget {
  Q_OBJECT

 public:
  explicit THelpForm(const std::string& title, QWidget* parent = nullptr);

  // Shows the guide from `fileName` when it can be read, else the copy built into the program.
  void ShowHelpFile(const std::string& fileName);

 private:
  QTextBrowser* HelpText;
};

}  // namespace varnel
