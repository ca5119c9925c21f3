// The report of a board's check: text for people (a summary line first, a
// line or a few for each finding) and JSON for scripts, with the share of
// track ends that land somewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "boardkit/model/board_check.h"
#include "boardkit/model/board_model.h"

namespace boardkit {

class CheckReport {
public:
    CheckReport(const BoardModel& board, const BoardCheck& check) : board_(board), check_(check) {}

    // Too few track ends land on a pad or another track for the reading of
    // the board to be trusted; the warning that says so.
    bool low_landing() const;
    std::string low_landing_warning() const;
    // "BOARD: 1 short, ...; 63719 of 65534 track ends (97%) land on a pad or another track"
    std::string summary(const std::string& path) const;
    // The summary line, then the findings; with `drill`, the vias found. An
    // open net names `most_pads` of its pads at most ("... and 3,412 more").
    std::string text(const std::string& path, bool drill, std::size_t most_pads = SIZE_MAX) const;
    // The summary and findings as one JSON object, with the run's warnings.
    std::string json(const std::string& path, bool drill, const std::vector<std::string>& warnings) const;

private:
    const BoardModel& board_;
    const BoardCheck& check_;
};

// "1 board", "3 boards".
std::string plural(std::size_t n, const char* one, const char* many);

}  // namespace boardkit
