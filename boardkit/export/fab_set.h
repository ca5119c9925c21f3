// The fabrication set of a board, as a board house takes it: the files of
// fab_set_layers(), an RS-274-X file a copper layer, both solder masks, the
// top silkscreen of the references, the outline, the paste layers,
// Excellon drill files with their tool sizes, an IPC-D-356A netlist, the
// assembly files (parts list, placement file, drill map, assembly drawing,
// a readme of the set) and a Gerber job file that lists them all. Everything is written straight from the board model in the
// board's own coordinates (mils as inches, X right, Y up), so the set lines
// up with the board's old drill file and plots.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "boardkit/format/diagnostics.h"
#include "boardkit/model/board_model.h"
#include "boardkit/photoplot/drill_file.h"

namespace boardkit {

constexpr int kDefaultMaskGuard = 4;  // mils added to a pad's sizes for its mask opening

// What draws a file of the set.
enum class SetPainter {
    copper, mask, legend, outline, paste, plated_drill, unplated_drill, netlist,
    // what an assembly house and a person soldering by hand take
    parts_csv, parts_json, placement, drill_map, assembly_drawing, readme,
    job
};
// The side of the board a file shows; `whole` for a file of both sides.
enum class SetSide { top, bottom, inner, whole };

// A file of the set.
struct SetLayer {
    std::string extension;  // after the files' base name: ".GTL"
    std::string function;   // its X2 file function ("Copper,L1,Top"), as the job file lists it; empty for the job file
    std::string polarity;   // "Positive" or "Negative"; empty for a file that is no image
    SetSide side = SetSide::whole;
    SetPainter painter = SetPainter::copper;
    int layer = 0;  // a copper file's layer of the board: 1 top, 2 bottom, 3 up the inner layers in order
};

// The files of the set of a board of `copper_layers` copper layers, in the
// order they are written; the job file last.
std::vector<SetLayer> fab_set_layers(int copper_layers);

struct FabSetOptions {
    std::string dir;   // made, with its parents, when missing
    std::string base;  // the files' names before their extensions
    int mask_guard = kDefaultMaskGuard;
    bool x2_blocks = false;  // X2 attributes as %TF...*% blocks, not as G04 #@! comments
    bool force = false;      // a write-protected file of the set is replaced all the same
    std::string source;      // the board's path, which the board's own faults name
    // Mils: a board with no closed outline is cut along its items' box grown
    // by this much; -1: such a board is refused.
    int outline_margin = -1;
    bool no_vias = false;       // the one-point runs are copper dots: no drill file needed
    bool via_openings = false;  // the masks open over the vias (else they tent them)
    double thickness_mm = 1.6;  // the finished board, for the job file
    long created = 0;           // the job file's creation time, seconds since 1970 (UTC)
    // The holes of the board's drill file beyond its pads' (drilled as they
    // are, the vias listed in the netlist); nullptr: no drill file.
    const BoardHoles* holes = nullptr;
    std::vector<std::string> inputs;  // files no output may be
    // Called when every file of the set is written, with their paths while
    // they wait (the zip of the set is made from them), before any takes its
    // name; an error stops the run and leaves the folder as it was.
    std::function<Expected<void>(const std::vector<std::string>& files)> before_commit;
};

// The creation time of a set made now: SOURCE_DATE_EPOCH when it is set
// (so that a build makes the same set again), else the time of the run.
long fab_creation_time();

// Writes the set into options.dir as one change: every file is written
// into a staging folder in the folder first, and only when all have been
// written do they take their names, so a run that fails or is ended by a
// signal leaves the folder as it was (and a folder it made, removed). Runs
// into one folder take turns. Answers the paths written, or the error of a
// failure; what the set leaves out and what a board house would query is
// warned of to `warn` (about no file). A board the set cannot describe (no
// closed outline, vias without a drill file to size them) is refused
// before anything is written, the way out in the error.
Expected<std::vector<std::string>> write_fab_set(const BoardModel& board, const FabSetOptions& options,
                                                 const WarningSink& warn);

}  // namespace boardkit
