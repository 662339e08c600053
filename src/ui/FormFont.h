#pragma once

#include <QFont>

namespace varnel {

// Verdana 8 pt, or the system's sans-serif where Verdana is missing; both windows use it.
QFont FormFont();

}  // namespace varnel
