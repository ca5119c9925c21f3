// The readme of the set: a plain text for the board house and the
// assembler that lists each file of the set with what it holds, and the
// board's size, copper layers, thickness, holes and the units of the files.
#pragma once

#include <optional>
#include <vector>

#include "boardkit/export/gerber_job.h"
#include "boardkit/format/file_stream.h"
#include "boardkit/model/board_model.h"

namespace boardkit {

// The names of the set's assembly files after the files' base name.
inline constexpr char kPartsCsvEnding[] = "-bom.csv", kPartsJsonEnding[] = "-bom.json", kPlacementEnding[] = "-pos.csv",
                      kDrillMapEnding[] = "-drl_map.svg", kAssemblyDrawingEnding[] = "-assembly.svg",
                      kReadmeEnding[] = "-readme.txt";

struct SetFacts {
    std::optional<JobBoardSize> size;  // the outline's extent; none without one
    int copper_layers = 2;
    double thickness_mm = 0;  // the finished board
    std::size_t holes = 0, tools = 0;
};

// `files`: every file of the set in order, readme included, each with its
// X2 file function.
void write_set_readme(const BoardModel& board, const SetFacts& facts, const std::vector<JobFile>& files, ByteWriter& out);

}  // namespace boardkit
