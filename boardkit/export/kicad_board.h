// A board carried into KiCad 6: the board model written as a KiCad board
// file (`(kicad_pcb (version 20211014) ...)`), in millimetres with Y down.
#pragma once

#include <string>
#include <vector>

#include "boardkit/format/diagnostics.h"
#include "boardkit/model/board_model.h"
#include "boardkit/model/board_vias.h"
#include "boardkit/format/file_stream.h"

namespace boardkit {

// The footprint library of a board: one entry for each distinct module
// shape (its type name and its pads as they stand from its position), named
// by the type, made unique with "_2", "_3" ... where two shapes share one.
struct FootprintLibrary {
    std::vector<std::size_t> entry_of;  // by module: its entry
    std::vector<std::string> names;     // by entry: its name, a file name too
    std::vector<std::size_t> first;     // by entry: the first module of its shape
};
FootprintLibrary footprint_library(const BoardModel& board);

// The board's footprints named as entries of the library `nickname`
// ("nickname:entry"), the board of a project, its design rules and net
// class left to the project file; no entries: named by their type alone,
// the board's rules in the board file.
struct LibraryLink {
    std::string nickname;
    const FootprintLibrary* entries = nullptr;
};

// The design rules written for KiCad, in units of 0.0001 mm.
struct KicadRules {
    long long track_min = 0, via_min = 0, annulus_min = 0, hole_min = 0, hole_to_hole_min = 0;
    long long clearance = 0, track_width = 0;  // the Default net class's
    // Only a project file carries these two: from copper to the board's
    // outline, and from copper to a hole of another pad or via.
    long long edge_clearance = 0, hole_clearance = 0;
};

// Writes `board` to `out`, on a sheet: the board's box a margin in from the
// page's top left corner (A4 when it fits, else the smallest larger page),
// its aux and grid origins at the board's (0,0), so that KiCad's plots and
// drill files against the aux origin give the board's own coordinates.
// With the drill file's `holes`, the one-point runs that are vias (the
// rule of board_vias.h) become vias of their hole's size; every other
// one-point run stays a zero-length segment (nullptr: no drill file). Only
// closed edge polylines go onto Edge.Cuts, open ones onto Dwgs.User. The
// design rules of the board's setup and its Default net class are the
// board's own, as measure_design_rules finds them. What the file cannot
// carry as the board holds it, and what the board gets wrong, is warned of
// to `warn` (about no file: the model does not know its path). With a
// `library`, the board of a project (see LibraryLink); `rules` gets the
// rules written, for the project file.
void write_kicad_board(const BoardModel& board, const BoardHoles* holes, ByteWriter& out, const WarningSink& warn,
        const LibraryLink& library = {}, KicadRules* rules = nullptr);

// Entry `name` of the library: the footprint of module `module`, its pads
// of no net, its reference "REF**" and its value the entry's name where the
// name rule puts them on a board of its own, its outlines from its pads.
void write_kicad_footprint(const ModelModule& module, const std::string& name, ByteWriter& out);

// A name as KiCad takes it for a footprint or a library: the characters it
// refuses there (and ':', which parts a library from its entry) as '_', no
// name as "_".
std::string kicad_name(const std::string& name);

// A length in units of 0.0001 mm as KiCad's millimetres ("0.254", "12").
std::string kicad_mm(long long units);

// A board text as a quoted KiCad string: DOS characters from 0x80 up in
// UTF-8 (code page 437), quotes and backslashes escaped, control bytes as
// \xHH.
std::string kicad_quoted(std::string_view text);

}  // namespace boardkit
