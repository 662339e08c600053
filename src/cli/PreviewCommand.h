#pragma once

#include "cli/PreviewArguments.h"

namespace varnel {

// `varnel-cli preview`: the grabber's picture of the beacon, without the window and without a
// wave file. Exit status 0 when the picture is written, 1 when the beacon refuses the cycle,
// 2 when a file cannot be read or written, 130 when interrupted.
int RunPreview(const TPreviewArguments& args);

}  // namespace varnel
