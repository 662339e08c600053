/*
 * Lays a Cairo surface over the image's own pixels, without a copy, and has Cairo write the PNG
 * through a callback into a string.
 */
#include "cairo/PngEncoding.h"

#include <cairo.h>

namespace varnel {

namespace {

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  // Cairo delivers the file in several pieces, so each is added to the end.
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::optional<std::string> EncodePng(const TPreviewImage& image, std::string& error) {
  // Cairo only reads the pixels, but its interface takes them writable.
  auto* data = const_cast<unsigned char*>(image.Bytes.data());
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      data, CAIRO_FORMAT_RGB24, image.Width, image.Height, image.Stride);
  std::string png;
  // A failed creation still returns a surface, one that carries the error, so it can be queried
  // and destroyed like a good one.
  cairo_status_t status = cairo_surface_status(surface);
  if (status == CAIRO_STATUS_SUCCESS)
    status = cairo_surface_write_to_png_stream(surface, Append, &png);
  cairo_surface_destroy(surface);
  // Whatever was encoded before a failure is dropped with the local string.
  if (status != CAIRO_STATUS_SUCCESS) {
    error = std::string("cannot encode the preview as PNG: ") + cairo_status_to_string(status);
    return std::nullopt;
  }
  return png;
}

}  // namespace varnel
