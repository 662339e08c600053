#pragma once

#include "settings/BeaconState.h"
#include "ui/Dialogs.h"

namespace varnel {

// The dialogs on screen: message boxes titled with the program's title, and the save-file
// dialog. The box opens over whichever window of the program is active.
class TQtDialogs : public IDialogs {
 public:
  explicit TQtDialogs(const TBeaconState& state);

  void ShowError(const std::string& text, const std::string& details = {}) override;
  bool AskYesNo(const std::string& text) override;
  // The chosen name comes back in the file system's encoding, ready to open.
  std::optional<std::string> AskSaveFileName(const std::string& title,
                                             const std::string& filter) override;

 private:
  const TBeaconState& State;
};

}  // namespace varnel
