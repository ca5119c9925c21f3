// The fabrication set of a board, as a board house takes it: an RS-274-X
// file a copper layer, both solder masks, the top silkscreen of the
// references, the outline, an Excellon drill file with its tool sizes, an
// IPC-D-356A netlist and a Gerber job file. Everything is written straight
// from the board model in the board's own coordinates (mils as inches, X
// right, Y up), so the set lines up with the board's old drill file and
// plots.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "boardkit/model/board_model.h"
#include "boardkit/photoplot/drill_file.h"

namespace boardkit {

constexpr int kDefaultMaskGuard = 4;  // mils added to a pad's sizes for its mask opening

struct FabSetOptions {
    std::string dir;   // made, with its parents, when missing
    std::string base;  // the files' names before their extensions
    int mask_guard = kDefaultMaskGuard;
    bool x2_blocks = false;  // X2 attributes as %TF...*% blocks, not as G04 #@! comments
    bool force = false;      // a write-protected file of the set is replaced all the same
    // The holes of the board's drill file, sized; nullptr: no drill file.
    // Those on no pad are vias.
    const std::vector<SizedHole>* holes = nullptr;
    std::vector<std::string> inputs;  // files no output may be
    // Called when every file of the set is written, with their paths while
    // they wait (the zip of the set is made from them), before any takes its
    // name; false with `error` set stops the run and leaves the folder as it was.
    std::function<bool(const std::vector<std::string>& files, std::string& error)> before_commit;
};

// Writes the set into options.dir as one change: every file is written
// into a staging folder in the folder first, and only when all have been
// written do they take their names, so a run that fails or is ended by a
// signal leaves the folder as it was (and a folder it made, removed). Runs
// into one folder take turns. False with `error` set on a failure; `files`
// gets the paths written, `warnings` what the set leaves out.
bool write_fab_set(const BoardModel& board, const FabSetOptions& options, std::vector<std::string>& files,
                   std::vector<std::string>& warnings, std::string& error);

}  // namespace boardkit
