#pragma once

#include "cli/RenderArguments.h"

namespace varnel {

// `varnel-cli render`: the Create command without the window. Exit status 0 when the file is
// written, 1 when the beacon refuses, 2 when a file cannot be read or written.
int RunRender(const TRenderArguments& args);

}  // namespace varnel
