#include "boardkit/model/board_check.h"

#include "boardkit/model/board_copper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <tuple>
#include <unordered_map>

namespace boardkit {

namespace {

using namespace copper;

constexpr int kNoNet = 0;  // net index of a pad without a net

struct PadIndex {
    std::vector<ModelNetPad> pads;   // every pad, in file order
    std::vector<int> net;            // net index of each pad; kNoNet for none
    std::vector<std::string> names;  // net names by index; names[kNoNet] is ""
    std::vector<int> by_id;          // NetId -> pad + 1, 0 for none

    explicit PadIndex(const BoardModel& board) : names{""}, by_id(1u << 16, 0) {
        std::unordered_map<std::string, int> number;
        for (std::size_t m = 0; m < board.modules.size(); ++m)
            for (std::size_t p = 0; p < board.modules[m].pads.size(); ++p) {
                const ModelPad& pad = board.modules[m].pads[p];
                int n = kNoNet;
                if (!pad.net.empty()) {
                    auto [at, added] = number.try_emplace(pad.net, static_cast<int>(names.size()));
                    if (added) names.push_back(pad.net);
                    n = at->second;
                }
                if (pad.id != 0 && by_id[pad.id] == 0) by_id[pad.id] = static_cast<int>(pads.size()) + 1;
                pads.push_back({static_cast<int>(m), static_cast<int>(p)});
                net.push_back(n);
            }
    }
    // The pad a NetId names, or -1.
    int named(NetId id) const { return id == 0 ? -1 : by_id[id] - 1; }
};

// Groups `ids` (one per element) into lists by id, each list in element order.
std::vector<std::vector<int>> group_by(const std::vector<int>& ids, int groups) {
    std::vector<std::vector<int>> out(static_cast<std::size_t>(groups));
    for (std::size_t i = 0; i < ids.size(); ++i) out[ids[i]].push_back(static_cast<int>(i));
    return out;
}

}  // namespace

const ModelTrackPoint& piece_point(const BoardModel& board, const RunPiece& piece) {
    return board.runs[piece.run].points[piece.point];
}

namespace {

// The check, with the loose ends looked for or not.
BoardCheck check_copper(const BoardModel& board, const std::vector<Via>& vias, CheckMethod method, bool loose_ends) {
    BoardCheck check;
    const PadIndex index(board);

    std::vector<bool> is_via(board.runs.size(), false);
    for (const Via& v : vias)
        if (v.run >= 0 && static_cast<std::size_t>(v.run) < is_via.size()) is_via[static_cast<std::size_t>(v.run)] = true;

    // Items: the pads first, then the pieces of the runs.
    std::vector<Copper> items;
    std::vector<RunPiece> pieces;
    std::size_t piece_count = 0;  // a piece for each segment, or the run's one point
    for (const ModelRun& run : board.runs) piece_count += std::max<std::size_t>(run.points.size(), 2) - 1;
    items.reserve(index.pads.size() + piece_count);
    pieces.reserve(piece_count);
    for (const ModelNetPad& p : index.pads) items.push_back(pad_copper(board.modules[p.module].pads[p.pad]));
    const int first_piece = static_cast<int>(items.size());
    for (std::size_t r = 0; r < board.runs.size(); ++r) {
        const std::span<const ModelTrackPoint> pts = board.runs[r].points;
        if (pts.size() == 1) {
            const ModelTrackPoint& p = pts[0];
            const bool via = is_via[r];
            check.vias += via;
            items.push_back(stroke(kScale * p.x, kScale * p.y, kScale * p.x, kScale * p.y, p.width,
                                   via ? kEveryLayer : layer_bit(p.layer)));
            pieces.push_back({static_cast<int>(r), 0});
        }
        for (std::size_t i = 1; i < pts.size(); ++i) {
            const ModelTrackPoint &from = pts[i - 1], &to = pts[i];
            items.push_back(stroke(kScale * from.x, kScale * from.y, kScale * to.x, kScale * to.y, to.width,
                                   layer_bit(to.layer)));
            pieces.push_back({static_cast<int>(r), static_cast<int>(i)});
        }
    }

    // Join every two items whose copper touches, cell by cell; and in the
    // same cells, find which ends of the pieces touch other copper (a piece
    // is entered in every cell its ends reach).
    const Grid grid(items, method == CheckMethod::every_pair);
    Islands islands(items.size());
    std::vector<std::uint8_t> landed(pieces.size(), 0);  // bit 0: first end, bit 1: second end
    long long tests = 0;
    // The items of a cell met so far, listed by island (next[] links an
    // island's items), so that an item is compared only with the items of
    // the other islands: a cell whose copper is one island costs a pass.
    struct Group {
        int root, head, tail;
    };
    std::vector<Group> groups;
    std::vector<int> next;
    std::vector<Copper> local;
    for (std::size_t cell = 0; cell < grid.cells(); ++cell) {
        const int *b = grid.begin(cell), *e = grid.end(cell);
        const std::size_t n = static_cast<std::size_t>(e - b);
        tests += static_cast<long long>(n) * (static_cast<long long>(n) - 1);
        if (tests > kMaxItemTests) throw TooDenseBoard("the board's copper is too dense to check");
        local.clear(), groups.clear(), next.assign(n, -1);
        for (const int* i = b; i != e; ++i) local.push_back(items[*i]);
        for (std::size_t i = 0; i < n; ++i) {
            int island = islands.find(b[i]);
            for (Group& g : groups) {
                g.root = islands.find(g.root);
                if (g.root == island) continue;
                for (int k = g.head; k >= 0; k = next[k])
                    if (local[i].near(local[k]) && copper_touches(local[i], local[k])) {
                        islands.join(island, g.root);
                        island = islands.find(island);
                        break;
                    }
            }
            // The item and every group of its island, now one group.
            Group mine{island, static_cast<int>(i), static_cast<int>(i)};
            std::size_t kept = 0;
            for (std::size_t g = 0; g < groups.size(); ++g) {
                if (islands.find(groups[g].root) == island) {
                    next[groups[g].tail] = mine.head;
                    mine.head = groups[g].head;
                } else {
                    groups[kept++] = groups[g];
                }
            }
            groups.resize(kept);
            groups.push_back(mine);
        }
        for (std::size_t i = 0; loose_ends && i < n; ++i) {
            if (b[i] < first_piece) continue;
            std::uint8_t& landed_ends = landed[static_cast<std::size_t>(b[i] - first_piece)];
            for (int end = 0; end < 2; ++end) {
                if (landed_ends >> end & 1) continue;
                const Copper& c = local[i];
                const long long x = end ? c.bx : c.ax, y = end ? c.by : c.ay;
                if (!grid.meets(cell, x - c.r, x + c.r, y - c.r, y + c.r)) continue;
                const Copper spot = stroke(x, y, x, y, c.r, c.layers);
                // At a run's first or last point, the run's own next (or
                // previous) segment does not count: a zero-length or short
                // first segment, or one lying on the next, hides no loose end.
                // A run's pieces lie one after another among the items.
                const std::size_t piece = static_cast<std::size_t>(b[i] - first_piece);
                const RunPiece& own = pieces[piece];
                const bool run_goes_on = piece + 1 < pieces.size() && pieces[piece + 1].run == own.run;
                int passed = -1;  // the item of that segment
                if (end == 0 && own.point == 1) {
                    if (run_goes_on) passed = b[i] + 1;
                } else if (end == 1 && own.point > 1 && !run_goes_on) {
                    passed = b[i] - 1;
                }
                for (std::size_t j = 0; j < n; ++j)
                    if (j != i && b[j] != passed && spot.near(local[j]) && copper_touches(spot, local[j])) {
                        landed_ends |= static_cast<std::uint8_t>(1 << end);
                        break;
                    }
            }
        }
    }

    // Islands numbered densely in item order.
    std::vector<int> island_of(items.size());
    std::vector<int> number(items.size(), -1);
    int island_count = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int top = islands.find(static_cast<int>(i));
        if (number[top] < 0) number[top] = island_count++;
        island_of[i] = number[top];
    }

    // The distinct pad nets of each island, in the order met.
    std::vector<std::vector<int>> island_nets(static_cast<std::size_t>(island_count));
    {
        std::vector<std::tuple<int, int, int>> seen;  // island, net, first pad
        for (std::size_t p = 0; p < index.pads.size(); ++p) seen.emplace_back(island_of[p], index.net[p], static_cast<int>(p));
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end(),
                               [](const auto& x, const auto& y) { return std::get<0>(x) == std::get<0>(y) && std::get<1>(x) == std::get<1>(y); }),
                   seen.end());
        std::sort(seen.begin(), seen.end(), [](const auto& x, const auto& y) { return std::get<2>(x) < std::get<2>(y); });
        for (const auto& [island, net, pad] : seen)
            if (net != kNoNet) island_nets[island].push_back(net);
        // No net comes last, after the nets it is joined to.
        for (const auto& [island, net, pad] : seen)
            if (net == kNoNet) island_nets[island].push_back(net);
    }
    auto net_names = [&](const std::vector<int>& nets) {
        std::vector<std::string> out;
        for (int n : nets) out.push_back(index.names[n]);
        return out;
    };

    // The nets the NetIds of an island that reaches no pad name, in the
    // order met: KiCad's ratsnest takes such copper in as a part of each.
    const std::vector<std::vector<int>> members = group_by(island_of, island_count);
    std::vector<std::vector<int>> padless_nets(static_cast<std::size_t>(island_count));
    std::vector<std::vector<int>> padless_islands(index.names.size());  // by net
    for (int island = 0; island < island_count; ++island) {
        if (!island_nets[island].empty()) continue;
        std::vector<int>& nets = padless_nets[island];
        for (int item : members[island]) {
            const int named = index.named(piece_point(board, pieces[item - first_piece]).net);
            if (named < 0 || index.net[named] == kNoNet) continue;
            if (std::find(nets.begin(), nets.end(), index.net[named]) == nets.end()) nets.push_back(index.net[named]);
        }
        for (int n : nets) padless_islands[n].push_back(island);
    }

    // Shorts: islands holding pads of more than one net, and islands that
    // reach no pad whose pieces' NetIds name pads of more than one net.
    for (int island = 0; island < island_count; ++island) {
        const bool padless = island_nets[island].empty();
        const std::vector<int>& nets = padless ? padless_nets[island] : island_nets[island];
        if (nets.size() < 2) continue;
        ShortFinding s;
        s.nets = net_names(nets);
        s.by_net_ids = padless;
        for (int item : members[island]) {
            if (item < first_piece) s.pads.push_back(index.pads[item]);
            else s.pieces.push_back(pieces[item - first_piece]);
        }
        check.shorts.push_back(std::move(s));
    }

    // Track-net mismatches (one a run) and NetIds naming no pad.
    std::vector<int> unknown_slot(1u << 16, -1);
    std::size_t piece = 0;
    for (std::size_t r = 0; r < board.runs.size(); ++r) {
        bool reported = false;
        for (const ModelTrackPoint& p : board.runs[r].points) {
            if (p.net == 0 || index.named(p.net) >= 0) continue;
            int& slot = unknown_slot[p.net];
            if (slot < 0) {
                slot = static_cast<int>(check.unknown_ids.size());
                check.unknown_ids.push_back({p.net, 0, {}, {static_cast<int>(r), static_cast<int>(&p - board.runs[r].points.data())}});
            }
            UnknownNetIdFinding& u = check.unknown_ids[slot];
            ++u.points;
            if (u.runs.empty() || u.runs.back() != static_cast<int>(r)) u.runs.push_back(static_cast<int>(r));
        }
        for (; piece < pieces.size() && pieces[piece].run == static_cast<int>(r); ++piece) {
            if (reported) continue;
            const int named = index.named(piece_point(board, pieces[piece]).net);
            if (named < 0 || index.net[named] == kNoNet) continue;
            const std::vector<int>& nets = island_nets[island_of[first_piece + piece]];
            if (nets.empty() || std::find(nets.begin(), nets.end(), index.net[named]) != nets.end()) continue;
            check.mismatches.push_back({pieces[piece], index.pads[named], net_names(nets)});
            reported = true;
        }
    }

    // Opens: the islands of each net's pads, and the islands of copper
    // naming the net that reach no pad.
    auto runs_of = [&](const std::vector<int>& island) {
        std::vector<int> runs;
        for (int item : island)
            if (item >= first_piece && (runs.empty() || runs.back() != pieces[item - first_piece].run))
                runs.push_back(pieces[item - first_piece].run);
        return runs;
    };
    {
        std::vector<std::vector<int>> pads_of_net = group_by(index.net, static_cast<int>(index.names.size()));
        std::vector<int> part_of(static_cast<std::size_t>(island_count), -1);
        for (std::size_t n = 1; n < pads_of_net.size(); ++n) {
            OpenFinding open{index.names[n], {}, {}};
            for (int p : pads_of_net[n]) {
                int& part = part_of[island_of[p]];
                if (part < 0) {
                    part = static_cast<int>(open.parts.size());
                    open.parts.emplace_back();
                }
                open.parts[part].push_back(index.pads[p]);
            }
            for (int p : pads_of_net[n]) {
                const int island = island_of[p];
                if (open.parts.size() + padless_islands[n].size() > 1 && part_of[island] == static_cast<int>(open.part_runs.size()))
                    open.part_runs.push_back(runs_of(members[island]));
                part_of[island] = -1;
            }
            for (int island : padless_islands[n]) {
                open.parts.emplace_back();
                open.part_runs.push_back(runs_of(members[island]));
            }
            if (open.parts.size() > 1) check.opens.push_back(std::move(open));
        }
    }

    // Dangling ends, and the ends of track runs that land somewhere.
    for (std::size_t k = 0; loose_ends && k < pieces.size(); ++k) {
        const RunPiece& pc = pieces[k];
        const std::span<const ModelTrackPoint> pts = board.runs[pc.run].points;
        const bool track = !piece_point(board, pc).zone;
        const int ends[2] = {pc.point == 0 ? 0 : pc.point - 1, pc.point};
        for (int end = 0; end < (pc.point == 0 ? 1 : 2); ++end) {
            const bool touches = landed[k] >> end & 1;
            if (!touches) check.dangling.push_back({pc, ends[end]});
            const bool run_end = pc.point != 0 && (ends[end] == 0 || ends[end] == static_cast<int>(pts.size()) - 1);
            if (track && run_end) {
                ++check.track_ends;
                check.landed_ends += touches;
            }
        }
    }
    return check;
}

}  // namespace

BoardCheck check_board(const BoardModel& board, const std::vector<Via>& vias, CheckMethod method) {
    return check_copper(board, vias, method, true);
}

std::vector<MismatchFinding> track_net_mismatches(const BoardModel& board, const std::vector<Via>& vias) {
    return check_copper(board, vias, CheckMethod::grid, false).mismatches;
}

FindingCounts counts_of(const BoardCheck& check) {
    return {check.shorts.size(), check.mismatches.size(), check.unknown_ids.size(), check.opens.size(),
            check.dangling.size(), 1};
}

std::string findings_text(const FindingCounts& c) {
    const auto count = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    return count(c.shorts, "short", "shorts") + ", " +
           count(c.mismatches, "track-net mismatch", "track-net mismatches") + ", " +
           count(c.unknown_ids, "NetId naming no pad", "NetIds naming no pad") + "; " +
           count(c.opens, "open net", "open nets") + ", " + count(c.dangling, "dangling end", "dangling ends");
}

}  // namespace boardkit
