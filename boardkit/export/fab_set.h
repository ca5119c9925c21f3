// The fabrication set of a board, as a board house takes it: the files of
// fab_set_layers(), an RS-274-X file a copper layer, both solder masks, the
// top silkscreen of the references, the outline, Excellon drill files with
// their tool sizes, an IPC-D-356A netlist and a Gerber job file that lists
// them all. Everything is written straight from the board model in the
// board's own coordinates (mils as inches, X right, Y up), so the set lines
// up with the board's old drill file and plots.
#pragma once

#include <string>
#include <vector>

#include "boardkit/model/board_model.h"
#include "boardkit/photoplot/drill_file.h"

namespace boardkit {

constexpr int kDefaultMaskGuard = 4;  // mils added to a pad's sizes for its mask opening

// What draws a file of the set.
enum class SetPainter { copper, mask, legend, outline, drill, netlist, job };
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
    // The holes of the board's drill file, sized; nullptr: no drill file.
    // A hole under a one-point run where no drilled pad stands is a via.
    const std::vector<SizedHole>* holes = nullptr;
    std::vector<std::string> inputs;  // files no output may be
};

// Writes the set into options.dir. Every file is written to a new file
// beside its name first; only when all have been written do they take
// their names, so a run that fails leaves the folder as it was. False with
// `error` set on a failure; `files` gets the paths written, `warnings` what
// the set leaves out.
bool write_fab_set(const BoardModel& board, const FabSetOptions& options, std::vector<std::string>& files,
                   std::vector<std::string>& warnings, std::string& error);

}  // namespace boardkit
