#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "preview/Preview.h"

namespace varnel {

// How the preview is drawn.
struct TPictureStyle {
  // The spectrogram alone, one pixel for each of its pixels; otherwise with the axes, the
  // tones' numbers, the identification and the colour bar around it.
  bool Bare = false;
  // The dial frequency of the USB transmitter in MHz: the frequency axis then reads the radio
  // frequency (dial + audio).
  std::optional<double> DialMhz;
};

// A picture in memory: 32-bit pixels, 0xFFRRGGBB in the machine's byte order, rows of Stride
// bytes (Cairo's RGB24, which QImage reads as Format_RGB32).
struct TPreviewImage {
  int Width = 0;
  int Height = 0;
  int Stride = 0;
  std::vector<std::uint8_t> Bytes;
  std::uint32_t Pixel(int x, int y) const;
};

// Draws a finished preview with Cairo. Its memory follows its size: four bytes a pixel. Above
// the spectrogram, the identification (with the frame's UTC date and start when the preview
// is on the clock) and as many lines as its details need.
TPreviewImage DrawPreview(const TPreview& preview, const TPictureStyle& style);
// The same, asking `progress` between rows; none when it says stop.
std::optional<TPreviewImage> DrawPreview(const TPreview& preview, const TPictureStyle& style,
                                         IPreviewProgress& progress);

// How the picture's details name the cycles: "10-minute cycles", or "20-second cycles" when
// they are not whole minutes.
std::string PreviewCycleWords(double seconds);

// Writes the picture as PNG to `path`, through a new file beside it that replaces it only
// when complete. Returns the error, naming the file and the system's reason, or nothing.
std::optional<std::string> WritePng(const TPreviewImage& image, const std::string& path);
// The same, asking `progress` as the compressed picture leaves; when it says stop, nothing is
// left at `path` and the error says the file was not written.
std::optional<std::string> WritePng(const TPreviewImage& image, const std::string& path,
                                    IPreviewProgress& progress);

}  // namespace varnel
