// The aperture that flashes a pad on a plot of the set: its copper, its mask
// opening (grown by the mask guard) and its paste. A round pad of two sizes
// and an oblong one are obrounds; a square, SMD or finger pad a rectangle.
#pragma once

#include <algorithm>
#include <string_view>

#include "boardkit/photoplot/gerber_writer.h"
#include "boardkit/model/board_model.h"

namespace boardkit {

inline DrawnAperture pad_aperture(const ModelPad& p, int grow, std::string_view function) {
    const int x = std::max(p.size_x, 0) + grow, y = std::max(p.size_y, 0) + grow;
    if (p.shape == PadShape::round && p.size_x == p.size_y) return {ApertureShape::round, x, x, function};
    if (p.shape == PadShape::round || p.shape == PadShape::obround) return {ApertureShape::obround, x, y, function};
    return {ApertureShape::rectangle, x, y, function};
}

}  // namespace boardkit
