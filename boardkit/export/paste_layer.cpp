/*
 * Flashes the pads that take paste for the top; the bottom is finished as a layer without flashes.
 */
#include "boardkit/export/paste_layer.h"

#include "boardkit/export/pad_aperture.h"

namespace boardkit {

void plot_paste(const BoardModel& board, bool top, GerberWriter& g) {
    if (top)
        for (const ModelModule& m : board.modules)
            for (const ModelPad& p : m.pads)
                if (p.takes_paste()) g.flash(pad_aperture(p, 0, {}), p.x, p.y);
    g.finish();
}

}  // namespace boardkit
