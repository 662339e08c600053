#pragma once

#include <optional>
#include <string>

#include "cairo/PreviewPicture.h"

namespace varnel {

// The picture as the bytes of a PNG file, made in memory for a page that serves it: the same
// bytes WritePng puts in a file. Nothing when Cairo cannot encode it (it ran out of memory),
// with Cairo's reason in `error`.
std::optional<std::string> EncodePng(const TPreviewImage& image, std::string& error);

}  // namespace varnel
