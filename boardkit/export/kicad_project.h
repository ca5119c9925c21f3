// A board carried into KiCad 6 as a project: the board file, a project file
// with the board's design rules and its net class, and a footprint library
// of the board's own module shapes that every footprint of the board names,
// so that KiCad's "update footprint from library" and "change footprint"
// have their library.
#pragma once

#include <string>
#include <vector>

#include "boardkit/model/board_model.h"
#include "boardkit/model/board_vias.h"

namespace boardkit {

struct KicadProjectOptions {
    std::string dir;   // made when missing (its parent must stand)
    std::string name;  // the files' names before their extensions, and the library's nickname
                       // (the characters KiCad refuses in it as '_')
    // The drill file's holes sorted by the via rule (nullptr: no drill file), as write_kicad_board takes them.
    const BoardHoles* holes = nullptr;
    bool force = false;               // a write-protected file is replaced all the same
    std::vector<std::string> inputs;  // files no output may be
};

// Writes into options.dir: NAME.kicad_pro, NAME.kicad_pcb, fp-lib-table
// (the library NAME at NAME.pretty in the project's folder) and
// NAME.pretty/ with an ENTRY.kicad_mod a footprint. Every file is written
// to a new file beside its name first, and all take their names only once
// all have been written. Answers the paths written, or the error of a
// failure (the folders it made taken away again); what the board file
// cannot carry is warned of to `warn`, as write_kicad_board warns.
Expected<std::vector<std::string>> write_kicad_project(const BoardModel& board, const KicadProjectOptions& options,
                                                       const WarningSink& warn);

}  // namespace boardkit
