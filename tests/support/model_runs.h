// Runs for a board model made in a test: their points go into the board's
// own point array, each run a view of its stretch, as the model reader
// makes them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "boardkit/model/board_model.h"

namespace fixture {

// A track point of `width` mils on layer 1 whose net is the board's net
// index `net` (-1 none).
inline boardkit::ModelTrackPoint net_point(int x, int y, int width, int net) {
    boardkit::ModelTrackPoint p;
    p.x = static_cast<std::int16_t>(x), p.y = static_cast<std::int16_t>(y);
    p.width = static_cast<std::int16_t>(width);
    p.net_index = static_cast<std::int16_t>(net);
    return p;
}

inline void add_runs(boardkit::BoardModel& b, const std::vector<std::vector<boardkit::ModelTrackPoint>>& runs) {
    for (const auto& r : runs) b.track_points.insert(b.track_points.end(), r.begin(), r.end());
    std::size_t at = 0;
    for (const auto& r : runs) {
        b.runs.push_back({std::span<const boardkit::ModelTrackPoint>(b.track_points).subspan(at, r.size()), -1});
        at += r.size();
    }
}

// A board of one module of `pads` and `runs`, its nets named by the letter
// of their pads' net names (net 0 is A), at least `nets` of them.
inline boardkit::BoardModel one_module_board(const std::vector<boardkit::ModelPad>& pads,
                                             const std::vector<std::vector<boardkit::ModelTrackPoint>>& runs,
                                             std::size_t nets = 0) {
    boardkit::BoardModel b;
    b.modules.resize(1);
    b.modules[0].pads = pads;
    b.nets.resize(nets);
    for (std::size_t i = 0; i < pads.size(); ++i) {
        if (pads[i].net.empty()) continue;
        const std::size_t n = static_cast<std::size_t>(pads[i].net[0] - 'A');
        if (b.nets.size() <= n) b.nets.resize(n + 1);
        b.nets[n].pads.push_back({0, static_cast<int>(i)});
    }
    for (std::size_t n = 0; n < b.nets.size(); ++n) b.nets[n].name = std::string(1, static_cast<char>('A' + n));
    add_runs(b, runs);
    return b;
}

}  // namespace fixture
