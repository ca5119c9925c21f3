/*
 * Boxes the copper of a module's pads, then centres name 0 above that box and stacks the other
 * names downward from its lower edge, in whole mils.
 */
#include "boardkit/model/name_place.h"

#include <algorithm>

namespace boardkit {

PadExtent pad_extent(const ModelModule& module) {
    PadExtent e;
    for (const ModelPad& p : module.pads) {
        // A negative size counts as zero, so such a pad still adds its centre to the box.
        const int hx = std::max(p.size_x, 0) / 2, hy = std::max(p.size_y, 0) / 2;
        if (e.empty) {
            e = {p.x - hx, p.y - hy, p.x + hx, p.y + hy, false};
            continue;
        }
        e.x0 = std::min(e.x0, p.x - hx);
        e.y0 = std::min(e.y0, p.y - hy);
        e.x1 = std::max(e.x1, p.x + hx);
        e.y1 = std::max(e.y1, p.y + hy);
    }
    if (e.empty) e = {module.x, module.y, module.x, module.y, true};
    return e;
}

NamePlace place_name(const ModelModule& module, std::size_t index) {
    const ModelName& name = module.names[index];
    NamePlace place;
    place.height = name.size_v > 0 ? name.size_v : kDefaultNameHeight;
    place.width = name.size_h > 0 ? name.size_h : kDefaultNameWidth;
    const int gap = std::max(kMinNameGap, place.height / 4);
    const PadExtent e = pad_extent(module);
    // Centred over the pads (a module without pads: on its position).
    place.x = e.x0 + (e.x1 - e.x0) / 2;
    if (index == 0) {
        place.y = e.y1 + gap + place.height / 2;
        return place;
    }
    // Below the pads: the value first, then each further name one line lower.
    const int line = place.height + gap;
    // Index 0 has returned above, so the unsigned index - 1 cannot wrap. With height 40, gap 10
    // and a lower edge at 0, name 2 is centred at 0 - 10 - 20 - 50 = -80.
    place.y = e.y0 - gap - place.height / 2 - static_cast<int>(index - 1) * line;
    return place;
}

}  // namespace boardkit
