/*
 * Turns the embedded table of names and bytes into the list of files to serve, adding each one's
 * path and Content-Type.
 */
#include "web/WebPage.h"

#include <cstddef>
#include <string>
#include <utility>

namespace varnel {

// The files' names and bytes, written by the build (cmake/EmbedFiles.cmake) from src/web/page.
extern const std::pair<std::string_view, std::string_view> WebPageEmbedded[];
extern const std::size_t WebPageEmbeddedCount;

namespace {

std::string_view TypeOf(std::string_view name) {
  const auto ends = [name](std::string_view end) {
    // The size is compared first, as a name shorter than the ending would make the subtraction
    // wrap and substr throw.
    return name.size() >= end.size() && name.substr(name.size() - end.size()) == end;
  };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

std::vector<TWebPageFile> Files() {
  std::vector<TWebPageFile> files;
  for (std::size_t i = 0; i < WebPageEmbeddedCount; ++i) {
    const auto& [name, bytes] = WebPageEmbedded[i];
    files.push_back({name == "index.html" ? "/" : "/" + std::string(name), TypeOf(name), bytes});
  }
  return files;
}

}  // namespace

const std::vector<TWebPageFile>& WebPageFiles() {
  // Built once, at the first call. The server's routes keep references to the elements, so the
  // list must neither change nor die before them.
  static const std::vector<TWebPageFile> files = Files();
  return files;
}

}  // namespace varnel
