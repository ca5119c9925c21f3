// The picture of a board as SVG: the outline, each copper layer a group in
// its own colour, pads by shape, holes as openings on top, tracks and zones
// with round ends, free texts in the stroke font, each module's pads' extent
// faintly and its reference above them, and on request a scale bar.
// The view box is in mils with Y up. Used by `boardkit svg`, `boardkit html`
// and the comparisons with other tools' plots.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "boardkit/model/board_model.h"
#include "boardkit/format/file_stream.h"

namespace boardkit {

constexpr int kPictureMargin = 100;  // mils around the outline

struct SvgOptions {
    // Layers drawn, by number (index 0 unused); all by default.
    std::array<bool, kCopperLayers + 1> layers = all_layers();
    bool mirror = false;  // seen from the solder side: X turned round, layer 2 on top
    // Items carry the index of their net (data-net) and layers their number
    // (data-layer), for the page's script.
    // Pads also carry their number among all the board's pads (data-pad),
    // runs theirs (data-run).
    bool net_marks = false;
    bool scale_bar = false;  // a bar of a round length below the board
    bool light = false;      // on a light ground, for prints (default: dark)

    static std::array<bool, kCopperLayers + 1> all_layers() {
        std::array<bool, kCopperLayers + 1> a{};
        a.fill(true);
        return a;
    }
};

// Colour of copper layer 1 to 16 ("#rrggbb") and its opacity. Over the
// layers every pad is drawn once more, opaque, in one copper colour that
// reads on either ground: a pad on every layer does not take the mixed
// colour of the translucent layers it is on.
const char* layer_colour(int layer);
constexpr char kLayerOpacity[] = ".7";
constexpr char kPadCopper[] = "#c8903c";
// The colours of what is not copper, on the dark ground and the light one.
struct SvgTheme {
    const char* background;
    const char* outline;
    const char* names;
};
constexpr SvgTheme kDarkTheme = {"#142018", "#e8d890", "#f0f0f0"};
constexpr SvgTheme kLightTheme = {"#f6f6f0", "#8a7420", "#303030"};
constexpr const char* kBackground = kDarkTheme.background;
constexpr const char* kOutlineColour = kDarkTheme.outline;
constexpr const char* kNameColour = kDarkTheme.names;

// The copper layers of a picture from bottom to top: 2, 3 to 16, 1 (or, in
// a mirrored picture, the other way round): the board's layers and any other
// that holds a track or a text, less those not chosen. Answers their count.
int drawing_order(const BoardModel& board, const SvgOptions& options, std::array<int, kCopperLayers>& order);

// The view box in mils, as SVG sees it (Y down): x, y, width, height; with
// the scale bar, room for it below the board.
struct ViewBox {
    long x = 0, y = 0, width = 0, height = 0;
};
ViewBox view_box(const BoardModel& board, const SvgOptions& options);

// Writes the whole <svg> element.
void write_board_svg(const BoardModel& board, const SvgOptions& options, ByteWriter& out);

// Text for XML: markup characters as entities, bytes above 0x7F as the
// characters of the same number, control bytes as U+FFFD.
void write_xml_text(ByteWriter& out, std::string_view text);

}  // namespace boardkit
