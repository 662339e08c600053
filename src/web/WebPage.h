#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace varnel {

// One file of the beacon's web page, as the server sends it.
struct TWebPageFile {
  std::string Path;       // where it is served: "/" for the HTML, "/app.js" for the script
  std::string_view Type;  // its Content-Type
  std::string_view Bytes;
};

// The page, built into the program from the files in src/web/page so that it works without a
// network and reads nothing from disk: HTML that loads its script and style from the server (so
// the Content-Security-Policy needs no inline code) and shows every value through textContent,
// never as markup.
const std::vector<TWebPageFile>& WebPageFiles();

}  // namespace varnel
