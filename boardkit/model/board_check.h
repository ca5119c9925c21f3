// The check of a board's copper: which pads, tracks and zones touch, the
// islands they make, and what is wrong with them: shorts between nets,
// tracks that name the wrong net, NetIds that name no pad, nets left open,
// and track ends that touch nothing.
//
// Copper is drawn as the board is read: pads by their shape and size, on
// layer 1 alone unless drilled, on every copper layer when drilled; track
// and zone segments as strokes of their width with round ends, on the layer
// of their far point; a run of one point as a round dot of its width, on
// every layer when a drilled hole stands at it (a via). Two items join when
// their copper touches on a layer they share. The tests are exact, in
// integers.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "boardkit/model/board_model.h"
#include "boardkit/model/board_vias.h"

namespace boardkit {

// A piece of a track run: the segment that ends at point `point` (from the
// point before it), or for a run of one point its dot (`point` 0). Runs are
// numbered from 0 in the order of the track section.
struct RunPiece {
    int run = 0, point = 0;
};

// An island holding pads of more than one net. A pad of no net counts as a
// net of its own: copper of a net that reaches it is a short too. An island
// that reaches no pad is a short when its pieces' NetIds name pads of more
// than one net.
struct ShortFinding {
    std::vector<std::string> nets;  // the pads' net names, in the order met; "" for no net
    bool by_net_ids = false;        // the island reaches no pad: `nets` are its NetIds' nets
    std::vector<ModelNetPad> pads;  // every pad of the island
    std::vector<RunPiece> pieces;   // every track, zone and dot piece of the island
};

// A run whose NetId names a pad of one net while its island holds pads,
// none of that net.
struct MismatchFinding {
    RunPiece piece;       // the first piece of the run in such an island
    ModelNetPad named;    // the pad its NetId names
    std::vector<std::string> island_nets;  // the nets of the island's pads
};

// A NetId held by track points that is neither 0 nor any pad's.
struct UnknownNetIdFinding {
    NetId id = 0;
    int points = 0;
    std::vector<int> runs;  // the runs holding it, each once
    RunPiece first;         // its first point
};

// A net whose pads lie in more than one island, or whose copper (by its
// NetIds) lies apart from its pads: the pads of each part, then the islands
// of its copper that reach no pad (a part of no pads).
struct OpenFinding {
    std::string net;
    std::vector<std::vector<ModelNetPad>> parts;
    std::vector<std::vector<int>> part_runs;  // the runs with copper in each part, each once
};

// A segment end, or a dot, whose copper touches nothing but its own piece;
// at a run's first or last point the run's own next (previous) segment does
// not count either.
struct DanglingFinding {
    RunPiece piece;
    int point = 0;  // the run's point that is the loose end
};

struct BoardCheck {
    std::vector<ShortFinding> shorts;
    std::vector<MismatchFinding> mismatches;
    std::vector<UnknownNetIdFinding> unknown_ids;
    std::vector<OpenFinding> opens;
    std::vector<DanglingFinding> dangling;
    // The ends of track runs (not zones, not dots), and those of them that
    // land on a pad or on other copper: the figure of the board's reading.
    int track_ends = 0, landed_ends = 0;
    int vias = 0;  // dots that stand on a hole of the drill file

    int errors() const {
        return static_cast<int>(shorts.size() + mismatches.size() + unknown_ids.size());
    }
};

// A share of landed track ends below this, in percent, says the pads and
// tracks of the board do not meet.
inline constexpr int kLowLandedPercent = 50;

// A bound on the work of the check, against copper arranged to defeat it:
// thrown when the items of a crowded cell, walked in a shuffled order, or
// the ends sought among them, take more than kMaxItemTests tests. Copper
// lying over copies of itself is compared once; a crowded cell is swept
// along X or Y when its items lie apart along one, walked in a shuffled
// order when they cross or overlap, and its ends are found from the items
// through rows or columns of ends, so that piled, crossing and crowded
// boards up to the format's limits take a few million tests (bench/crowded).
struct TooDenseBoard : std::runtime_error {
    using std::runtime_error::runtime_error;
};
inline constexpr long long kMaxItemTests = 200'000'000;

// How items are brought together: through a grid of cells (the check), or
// every item with every other (slow; what the grid must agree with).
enum class CheckMethod { grid, every_pair };

// Checks the board; `vias` are its one-point runs that stand on a via hole
// of its drill file (BoardHoles::vias; empty without one), which join every
// layer.
BoardCheck check_board(const BoardModel& board, const std::vector<Via>& vias,
                       CheckMethod method = CheckMethod::grid);

// The track-net mismatches alone, as check_board finds them, without the
// look for loose ends: for the warning of the runs KiCad gives another net.
// Throws TooDenseBoard as check_board does.
std::vector<MismatchFinding> track_net_mismatches(const BoardModel& board, const std::vector<Via>& vias);

// The findings of one board or of several, counted.
struct FindingCounts {
    std::size_t shorts = 0, mismatches = 0, unknown_ids = 0, opens = 0, dangling = 0;
    std::size_t boards = 0;  // boards checked

    FindingCounts& operator+=(const FindingCounts& c) {
        shorts += c.shorts;
        mismatches += c.mismatches;
        unknown_ids += c.unknown_ids;
        opens += c.opens;
        dangling += c.dangling;
        boards += c.boards;
        return *this;
    }
};
FindingCounts counts_of(const BoardCheck& check);

// The counts as a line for people: "1 short, 0 track-net mismatches, 0
// NetIds naming no pad; 3 open nets, 3 dangling ends".
std::string findings_text(const FindingCounts& counts);

// The point that gives a piece its width, layer, zone mark and NetId: the
// segment's far point, or the dot's point.
const ModelTrackPoint& piece_point(const BoardModel& board, const RunPiece& piece);

}  // namespace boardkit
