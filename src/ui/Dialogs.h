#pragma once

#include <optional>
#include <string>

namespace varnel {

// Every modal box the windows show, behind one seam so tests can answer them. Texts are
// Latin-1 and already carry the title lines the caller wants shown.
class IDialogs {
 public:
  virtual ~IDialogs() = default;
  // Error icon, one OK button. `details`, when given, is the system's reason behind the
  // failure, kept out of the message itself and shown on request.
  virtual void ShowError(const std::string& text, const std::string& details = {}) = 0;
  // Question icon, Yes and No; true for Yes.
  virtual bool AskYesNo(const std::string& text) = 0;
  // The save-file dialog; nothing when cancelled.
  virtual std::optional<std::string> AskSaveFileName(const std::string& title,
                                                     const std::string& filter) = 0;
};

}  // namespace varnel
