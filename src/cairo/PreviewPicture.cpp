#include "cairo/PreviewPicture.h"

#include <cairo.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "preview/ColourMap.h"
#include "preview/PreviewAxes.h"
#include "base/Latin1.h"
#include "base/ReplacingFile.h"

namespace varnel {

namespace {

// Around the spectrogram, in pixels.
constexpr int LeftMargin = 84;
constexpr int TopMargin = 72;
constexpr int BottomMargin = 46;
constexpr int MarkWidth = 30;  // the tones' numbers
constexpr int BarGap = 8;
constexpr int BarWidth = 14;
constexpr int RightMargin = MarkWidth + BarGap + BarWidth + 62;
constexpr double FontSize = 12;
constexpr double TitleSize = 15;

const char* const FontFace = "DejaVu Sans";

struct TRgb {
  double R, G, B;
};
constexpr TRgb Background{0.12, 0.12, 0.14};
constexpr TRgb Text{0.88, 0.88, 0.88};
constexpr TRgb Faint{0.6, 0.6, 0.62};

void SetColour(cairo_t* cr, const TRgb& c) { cairo_set_source_rgb(cr, c.R, c.G, c.B); }

// Text placed by its anchor: `alignX` 0 left, 0.5 centre, 1 right; `y` the baseline.
void Show(cairo_t* cr, const std::string& text, double x, double y, double alignX = 0) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  cairo_move_to(cr, x - alignX * extents.x_advance, y);
  cairo_show_text(cr, text.c_str());
}

std::string Number(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value + 0.0);
  return text;
}

std::string MinutesOnly(double seconds) {
  return FrequencyText(seconds / 60, std::fmod(seconds, 60) == 0 ? 1 : 0.1);
}

void PaintSpectrogram(const TSpectrogramPicture& picture, std::uint8_t* data, int stride, int left,
                      int top) {
  for (int y = 0; y < picture.Height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(top + y) * stride);
    for (int x = 0; x < picture.Width; ++x)
      row[left + x] = 0xFF000000u |
                      PreviewColour(PreviewLevel(picture.At(x, y), picture.Floor, picture.Ceiling));
  }
}

void DrawAnnotations(cairo_t* cr, const TPreview& preview, const TPictureStyle& style) {
  const TSpectrogramFrame& frame = preview.Frame;
  const double left = LeftMargin;
  const double top = TopMargin;
  const double width = frame.Width;
  const double height = frame.Height;
  const double right = left + width;
  const double bottom = top + height;
  cairo_select_font_face(cr, FontFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, FontSize);
  cairo_set_line_width(cr, 1);

  // The frame around the spectrogram.
  SetColour(cr, Faint);
  cairo_rectangle(cr, left - 0.5, top - 0.5, width + 1, height + 1);
  cairo_stroke(cr);

  // Frequency axis.
  const TAxisTicks hz = AxisTicks(frame.Low, frame.High, std::max(2, frame.Height / 36));
  auto rowOf = [&](double f) { return top + (frame.High - f) / (frame.High - frame.Low) * height; };
  for (double f : hz.Values) {
    const double y = std::round(rowOf(f)) + 0.5;
    SetColour(cr, Faint);
    cairo_move_to(cr, left - 5, y);
    cairo_line_to(cr, left - 1, y);
    cairo_stroke(cr);
    SetColour(cr, Text);
    const std::string label =
        style.DialMhz ? RadioFrequencyText(*style.DialMhz, f, hz.Step) : FrequencyText(f, hz.Step);
    Show(cr, label, left - 8, y + FontSize / 2 - 1, 1);
  }
  SetColour(cr, Faint);
  Show(cr,
       style.DialMhz ? "MHz (USB dial " + Number(*style.DialMhz, 6) + ")" : std::string("audio Hz"),
       8, top - 8);

  // Time axis: minutes of the run, the first cycle starting at 0.
  const double begin = frame.Begin / 60;
  const double end = (frame.Begin + frame.Length) / 60;
  const TAxisTicks minutes = AxisTicks(begin, end, std::max(2, frame.Width / 80));
  for (double m : minutes.Values) {
    const double x = std::round(left + (m - begin) / (end - begin) * width) + 0.5;
    SetColour(cr, Faint);
    cairo_move_to(cr, x, bottom + 1);
    cairo_line_to(cr, x, bottom + 5);
    cairo_stroke(cr);
    SetColour(cr, Text);
    Show(cr, MinutesText(m, minutes.Step), x, bottom + 6 + FontSize, 0.5);
  }
  SetColour(cr, Faint);
  Show(cr, "minutes from the start of the first cycle", left + width / 2,
       bottom + 10 + 2 * FontSize, 0.5);

  // The tones' numbers beside the rows they sound in, pushed apart where they would touch.
  struct TLabel {
    double Tone;
    double Y;
    std::string Text;
  };
  std::vector<TLabel> labels;
  for (const TToneMark& mark : preview.Tones) {
    if (mark.Frequency < frame.Low || mark.Frequency > frame.High) continue;
    labels.push_back({rowOf(mark.Frequency), rowOf(mark.Frequency),
                      std::to_string(mark.Slot) + (mark.Upper ? "+" : "")});
  }
  std::sort(labels.begin(), labels.end(),
            [](const TLabel& a, const TLabel& b) { return a.Y < b.Y; });
  for (std::size_t i = 1; i < labels.size(); ++i)
    labels[i].Y = std::max(labels[i].Y, labels[i - 1].Y + FontSize);
  for (const TLabel& label : labels) {
    SetColour(cr, Faint);
    cairo_move_to(cr, right + 1, std::round(label.Tone) + 0.5);
    cairo_line_to(cr, right + 7, std::round(label.Y) + 0.5);
    cairo_stroke(cr);
    SetColour(cr, Text);
    Show(cr, label.Text, right + 9, label.Y + FontSize / 2 - 1);
  }

  // Colour bar: the floor at its foot, the ceiling at its head, in dB of a full-level tone.
  const TSpectrogramPicture& picture = preview.Picture;
  const double barLeft = right + MarkWidth + BarGap;
  for (int y = 0; y < frame.Height; ++y) {
    const std::uint32_t c = PreviewColour(1 - (y + 0.5) / frame.Height);
    cairo_set_source_rgb(cr, (c >> 16 & 0xFF) / 255.0, (c >> 8 & 0xFF) / 255.0, (c & 0xFF) / 255.0);
    cairo_rectangle(cr, barLeft, top + y, BarWidth, 1);
    cairo_fill(cr);
  }
  const TAxisTicks db = AxisTicks(picture.Floor, picture.Ceiling, std::max(2, frame.Height / 40));
  for (double level : db.Values) {
    const double y =
        std::round(top + (picture.Ceiling - level) / (picture.Ceiling - picture.Floor) * height) +
        0.5;
    SetColour(cr, Faint);
    cairo_move_to(cr, barLeft + BarWidth, y);
    cairo_line_to(cr, barLeft + BarWidth + 4, y);
    cairo_stroke(cr);
    SetColour(cr, Text);
    Show(cr, FrequencyText(level, db.Step), barLeft + BarWidth + 6, y + FontSize / 2 - 1);
  }
  SetColour(cr, Faint);
  Show(cr, "dB", barLeft, top - 8);

  // The identification, and what the picture shows.
  SetColour(cr, Text);
  cairo_select_font_face(cr, FontFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, TitleSize);
  const std::string identification = preview.CwIdText.empty() ? std::string("(no identification)")
                                                              : Latin1ToUtf8(preview.CwIdText);
  Show(cr, identification, left, 8 + TitleSize);
  cairo_select_font_face(cr, FontFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, FontSize);
  std::string details = MinutesOnly(frame.Begin) + "\xE2\x80\x93" +
                        MinutesOnly(frame.Begin + frame.Length) + " min of a run of " +
                        MinutesOnly(preview.CycleLength) + "-minute cycles, PEP " +
                        Number(preview.Pep, 1) + " dB, ";
  details += preview.SnrDb ? "SNR " + Number(*preview.SnrDb, 1) +
                                 " dB of a full-level tone in 2500 Hz (noise seed " +
                                 std::to_string(preview.Seed) + ")"
                           : std::string("no noise");
  SetColour(cr, Faint);
  Show(cr, details, left, 14 + TitleSize + FontSize);
}

}  // namespace

std::uint32_t TPreviewImage::Pixel(int x, int y) const {
  std::uint32_t value;
  std::memcpy(&value, Bytes.data() + static_cast<std::size_t>(y) * Stride + 4 * x, 4);
  return value & 0xFFFFFF;
}

TPreviewImage DrawPreview(const TPreview& preview, const TPictureStyle& style) {
  const TSpectrogramPicture& picture = preview.Picture;
  TPreviewImage image;
  const int left = style.Bare ? 0 : LeftMargin;
  const int top = style.Bare ? 0 : TopMargin;
  image.Width = picture.Width + (style.Bare ? 0 : LeftMargin + RightMargin);
  image.Height = picture.Height + (style.Bare ? 0 : TopMargin + BottomMargin);
  image.Stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, image.Width);
  image.Bytes.assign(static_cast<std::size_t>(image.Stride) * image.Height, 0);

  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      image.Bytes.data(), CAIRO_FORMAT_RGB24, image.Width, image.Height, image.Stride);
  if (!style.Bare) {
    cairo_t* cr = cairo_create(surface);
    SetColour(cr, Background);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  cairo_surface_flush(surface);
  PaintSpectrogram(picture, image.Bytes.data(), image.Stride, left, top);
  cairo_surface_mark_dirty(surface);
  if (!style.Bare) {
    cairo_t* cr = cairo_create(surface);
    DrawAnnotations(cr, preview, style);
    cairo_destroy(cr);
  }
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  return image;
}

namespace {

struct TPngFile {
  int Fd;
  int Error = 0;
};

cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
  auto* file = static_cast<TPngFile*>(closure);
  while (length > 0) {
    const ssize_t written = ::write(file->Fd, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      file->Error = errno;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    data += written;
    length -= static_cast<unsigned int>(written);
  }
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::optional<std::string> WritePng(const TPreviewImage& image, const std::string& path) {
  TReplacingFile out(path);
  if (out.Open()) {
    TPngFile file{out.Descriptor()};
    // Cairo only reads the pixels, but its interface takes them writable.
    auto* data = const_cast<unsigned char*>(image.Bytes.data());
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        data, CAIRO_FORMAT_RGB24, image.Width, image.Height, image.Stride);
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, WriteToFile, &file);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) out.Fail(file.Error ? file.Error : EIO);
  }
  if (out.Commit()) return std::nullopt;
  return "Cannot write \"" + path + "\": " + out.Reason();
}

}  // namespace varnel
