/*
 * Matches the holes of a drill file with a board's one-point runs and pads by exact position, and
 * words the warnings that follow. find_vias pairs runs with holes, and sort_holes builds on its
 * result to split the holes into those to drill and those left out. Lookups go through sorted
 * vectors and binary searches, while the results keep run order or the order of the holes given.
 */
#include "boardkit/model/board_vias.h"

#include "boardkit/model/board_parts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <utility>

namespace boardkit {

namespace {

using Position = std::pair<int, int>;

}  // namespace

std::vector<Via> find_vias(const BoardModel& board, const std::vector<ViaHole>& holes) {
    std::vector<Position> drilled;  // the pads that have a hole of their own
    for (const ModelModule& m : board.modules)
        for (const ModelPad& p : m.pads)
            if (p.plated_hole()) drilled.emplace_back(p.x, p.y);
    std::sort(drilled.begin(), drilled.end());
    std::vector<std::pair<Position, double>> at;
    for (const ViaHole& h : holes)
        if (h.inches > 0) at.push_back({{h.x, h.y}, h.inches});
    // Compares places alone and must be stable: holes at one place stay in listed order, so the
    // lower_bound below lands on the first listed.
    std::stable_sort(at.begin(), at.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Via> vias;
    for (std::size_t r = 0; r < board.runs.size(); ++r) {
        if (board.runs[r].points.size() != 1) continue;
        const Position p{board.runs[r].points[0].x, board.runs[r].points[0].y};
        if (std::binary_search(drilled.begin(), drilled.end(), p)) continue;
        auto h = std::lower_bound(at.begin(), at.end(), p, [](const auto& e, const Position& q) { return e.first < q; });
        if (h != at.end() && h->first == p) vias.push_back({static_cast<int>(r), {p.first, p.second, h->second}});
    }
    return vias;
}

// via.run must index this board's runs, and that run must have a point: neither is checked here.
bool narrower_than_hole(const BoardModel& board, const Via& via) {
    // Both in tenths of a micrometre, 254 a mil, as the KiCad board holds them.
    constexpr long long kUnitsPerMil = 254;
    const ModelTrackPoint& p = board.runs[static_cast<std::size_t>(via.run)].points[0];
    // Rounding to whole units keeps floating-point noise from deciding. Copper of 24 mils gives
    // 6096, and a 0.024-inch hole gives 6096 too: equal, so not narrower.
    return p.width * kUnitsPerMil < std::llround(via.hole.inches * 1000 * kUnitsPerMil);
}

std::vector<std::string> narrow_via_warnings(const BoardModel& board, const std::vector<Via>& vias) {
    constexpr std::size_t kNamedMost = 10;
    std::vector<std::string> warnings;
    std::size_t narrow = 0;
    for (const Via& v : vias) {
        // The counter moves on for narrow vias alone, and keeps counting after the tenth. With 13
        // narrow vias, ten are named and the closing line reports 3 further.
        if (!narrower_than_hole(board, v) || narrow++ >= kNamedMost) continue;
        const ModelTrackPoint& p = board.runs[static_cast<std::size_t>(v.run)].points[0];
        char text[160];
        std::snprintf(text, sizeof text, "via at %d,%d is narrower than its hole: %d mils of copper round a %g-mil hole",
                      p.x, p.y, p.width, v.hole.inches * 1000);
        warnings.emplace_back(text);
    }
    if (narrow > kNamedMost)
        warnings.push_back(std::to_string(narrow - kNamedMost) + (narrow - kNamedMost == 1 ? " further via" : " further vias") +
                           " narrower than its hole");
    return warnings;
}

BoardHoles sort_holes(const BoardModel& board, const std::vector<ViaHole>& holes) {
    BoardHoles sorted;
    sorted.vias = find_vias(board, holes);
    // Where a pad stands: a drilled one drills the hole itself, under an SMD
    // pad alone the hole is left out.
    std::vector<std::pair<Position, bool>> pads;  // place, drilled
    for (const ModelModule& m : board.modules)
        for (const ModelPad& p : m.pads) pads.push_back({{p.x, p.y}, p.plated_hole()});
    // Pairs sort by place, then undrilled before drilled, which both searches below rely on.
    std::sort(pads.begin(), pads.end());
    std::vector<Position> vias;
    for (const Via& v : sorted.vias) vias.emplace_back(v.hole.x, v.hole.y);
    std::sort(vias.begin(), vias.end());
    for (const ViaHole& h : holes) {
        const Position p{h.x, h.y};
        if (h.inches <= 0) continue;
        // Since false sorts before true, this finds the first pad at the place, drilled or not.
        const auto pad = std::lower_bound(pads.begin(), pads.end(), std::pair<Position, bool>{p, false});
        const bool on_pad = pad != pads.end() && pad->first == p;
        // The via test must come before the pad's own drill is looked at. find_vias skips places
        // with a plated pad hole, so a via found on a pad here means that no pad there is drilled.
        if (!on_pad || std::binary_search(vias.begin(), vias.end(), p)) {
            sorted.drilled.push_back(h);
        } else {
            // The last pad at the place is a drilled one if any is.
            const auto last = std::upper_bound(pads.begin(), pads.end(), std::pair<Position, bool>{p, true});
            // on_pad guarantees an entry at this place, so stepping back from the upper bound is
            // valid. A hole on a drilled pad enters neither list.
            if (!std::prev(last)->second) sorted.under_smd.push_back(h);
        }
    }
    return sorted;
}

std::vector<std::string> under_smd_warnings(const BoardModel& board, const std::vector<ViaHole>& holes) {
    constexpr std::size_t kNamedMost = 10;
    std::vector<std::string> warnings;
    for (std::size_t i = 0; i < holes.size() && i < kNamedMost; ++i) {
        std::string pad;
        // Takes the first pad at the place in module order. The joined name holds at least the
        // dot, so pad.empty() stays a sound test even when both names are empty.
        for (const ModelModule& m : board.modules)
            for (const ModelPad& p : m.pads)
                if (pad.empty() && p.x == holes[i].x && p.y == holes[i].y) pad = module_reference(m) + "." + p.name;
        warnings.push_back("the hole at " + std::to_string(holes[i].x) + "," + std::to_string(holes[i].y) +
                           " is under SMD pad " + pad + " and no via: left out (an SMD pad takes no hole)");
    }
    if (holes.size() > kNamedMost) {
        const std::size_t further = holes.size() - kNamedMost;
        warnings.push_back(std::to_string(further) + (further == 1 ? " further hole" : " further holes") +
                           " under an SMD pad and no via left out");
    }
    return warnings;
}

}  // namespace boardkit
