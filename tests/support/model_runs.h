// Runs for a board model made in a test: their points go into the board's
// own point array, each run a view of its stretch, as the model reader
// makes them.
#pragma once

#include <span>
#include <vector>

#include "boardkit/model/board_model.h"

namespace fixture {

inline void add_runs(boardkit::BoardModel& b, const std::vector<std::vector<boardkit::ModelTrackPoint>>& runs) {
    for (const auto& r : runs) b.track_points.insert(b.track_points.end(), r.begin(), r.end());
    std::size_t at = 0;
    for (const auto& r : runs) {
        b.runs.push_back({std::span<const boardkit::ModelTrackPoint>(b.track_points).subspan(at, r.size()), -1});
        at += r.size();
    }
}

}  // namespace fixture
