#pragma once

#include <QIcon>

namespace varnel {

// The program's icon, the package's data/varnel.svg built into the program, so the windows show
// it however the program was started. Qt draws it through its SVG plugin (libqt6svg6).
QIcon AppIcon();

}  // namespace varnel
