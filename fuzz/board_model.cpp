// libFuzzer target for the board model and its copper check: the fuzz data
// is a board file. The model must refuse it with a message or hold
// together: every edge and run views its stretch of the point arrays, the
// stretches follow one another and cover them, and every net, pad and piece
// index lies in range. A model then goes through the copper check, whose
// findings name only pads, runs and points there are, and its report in
// both styles. What the writers make of a board is fuzz_board_outputs'
// work, so that this target stays fast.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "boardkit/model/board_check.h"
#include "boardkit/model/board_model.h"
#include "boardkit/export/check_report.h"
#include "fuzz/board_input.h"

using namespace boardkit;

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "board model: %s\n", what);
    __builtin_trap();
}

// The stretches `parts` of `all` follow one another from its first element
// to its last.
template <typename Part, typename Point>
void check_stretches(const std::vector<Part>& parts, const std::vector<Point>& all, const char* what) {
    const Point* next = all.data();
    for (const Part& part : parts) {
        check(!part.points.empty(), what);
        check(part.points.data() == next, what);
        next += part.points.size();
        check(next <= all.data() + all.size(), what);
    }
    check(next == all.data() + all.size(), what);
}

bool is_net(const BoardModel& board, int net) { return net >= -1 && net < static_cast<int>(board.nets.size()); }

bool is_pad(const BoardModel& board, const ModelNetPad& p) {
    return p.module >= 0 && p.module < static_cast<int>(board.modules.size()) && p.pad >= 0 &&
           p.pad < static_cast<int>(board.modules[static_cast<std::size_t>(p.module)].pads.size());
}

bool is_point(const BoardModel& board, const RunPiece& at) {
    if (at.run < 0 || at.run >= static_cast<int>(board.runs.size())) return false;
    const std::size_t points = board.runs[static_cast<std::size_t>(at.run)].points.size();
    return at.point >= 0 && static_cast<std::size_t>(at.point) < points;
}

// A segment ends at a point after the first; point 0 is the dot of a run
// of one point.
bool is_piece(const BoardModel& board, const RunPiece& piece) {
    return is_point(board, piece) &&
           (piece.point > 0 || board.runs[static_cast<std::size_t>(piece.run)].points.size() == 1);
}

void check_model(const BoardModel& board, const std::vector<std::string>& warnings) {
    // The header's layer count is a byte; more than there are copper layers
    // is kept, with a warning.
    check(board.layers >= 1 && board.layers <= 256, "a layer count outside a byte");
    check(board.layers <= kCopperLayers || !warnings.empty(), "more than 16 layers without a warning");
    check_stretches(board.edges, board.edge_points, "an edge outside the edge points");
    check_stretches(board.runs, board.track_points, "a run outside the track points");

    std::unordered_set<NetId> pad_ids;
    for (std::size_t m = 0; m < board.modules.size(); ++m)
        for (const ModelPad& pad : board.modules[m].pads) pad_ids.insert(pad.id);
    std::vector<int> points_of_net(board.nets.size(), 0);
    int unknown = 0;
    for (const ModelTrackPoint& p : board.track_points) {
        check(p.layer >= 1 && p.layer <= kCopperLayers, "a track point on a layer outside 1 to 16");
        check(is_net(board, p.net_index), "a track point's net out of range");
        check(p.net_index < 0 || p.net != 0, "a track point of NetId 0 on a net");
        if (p.net_index >= 0) ++points_of_net[static_cast<std::size_t>(p.net_index)];
        if (p.net != 0 && !pad_ids.contains(p.net)) ++unknown;
    }
    check(unknown == board.unknown_net_ids, "the count of NetIds naming no pad is wrong");
    for (const ModelRun& run : board.runs)
        check(run.net == run.points.front().net_index, "a run's net is not its first point's");

    for (std::size_t n = 0; n < board.nets.size(); ++n) {
        const ModelNet& net = board.nets[n];
        check(!net.name.empty(), "a net without a name");
        check(!net.pads.empty(), "a net without pads");
        check(net.track_points == points_of_net[n], "a net's count of track points is wrong");
        for (const ModelNetPad& p : net.pads) {
            check(is_pad(board, p), "a net's pad out of range");
            const ModelPad& pad = board.modules[static_cast<std::size_t>(p.module)].pads[static_cast<std::size_t>(p.pad)];
            check(pad.net == net.name, "a net's pad is of another net");
        }
    }
}

void check_findings(const BoardModel& board, const BoardCheck& c) {
    for (const ShortFinding& s : c.shorts) {
        check(s.nets.size() >= 2, "a short of fewer than two nets");
        for (const ModelNetPad& p : s.pads) check(is_pad(board, p), "a short's pad out of range");
        for (const RunPiece& piece : s.pieces) check(is_piece(board, piece), "a short's piece out of range");
    }
    for (const MismatchFinding& m : c.mismatches) {
        check(is_piece(board, m.piece), "a mismatch's piece out of range");
        check(is_pad(board, m.named), "a mismatch's pad out of range");
    }
    for (const UnknownNetIdFinding& u : c.unknown_ids) {
        check(u.id != 0 && u.points > 0, "an unknown NetId of no points");
        check(is_point(board, u.first), "an unknown NetId's first point out of range");
        for (int run : u.runs) check(run >= 0 && run < static_cast<int>(board.runs.size()), "an unknown NetId's run out of range");
    }
    for (const OpenFinding& o : c.opens) {
        check(o.parts.size() >= 2, "an open net of one part");
        for (const auto& part : o.parts)
            for (const ModelNetPad& p : part) check(is_pad(board, p), "an open net's pad out of range");
    }
    for (const DanglingFinding& d : c.dangling) {
        check(is_piece(board, d.piece), "a loose end's piece out of range");
        check(is_point(board, {d.piece.run, d.point}), "a loose end's point out of range");
    }
    check(c.landed_ends >= 0 && c.landed_ends <= c.track_ends, "more landed track ends than ends");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> warnings;
    Expected<BoardModel> read = read_fuzz_board(data, size, warnings);
    if (!read) return 0;
    const BoardModel board = std::move(*read);
    check_model(board, warnings);

    const BoardHoles holes = one_point_vias(board);
    try {
        const BoardCheck check = check_board(board, holes.vias);
        check_findings(board, check);
        // Its report in both styles names only pads, runs and points there are.
        const CheckReport report(board, check);
        (void)report.text("board", size % 2 == 0);
        (void)report.json("board", size % 2 == 0, warnings);
    } catch (const TooDenseBoard&) {
        // Refused with its message: copper packed beyond the check's bound.
    }
    return 0;
}
