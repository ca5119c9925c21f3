// The board page's own files, built into the library from
// boardkit/export/page/: its stylesheet, the panel beside the board and the
// script that draws the board and answers the pointer and the keys.
#pragma once

#include <string_view>

namespace boardkit::page_assets {

extern const std::string_view css;     // page.css
extern const std::string_view panel;   // panel.html
extern const std::string_view script;  // page.js

}  // namespace boardkit::page_assets
