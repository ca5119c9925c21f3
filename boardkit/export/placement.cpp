/*
 * Writes one row a module by sorting a list of indices, so that the board itself stays in its own
 * order. Lengths are converted in whole numbers, without floating point.
 */
#include "boardkit/export/placement.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "boardkit/export/csv_text.h"
#include "boardkit/model/board_parts.h"

namespace boardkit {

namespace {

constexpr long kMicronTenthsPerMil = 254;  // 1 mil is exactly 25.4 micrometres
constexpr char kTopSide[] = "top";

// Mils as millimetres with six decimals, as KiCad writes them: exact, since
// a mil is 0.0254 mm.
void millimetres(TextBlocks& t, long mils) {
    // 1500 mils are 381000 units, written 38.1000 and then 00. The sign is taken off here and
    // written apart because the whole part may be 0: -10 mils must give -0.254000, and 0 carries
    // no minus.
    const long tenths = std::labs(mils) * kMicronTenthsPerMil;  // 0.1 micrometre
    char* at = t.room(32);
    t.wrote(at + std::snprintf(at, 32, "%s%ld.%04ld00", mils < 0 ? "-" : "", tenths / 10000, tenths % 10000));
}

}  // namespace

void write_placement_csv(const BoardModel& board, ByteWriter& out) {
    std::vector<std::size_t> order(board.modules.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stable, so modules whose references compare equal keep the board's order and the output is
    // repeatable.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return reference_before(module_reference(board.modules[a]), module_reference(board.modules[b]));
    });
    TextBlocks t(out);
    t.text("Ref,Val,Package,PosX,PosY,Rot,Side,PosXMil,PosYMil\n");
    for (const std::size_t i : order) {
        const ModelModule& m = board.modules[i];
        csv_text(t, module_reference(m));
        t.put(',');
        csv_text(t, module_value(m));
        t.put(',');
        csv_text(t, m.type);
        t.put(',');
        millimetres(t, m.x);
        t.put(',');
        millimetres(t, m.y);
        t.text(",0.000000,");
        t.text(kTopSide);
        t.put(',');
        t.text(std::to_string(m.x));
        t.put(',');
        t.text(std::to_string(m.y));
        t.put('\n');
    }
}

}  // namespace boardkit
