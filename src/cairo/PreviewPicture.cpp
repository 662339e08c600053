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

#include "base/Latin1.h"
#include "base/ReplacingFile.h"
#include "preview/ColourMap.h"
#include "preview/PreviewAxes.h"

namespace varnel {

namespace {

// Around the spectrogram, in pixels.
constexpr int LeftMargin = 84;
constexpr int TopMargin = 72;  // with one line under the title; each further line adds one
constexpr int BottomMargin = 46;
constexpr int MarkWidth = 30;  // the tones' numbers
constexpr int BarGap = 8;
constexpr int BarWidth = 14;
constexpr int RightMargin = MarkWidth + BarGap + BarWidth + 62;
constexpr double FontSize = 12;
constexpr double TitleSize = 15;
constexpr double LineStep = FontSize + 4;  // from one line under the title to the next

const char* const FontFace = "DejaVu Sans";

struct TRgb {
  double R, G, B;
};
constexpr TRgb Background{0.12, 0.12, 0.14};
constexpr TRgb Text{0.88, 0.88, 0.88};
constexpr TRgb Faint{0.6, 0.6, 0.62};

void SetColour(cairo_t* cr, const TRgb& c) { cairo_set_source_rgb(cr, c.R, c.G, c.B); }

double TextWidth(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return extents.x_advance;
}

// Text placed by its anchor: `alignX` 0 left, 0.5 centre, 1 right; `y` the baseline.
void Show(cairo_t* cr, const std::string& text, double x, double y, double alignX = 0) {
  cairo_move_to(cr, x - alignX * TextWidth(cr, text), y);
  cairo_show_text(cr, text.c_str());
}

std::string Number(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value + 0.0);
  return text;
}

// Three significant digits: "0.366", "0.6", "86.4".
std::string Short(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

std::string MinutesOnly(double seconds) {
  return FrequencyText(seconds / 60, std::fmod(seconds, 60) == 0 ? 1 : 0.1);
}

// A length of time as a reader takes it in: "10 min", or "605 s" when not whole minutes.
std::string Duration(double seconds) {
  if (std::fmod(seconds, 60) == 0) return MinutesOnly(seconds) + " min";
  return Short(seconds) + " s";
}

const char* const EnDash = "\xE2\x80\x93";

}  // namespace

std::string PreviewCycleWords(double seconds) {
  if (std::fmod(seconds, 60) == 0) return MinutesOnly(seconds) + "-minute cycles";
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return std::string(text) + "-second cycles";
}

namespace {

// What the picture shows, phrase by phrase: its time, the cycles, the level, the resolution
// and the noise.
std::vector<std::string> Details(const TPreview& preview) {
  const TSpectrogramFrame& frame = preview.Frame;
  std::vector<std::string> phrases;
  const std::string cycles = PreviewCycleWords(preview.CycleLength);
  const double period = preview.Period > 0 ? preview.Period : preview.CycleLength;
  const bool framed = period != preview.CycleLength;
  if (preview.OriginUtcMs) {
    const std::int64_t origin = *preview.OriginUtcMs;
    const auto at = [origin](double seconds) {
      return static_cast<double>(origin) / 1000 + seconds;
    };
    phrases.push_back(UtcTimeText(at(frame.Begin), 1) + EnDash +
                      UtcTimeText(at(frame.Begin + frame.Length), 1) + " UTC");
    if (preview.Transmissions) {
      // A timetable's transmissions that start in the picture, each with its kind.
      std::string starts;
      for (const TPreviewTransmission& t : *preview.Transmissions)
        starts += (starts.empty() ? "" : ", ") + std::string(t.Wspr ? "WSPR" : "QRSS") + " at " +
                  UtcTimeText(at(t.StartSeconds), 1);
      phrases.push_back("timetable: " + (starts.empty() ? std::string("nothing starts") : starts));
    } else {
      // The first cycle that starts in the picture, or else the one sounding in it.
      double k = std::ceil(frame.Begin / period - 1e-9);
      if (k * period >= frame.Begin + frame.Length) --k;
      phrases.push_back(cycles + " every " + Duration(period) + ", one starting at " +
                        UtcTimeText(at(std::max(0.0, k) * period), 1));
    }
  } else {
    phrases.push_back(MinutesOnly(frame.Begin) + EnDash + MinutesOnly(frame.Begin + frame.Length) +
                      " min of a run of " + cycles +
                      (framed ? ", one every " + Duration(period) : std::string()));
  }
  phrases.push_back("peak " + Number(preview.Pep, 1) + " dB over one full-level tone");
  phrases.push_back(Short(TSpectrogram::Rate / static_cast<double>(preview.FftPoints)) +
                    " Hz per bin, " + Short(frame.Length / frame.Width) + " s per column, " +
                    std::to_string(preview.FftPoints) + "-point FFT");
  phrases.push_back(preview.SnrDb ? "SNR " + Number(*preview.SnrDb, 1) +
                                        " dB of a full-level tone in 2500 Hz (noise seed " +
                                        std::to_string(preview.Seed) + ")"
                                  : std::string("no noise"));
  return phrases;
}

// The phrases joined into lines no wider than `width` pixels (a phrase wider than that has
// a line of its own).
std::vector<std::string> Wrap(cairo_t* cr, const std::vector<std::string>& phrases, double width) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < phrases.size(); ++i) {
    const bool last = i + 1 == phrases.size();
    const std::string phrase = phrases[i] + (last ? "" : ",");
    if (!lines.empty() && TextWidth(cr, lines.back() + " " + phrase) <= width)
      lines.back() += " " + phrase;
    else
      lines.push_back(phrase);
  }
  return lines;
}

// The lines under the title, measured in the picture's font.
std::vector<std::string> DetailLines(const TPreview& preview, int imageWidth) {
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  cairo_select_font_face(cr, FontFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, FontSize);
  std::vector<std::string> lines = Wrap(cr, Details(preview), imageWidth - LeftMargin - 8);
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  return lines;
}

bool PaintSpectrogram(const TSpectrogramPicture& picture, std::uint8_t* data, int stride, int left,
                      int top, IPreviewProgress& progress) {
  for (int y = 0; y < picture.Height; ++y) {
    if (!progress.Continue(1)) return false;
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(top + y) * stride);
    for (int x = 0; x < picture.Width; ++x)
      row[left + x] = 0xFF000000u |
                      PreviewColour(PreviewLevel(picture.At(x, y), picture.Floor, picture.Ceiling));
  }
  return true;
}

void DrawAnnotations(cairo_t* cr, const TPreview& preview, const TPictureStyle& style,
                     const std::vector<std::string>& details, int top) {
  const TSpectrogramFrame& frame = preview.Frame;
  const double left = LeftMargin;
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

  // Frequency axis: labelled marks, and whole hertz between them where there is room.
  const TAxisTicks hz = AxisTicks(frame.Low, frame.High, std::max(2, frame.Height / 36));
  auto rowOf = [&](double f) { return top + (frame.High - f) / (frame.High - frame.Low) * height; };
  SetColour(cr, Faint);
  for (double f : HertzTicks(frame.Low, frame.High, height / (frame.High - frame.Low),
                             style.DialMhz ? *style.DialMhz * 1e6 : 0, hz)) {
    const double y = std::round(rowOf(f)) + 0.5;
    cairo_move_to(cr, left - 3, y);
    cairo_line_to(cr, left - 1, y);
  }
  cairo_stroke(cr);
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

  // Time axis: minutes of the run, or the UTC clock. Marks with texts run every 80 pixels or
  // more, where a UTC time fits.
  const TTimeAxis time =
      TimeAxis(frame.Begin, frame.Length, preview.OriginUtcMs, std::max(2, frame.Width / 80));
  for (const TAxisMark& mark : time.Marks) {
    const double x = std::round(left + (mark.At - frame.Begin) / frame.Length * width) + 0.5;
    SetColour(cr, Faint);
    cairo_move_to(cr, x, bottom + 1);
    cairo_line_to(cr, x, bottom + 5);
    cairo_stroke(cr);
    SetColour(cr, Text);
    Show(cr, mark.Text, x, bottom + 6 + FontSize, 0.5);
  }
  SetColour(cr, Faint);
  Show(cr, time.Caption, left + width / 2, bottom + 10 + 2 * FontSize, 0.5);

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

  // The identification and, on the clock, the frame's date and start as a grabber stamps it;
  // then what the picture shows.
  SetColour(cr, Text);
  cairo_select_font_face(cr, FontFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, TitleSize);
  std::string title = preview.CwIdText.empty() ? std::string("(no identification)")
                                               : Latin1ToUtf8(preview.CwIdText);
  if (preview.OriginUtcMs)
    title += "   " + UtcStampText(*preview.OriginUtcMs + std::llround(frame.Begin * 1000));
  Show(cr, title, left, 8 + TitleSize);
  cairo_select_font_face(cr, FontFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, FontSize);
  SetColour(cr, Faint);
  for (std::size_t i = 0; i < details.size(); ++i)
    Show(cr, details[i], left, 14 + TitleSize + FontSize + LineStep * static_cast<double>(i));
}

class TAlwaysGoOn : public IPreviewProgress {
 public:
  bool Continue(double) override { return true; }
};

}  // namespace

std::uint32_t TPreviewImage::Pixel(int x, int y) const {
  std::uint32_t value;
  std::memcpy(&value, Bytes.data() + static_cast<std::size_t>(y) * Stride + 4 * x, 4);
  return value & 0xFFFFFF;
}

TPreviewImage DrawPreview(const TPreview& preview, const TPictureStyle& style) {
  TAlwaysGoOn always;
  return *DrawPreview(preview, style, always);
}

std::optional<TPreviewImage> DrawPreview(const TPreview& preview, const TPictureStyle& style,
                                         IPreviewProgress& progress) {
  const TSpectrogramPicture& picture = preview.Picture;
  TPreviewImage image;
  image.Width = picture.Width + (style.Bare ? 0 : LeftMargin + RightMargin);
  std::vector<std::string> details;
  if (!style.Bare) details = DetailLines(preview, image.Width);
  const int left = style.Bare ? 0 : LeftMargin;
  // Two lines at least, which the default width needs with noise, so that a picture with
  // and one without noise have the same size and a window showing one holds the other.
  const int lines = static_cast<int>(std::max<std::size_t>(details.size(), 2));
  const int top = style.Bare ? 0 : TopMargin + static_cast<int>(LineStep) * (lines - 1);
  image.Height = picture.Height + (style.Bare ? 0 : top + BottomMargin);
  image.Stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, image.Width);
  // A few megabytes at a time: on a busy machine a large picture's memory takes seconds.
  constexpr std::size_t Chunk = std::size_t{4} << 20;  // bytes
  const std::size_t bytes = static_cast<std::size_t>(image.Stride) * image.Height;
  image.Bytes.reserve(bytes);
  while (image.Bytes.size() < bytes) {
    image.Bytes.resize(std::min(bytes, image.Bytes.size() + Chunk), 0);
    if (!progress.Continue(1)) return std::nullopt;
  }

  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      image.Bytes.data(), CAIRO_FORMAT_RGB24, image.Width, image.Height, image.Stride);
  if (!style.Bare) {
    cairo_t* cr = cairo_create(surface);
    SetColour(cr, Background);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  cairo_surface_flush(surface);
  const bool painted =
      PaintSpectrogram(picture, image.Bytes.data(), image.Stride, left, top, progress);
  cairo_surface_mark_dirty(surface);
  if (painted && !style.Bare) {
    cairo_t* cr = cairo_create(surface);
    DrawAnnotations(cr, preview, style, details, top);
    cairo_destroy(cr);
  }
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  if (!painted) return std::nullopt;
  return image;
}

namespace {

struct TPngFile {
  int Fd;
  IPreviewProgress& Progress;
  int Error = 0;
  bool Stopped = false;
};

// Cairo hands the compressed picture over a few kilobytes at a time: between them the
// progress may stop the writing.
cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
  auto* file = static_cast<TPngFile*>(closure);
  if (!file->Progress.Continue(1)) {
    file->Stopped = true;
    return CAIRO_STATUS_WRITE_ERROR;
  }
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
  TAlwaysGoOn always;
  return WritePng(image, path, always);
}

std::optional<std::string> WritePng(const TPreviewImage& image, const std::string& path,
                                    IPreviewProgress& progress) {
  TReplacingFile out(path);
  bool stopped = false;
  if (out.Open()) {
    TPngFile file{out.Descriptor(), progress};
    // Cairo only reads the pixels, but its interface takes them writable.
    auto* data = const_cast<unsigned char*>(image.Bytes.data());
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        data, CAIRO_FORMAT_RGB24, image.Width, image.Height, image.Stride);
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, WriteToFile, &file);
    cairo_surface_destroy(surface);
    stopped = file.Stopped;
    if (status != CAIRO_STATUS_SUCCESS) out.Fail(file.Error ? file.Error : stopped ? EINTR : EIO);
  }
  if (out.Commit()) return std::nullopt;
  if (stopped) return "\"" + path + "\" was not written: stopped";
  return "Cannot write \"" + path + "\": " + out.Reason();
}

}  // namespace varnel
