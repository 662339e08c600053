#pragma once

#include <optional>
#include <string>

namespace varnel {

// What the window knows, at start-up, about the folder it was started from.
struct TStartFolder {
  std::string CurrentDir;                  // absolute; empty when it cannot be read
  bool Writable = false;                   // new files can be made there
  bool IsHome = false;                     // it is the user's home folder
  bool HoldsSettings = false;              // a Varnel.set is there
  std::string Home;                        // the home folder; empty when unknown
  std::optional<std::string> XdgDataHome;  // $XDG_DATA_HOME as the environment has it
};

// The folder the window keeps Varnel.set and Varnel.wav in.
struct TWorkFolder {
  std::string Dir;
  bool DataFolder = false;  // the program's own folder under the data home, made when missing
};

// $XDG_DATA_HOME/varnel, or <home>/.local/share/varnel when XDG_DATA_HOME is unset, empty or
// relative (a relative one is ignored, as the base-directory convention says). Empty when
// neither gives an absolute path.
std::string DataFolder(const std::string& home, const std::optional<std::string>& xdgDataHome);

// A folder that holds a Varnel.set is a beacon's folder: the window works there. Without one,
// a writable folder other than home is the operator's choice too. Home (where the desktop
// menu starts programs) and folders the window cannot write to give the data folder, so that
// the beacon's files gather in one place instead of being scattered.
TWorkFolder ChooseWorkFolder(const TStartFolder& start);

// The facts above, read from the process: its current folder, $HOME (or the password
// database when unset) and $XDG_DATA_HOME.
TStartFolder ReadStartFolder();

// Chooses the folder, makes the data folder when it is missing and changes into it. On
// failure the window stays in the folder it was started from and `Problem` says why.
struct TEnteredFolder {
  std::string Dir;
  std::string Problem;
};
TEnteredFolder EnterWorkFolder(const TStartFolder& start);

}  // namespace varnel
