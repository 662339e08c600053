#pragma once

#include <string_view>

namespace varnel {

// The web page, built into the program so it works without a network: HTML that loads its
// script and style from the server (so the Content-Security-Policy needs no inline code) and
// shows every value through textContent, never as markup.
std::string_view WebPageHtml();
std::string_view WebPageScript();
std::string_view WebPageStyle();
std::string_view WebPageIcon();  // SVG

}  // namespace varnel
