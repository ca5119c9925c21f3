#include "boardkit/model/board_check.h"

#include "boardkit/model/board_copper.h"

#include <algorithm>
#include <bit>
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
    // The first pad holding each NetId, in an open table twice the pads'
    // size: a board's few thousand pads, not a slot for every NetId up to
    // the highest. A slot of NetId 0 is free (no pad is looked up by it).
    struct IdPad {
        NetId id = 0;
        int pad = -1;
    };
    std::vector<IdPad> by_id;

    explicit PadIndex(const BoardModel& board) : names{""} {
        std::size_t count = 0;
        for (const ModelModule& m : board.modules) count += m.pads.size();
        std::size_t slots = 16;
        for (shift_ = 28; slots < 2 * count; --shift_) slots *= 2;
        by_id.resize(slots);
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
                if (pad.id != 0 && by_id[slot(pad.id)].id == 0) by_id[slot(pad.id)] = {pad.id, static_cast<int>(pads.size())};
                pads.push_back({static_cast<int>(m), static_cast<int>(p)});
                net.push_back(n);
            }
    }
    // The pad a NetId names, or -1.
    int named(NetId id) const { return id == 0 ? -1 : by_id[slot(id)].pad; }

private:
    // The slot holding `id`, or the free slot where it would go: the
    // high bits of a 32-bit product, which NetIds a few apart spread over.
    std::size_t slot(NetId id) const {
        const std::size_t mask = by_id.size() - 1;
        std::size_t at = static_cast<std::uint32_t>(id * 0x9E3779B1u) >> shift_;
        while (by_id[at].id != id && by_id[at].id != 0) at = (at + 1) & mask;
        return at;
    }
    int shift_ = 28;  // 32 less the bits of a slot's number
};

// Groups `ids` (one per element) into lists by id, each list in element order.
// Each list is sized first: the one island of a crowded board holds tens of
// thousands of items.
std::vector<std::vector<int>> group_by(const std::vector<int>& ids, int groups) {
    std::vector<std::vector<int>> out(static_cast<std::size_t>(groups));
    std::vector<int> sizes(static_cast<std::size_t>(groups), 0);
    for (int id : ids) ++sizes[static_cast<std::size_t>(id)];
    for (std::size_t g = 0; g < out.size(); ++g)
        if (sizes[g] > 64) out[g].reserve(static_cast<std::size_t>(sizes[g]));  // the small ones grow cheaply
    for (std::size_t i = 0; i < ids.size(); ++i) out[ids[i]].push_back(static_cast<int>(i));
    return out;
}

}  // namespace

const ModelTrackPoint& piece_point(const BoardModel& board, const RunPiece& piece) {
    return board.runs[piece.run].points[piece.point];
}

namespace {

// The copper of a board as items, the pads first, then the pieces of the
// runs: a piece for each segment, or for a run of one point its dot.
struct CheckItems {
    std::vector<Copper> items;  // emptied once the items are joined
    std::vector<RunPiece> pieces;
    int first_piece = 0;  // the item of pieces[0]
    int vias = 0;         // dots on a hole of the drill file
};

CheckItems copper_items(const BoardModel& board, const PadIndex& index, const std::vector<Via>& vias) {
    std::vector<std::uint8_t> is_via(board.runs.size(), 0);  // bytes: read once a dot
    for (const Via& v : vias)
        if (v.run >= 0 && static_cast<std::size_t>(v.run) < is_via.size()) is_via[static_cast<std::size_t>(v.run)] = 1;
    CheckItems c;
    std::size_t piece_count = 0;
    for (const ModelRun& run : board.runs) piece_count += std::max<std::size_t>(run.points.size(), 2) - 1;
    c.items.reserve(index.pads.size() + piece_count);
    c.pieces.reserve(piece_count);
    for (const ModelNetPad& p : index.pads) c.items.push_back(pad_copper(board.modules[p.module].pads[p.pad]));
    c.first_piece = static_cast<int>(c.items.size());
    for (std::size_t r = 0; r < board.runs.size(); ++r) {
        const std::span<const ModelTrackPoint> pts = board.runs[r].points;
        if (pts.size() == 1) {
            const ModelTrackPoint& p = pts[0];
            const bool via = is_via[r] != 0;
            c.vias += via;
            c.items.push_back(stroke(kScale * p.x, kScale * p.y, kScale * p.x, kScale * p.y, p.width,
                                     via ? kEveryLayer : layer_bit(p.layer)));
            c.pieces.push_back({static_cast<int>(r), 0});
        }
        for (std::size_t i = 1; i < pts.size(); ++i) {
            const ModelTrackPoint &from = pts[i - 1], &to = pts[i];
            c.items.push_back(stroke(kScale * from.x, kScale * from.y, kScale * to.x, kScale * to.y, to.width,
                                     layer_bit(to.layer)));
            c.pieces.push_back({static_cast<int>(r), static_cast<int>(i)});
        }
    }
    return c;
}

// A piece's end as a round spot of the piece's width, and what it may not
// land on: its own piece, and at a run's first or last point the run's own
// next (or previous) segment.
struct Spot {
    int item = 0, passed = -1, end = 0;
    int first = 0;  // the distinct copper the piece lies on
};

// Which items touch, found cell by cell of a grid over the distinct copper
// (copies join the copper they lie on at once): the islands they make, and
// which ends of the pieces touch other copper (a piece is entered in every
// cell its ends reach).
class Touches {
public:
    Touches(const CheckItems& c, CheckMethod method, bool loose_ends)
        : islands(0), landed(c.pieces.size(), 0), c_(c), every_pair_(method == CheckMethod::every_pair),
          copies_(c.items, !every_pair_), grid_(c.items, every_pair_, [this](std::size_t i) { return copies_.first(i); }) {
        list_copies();
        // Each item starts in the island of the copper it lies on: the
        // copies' table becomes the islands' (the lists hold what the walks
        // need of it), not a second table beside it.
        islands = Islands(std::move(copies_.copy_of));
        // Cells of many items first, the fullest first: copper that meets
        // there (a fan of tracks from one pad) is one island before the
        // cells farther out, where it lies apart, are walked. Only the
        // crowded cells are listed; the others follow in grid order,
        // without a list of them all.
        std::vector<std::size_t> crowded;
        for (std::size_t cell = 0; cell < grid_.cells(); ++cell)
            if (size(cell) > kFewItems) crowded.push_back(cell);
        std::sort(crowded.begin(), crowded.end(), [&](std::size_t a, std::size_t b) { return size(a) > size(b); });
        for (std::size_t cell : crowded) walk_cell(cell, loose_ends);
        for (std::size_t cell = 0; cell < grid_.cells(); ++cell)
            if (size(cell) > 0 && size(cell) <= kFewItems) walk_cell(cell, loose_ends);
    }

    Islands islands;
    std::vector<std::uint8_t> landed;  // by piece; bit 0: first end, bit 1: second end

private:
    // A cell's items are compared pair by pair up to this many tests for
    // each item; a cell that needs more is crowded, and its items are not
    // all compared with each other.
    static constexpr std::size_t kFewItems = 32;
    static constexpr long long kWalkTestsPerItem = 16;
    static constexpr long long kWalkTests = 4096;  // and this many more for any cell
    // A crowded cell whose items overlap along X or Y in no more than this
    // many pairs for each item is swept along that axis.
    static constexpr long long kSweptPairsPerItem = 16;

    // Each cell's copper is copied out while it is walked: the walks meet
    // each item many times, and read it best from one place. (Kept out of
    // the constructor's loops: taken into them, the walks run slower.)
    [[gnu::noinline]] void walk_cell(std::size_t cell, bool loose_ends) {
        const int* b = grid_.begin(cell);
        local_.clear(), local_.reserve(size(cell));  // the fullest cell comes first: one block of its size
        for (std::size_t i = 0; i < size(cell); ++i) local_.push_back(c_.items[static_cast<std::size_t>(b[i])]);
        join_cell(b, size(cell));
        if (loose_ends) land_ends(cell, b, size(cell));
    }

    std::size_t size(std::size_t cell) const { return static_cast<std::size_t>(grid_.end(cell) - grid_.begin(cell)); }

    // The items lying on each distinct copper that has copies, in item
    // order; the copper without copies (most of a board's) keeps a bit and
    // no list. A board with no copper lying over copies of itself keeps no
    // lists.
    void list_copies() {
        const std::vector<int>& copy_of = copies_.copy_of;
        copied_bits_.assign(copy_of.size() / 64 + 1, 0);
        for (std::size_t i = 0; i < copy_of.size(); ++i)
            if (!copies_.first(i)) copied_bits_[static_cast<std::size_t>(copy_of[i]) >> 6] |= std::uint64_t{1} << (copy_of[i] & 63);
        copied_before_.assign(copied_bits_.size() + 1, 0);
        for (std::size_t w = 0; w < copied_bits_.size(); ++w)
            copied_before_[w + 1] = copied_before_[w] + static_cast<std::uint32_t>(std::popcount(copied_bits_[w]));
        if (copied_before_.back() == 0) return;
        copy_start_.assign(copied_before_.back() + 1, 0);
        for (int first : copy_of)
            if (copied(static_cast<std::size_t>(first))) ++copy_start_[copied_rank(static_cast<std::size_t>(first)) + 1];
        std::partial_sum(copy_start_.begin(), copy_start_.end(), copy_start_.begin());
        copy_list_.resize(static_cast<std::size_t>(copy_start_.back()));
        std::vector<int> at(copy_start_.begin(), copy_start_.end() - 1);
        for (std::size_t i = 0; i < copy_of.size(); ++i) {
            const auto first = static_cast<std::size_t>(copy_of[i]);
            if (copied(first)) copy_list_[static_cast<std::size_t>(at[copied_rank(first)]++)] = static_cast<int>(i);
        }
    }
    // More than one item lies on the distinct copper `first`.
    bool copied(std::size_t first) const { return copied_bits_[first >> 6] >> (first & 63) & 1; }
    // Its place among the copied copper.
    std::size_t copied_rank(std::size_t first) const {
        const std::uint64_t below = (std::uint64_t{1} << (first & 63)) - 1;
        return copied_before_[first >> 6] + static_cast<std::size_t>(std::popcount(copied_bits_[first >> 6] & below));
    }
    // The stretch of copy_list_ of the items lying on the copied copper `first`.
    std::pair<int, int> copies_at(std::size_t first) const {
        const std::size_t k = copied_rank(first);
        return {copy_start_[k], copy_start_[k + 1]};
    }

    static bool touch(const BoxedCopper& p, const BoxedCopper& q) { return copper_touches(p, q); }

    // The items of a cell met so far, listed by island (next_ links an
    // island's items, the earliest first), so that an item is compared only
    // with the items of the other islands: a cell whose copper is one
    // island costs a pass. Each group keeps the box and layers of all its
    // copper, so that an item far from a group passes it by without a test.
    struct Group {
        int root = 0, head = 0, tail = 0;
        std::int32_t left = 0, right = 0, bottom = 0, top = 0;
        std::uint32_t layers = 0;
        bool joined = false;  // of the island of the item walked: to be merged with it
        Group() = default;
        Group(int island, int item, const BoxedCopper& c)
            : root(island), head(item), tail(item), left(c.left()), right(c.right()), bottom(c.bottom()), top(c.top()), layers(c.layers) {}
        bool near(const BoxedCopper& c) const {
            const std::int32_t c_left = c.left(), c_right = c.right(), c_bottom = c.bottom(), c_top = c.top();
            return ((layers & c.layers) != 0) & (left <= c_right) & (c_left <= right) & (bottom <= c_top) & (c_bottom <= top);
        }
        void widen(const Group& g) {
            layers |= g.layers;
            left = std::min(left, g.left), right = std::max(right, g.right);
            bottom = std::min(bottom, g.bottom), top = std::max(top, g.top);
        }
    };

    // A cell walked pair by pair, or when that takes too many tests, as a
    // crowded cell.
    void join_cell(const int* b, std::size_t n) {
        if (every_pair_ || n <= kFewItems) join_walk(b, local_.data(), n, std::numeric_limits<long long>::max());
        else if (!join_walk(b, local_.data(), n, kWalkTests, kWalkTestsPerItem)) join_crowded(b, n);
    }

    // Joins each of the n items `ids` (their copper `copper`) to the
    // islands of the items before it that it touches; false when that
    // passes `most` tests and `pace` more for each item begun, the walk
    // left half done. A walk that falls behind its pace gives up there, not
    // at the cell's end: in a cell of thousands of tracks that cross
    // without touching, every item meets the groups of all before it.
    bool join_walk(const int* ids, const BoxedCopper* copper, std::size_t n, long long most, long long pace = 0) {
        groups_.clear(), next_.assign(n, -1);
        for (std::size_t i = 0; i < n; ++i) {
            most += pace;
            int island = islands.find(ids[i]);
            const int first_island = island;
            for (Group& g : groups_) {
                if (!g.near(copper[i])) {
                    if (--most < 0) return false;  // a group passed by costs a test too
                    continue;
                }
                g.root = islands.find(g.root);
                if (g.root == island) {
                    g.joined = true;
                    continue;
                }
                // The item before (in the last group) first: where the
                // board lists its copper in order, the one beside it.
                const int before = &g == &groups_.back() ? static_cast<int>(i) - 1 : -1;
                const auto test = [&](int k) { return --most < 0 ? -1 : touch(copper[i], copper[k]) ? 1 : 0; };
                int met = before >= 0 ? test(before) : 0;
                for (int k = g.head; met == 0 && k >= 0; k = next_[static_cast<std::size_t>(k)])
                    if (k != before) met = test(k);
                if (met < 0) return false;
                if (met == 0) continue;
                islands.join(island, g.root);
                island = islands.find(island);
                g.joined = true;
            }
            merge_groups(island, first_island, static_cast<int>(i), copper[i]);
        }
        return true;
    }

    // The item and every group of its island, now one group: those it
    // joined or found its own, and the one of the island it began in,
    // near it or not. The groups' islands are each another's, and only
    // those the item joined have changed, so that the others' roots are
    // still their own.
    void merge_groups(int island, int first_island, int i, const BoxedCopper& c) {
        Group mine(island, i, c);
        std::size_t kept = 0;
        for (std::size_t g = 0; g < groups_.size(); ++g) {
            if (groups_[g].joined || groups_[g].root == first_island) {
                next_[static_cast<std::size_t>(groups_[g].tail)] = mine.head;
                mine.head = groups_[g].head;
                mine.widen(groups_[g]);
            } else {
                groups_[kept++] = groups_[g];
            }
        }
        groups_.resize(kept);
        groups_.push_back(mine);
    }

    // A crowded cell: swept along X or Y when its items lie apart along
    // one of them (tracks side by side), else walked in a shuffled order,
    // in which copper that crosses or overlaps soon makes one island of the
    // cell (a grid of crossings, tracks along one line).
    void join_crowded(const int* b, std::size_t n) {
        by_x_.assign(b, b + n), by_y_.assign(b, b + n);
        const long long most = kSweptPairsPerItem * static_cast<long long>(n);
        const long long along_x = overlaps(by_x_, &Copper::left, &Copper::right, most);
        // Too many items across the middle along Y: no sweep along Y, and
        // no sort along it (the walk takes the items in their order along X).
        const long long along_y = across_middle(b, n, &Copper::bottom, &Copper::top) > most
                                          ? most + 1
                                          : overlaps(by_y_, &Copper::bottom, &Copper::top, most);
        if (along_x <= most || along_y <= most) {
            const bool x = along_x <= along_y;
            sweep(x ? by_x_ : by_y_, x ? &Copper::left : &Copper::bottom, x ? &Copper::right : &Copper::top);
            return;
        }
        std::uint64_t state = n;  // the same order on every run
        for (std::size_t i = n; i > 1; --i) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            std::swap(by_x_[i - 1], by_x_[static_cast<std::size_t>((state >> 33) % i)]);
        }
        // The cell's copper is taken in the shuffled order for the walk, and
        // back in the cell's order for its ends: one copy of it, not two.
        for (std::size_t i = 0; i < n; ++i) local_[i] = c_.items[static_cast<std::size_t>(by_x_[i])];
        if (!join_walk(by_x_.data(), local_.data(), n, kMaxItemTests)) throw TooDenseBoard("the board's copper is too dense to check");
        for (std::size_t i = 0; i < n; ++i) local_[i] = c_.items[static_cast<std::size_t>(b[i])];
    }

    using Side = std::int32_t (Copper::*)() const;

    // The pairs of the n items `ids` that lie across the middle of their
    // span along an axis: they all overlap each other there, so that no
    // fewer pairs overlap along it (a cell's crossing tracks, each across
    // the whole of it).
    long long across_middle(const int* ids, std::size_t n, Side low, Side high) const {
        std::int32_t lo = std::numeric_limits<std::int32_t>::max(), hi = std::numeric_limits<std::int32_t>::min();
        for (std::size_t i = 0; i < n; ++i) {
            const Copper& c = c_.items[static_cast<std::size_t>(ids[i])];
            lo = std::min(lo, (c.*low)()), hi = std::max(hi, (c.*high)());
        }
        const long long middle = lo + (static_cast<long long>(hi) - lo) / 2;
        long long across = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const Copper& c = c_.items[static_cast<std::size_t>(ids[i])];
            const std::int32_t from = (c.*low)(), to = (c.*high)();
            across += (from <= middle) & (middle <= to);
        }
        return across * (across - 1) / 2;
    }

    // Sorts `ids` by their low side and counts the pairs whose sides
    // overlap, or past `most` a count above it. Sorted as single words, the
    // side (made unsigned) above the item, and the sorted sides searched
    // apart from the items.
    long long overlaps(std::vector<int>& ids, Side low, Side high, long long most) {
        const auto& items = c_.items;
        constexpr std::uint32_t kSign = 0x80000000u;
        words_.resize(ids.size()), lows_.resize(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i)
            words_[i] = std::uint64_t{static_cast<std::uint32_t>((items[static_cast<std::size_t>(ids[i])].*low)()) ^ kSign} << 32 |
                        static_cast<std::uint32_t>(ids[i]);
        sort_words(words_, 32);  // the cell's items come in order
        for (std::size_t i = 0; i < ids.size(); ++i) {
            ids[i] = static_cast<int>(words_[i] & 0xFFFFFFFFu);
            lows_[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(words_[i] >> 32) ^ kSign);
        }
        long long pairs = 0;
        for (std::size_t i = 0; i < ids.size() && pairs <= most; ++i) {
            const std::int32_t reach = (items[static_cast<std::size_t>(ids[i])].*high)();
            const auto from = lows_.begin() + static_cast<std::ptrdiff_t>(i);
            pairs += std::upper_bound(from, lows_.end(), reach) - from - 1;
        }
        return pairs;
    }

    // Each item against those after it whose low side lies within its own.
    void sweep(const std::vector<int>& ids, Side low, Side high) {
        const auto& items = c_.items;
        for (std::size_t i = 0; i < ids.size(); ++i)
            for (std::size_t j = i + 1; j < ids.size() && (items[static_cast<std::size_t>(ids[j])].*low)() <= (items[static_cast<std::size_t>(ids[i])].*high)(); ++j)
                if (islands.find(ids[i]) != islands.find(ids[j]) && touch(items[static_cast<std::size_t>(ids[i])], items[static_cast<std::size_t>(ids[j])]))
                    islands.join(ids[i], ids[j]);
    }

    // The item a piece's end at a run's first or last point passes over:
    // the run's own next (or previous) segment, which does not count there
    // (a zero-length or short first segment, or one lying on the next,
    // hides no loose end). A run's pieces lie one after another among the
    // items. -1 for none.
    int passed_item(int item, int end) const {
        const std::size_t piece = static_cast<std::size_t>(item - c_.first_piece);
        const RunPiece& own = c_.pieces[piece];
        const bool run_goes_on = piece + 1 < c_.pieces.size() && c_.pieces[piece + 1].run == own.run;
        if (end == 0 && own.point == 1) return run_goes_on ? item + 1 : -1;
        if (end == 1 && own.point > 1 && !run_goes_on) return item - 1;
        return -1;
    }

    // Copper at `first` (a distinct copper) that a spot may land on: an
    // item there other than the spot's own and the one it passes over.
    bool lands_on(const Spot& s, int first) const {
        const std::size_t f = static_cast<std::size_t>(first);
        if (!copied(f)) return first != s.item && first != s.passed;
        const auto [from, to] = copies_at(f);
        for (int k = from; k < to; ++k)
            if (copy_list_[static_cast<std::size_t>(k)] != s.item && copy_list_[static_cast<std::size_t>(k)] != s.passed) return true;
        return false;
    }

    void mark(const Spot& s) { landed[static_cast<std::size_t>(s.item - c_.first_piece)] |= static_cast<std::uint8_t>(1 << s.end); }

    // Marks the ends of the cell's pieces that touch other copper: on a
    // copy of their own, or on other copper of the cell, each end compared
    // with the cell's items up to a budget of tests; past it, the ends not
    // yet landed are found from the items.
    void land_ends(std::size_t cell, const int* b, std::size_t n) {
        spots_.clear();
        std::size_t pads = 0;  // they come first in the cell
        while (pads < n && b[pads] < c_.first_piece) ++pads;
        const Grid::Square square = grid_.square(cell);  // an end is looked for in each cell its spot reaches
        EndWalks walks{every_pair_ ? std::numeric_limits<long long>::max() : 2 * kWalkTestsPerItem * static_cast<long long>(n)};
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t f = static_cast<std::size_t>(b[i]);
            const bool copies = copied(f);
            const auto [from, to] = copies ? copies_at(f) : std::pair(0, 1);
            if (copies && to - from >= 3) {
                land_piled(f);
                continue;
            }
            for (int k = from; k < to; ++k) {
                const int item = copies ? copy_list_[static_cast<std::size_t>(k)] : b[i];
                if (item < c_.first_piece) continue;
                // A dot has one end, its first.
                const int ends = c_.pieces[static_cast<std::size_t>(item - c_.first_piece)].point == 0 ? 1 : 2;
                for (int end = 0; end < ends; ++end) {
                    if (landed[static_cast<std::size_t>(item - c_.first_piece)] >> end & 1) continue;
                    const Copper& c = c_.items[static_cast<std::size_t>(item)];
                    const long long x = end ? c.bx : c.ax, y = end ? c.by : c.ay;
                    if (!square.meets(x - c.r, x + c.r, y - c.r, y + c.r)) continue;
                    // Copper lying alone has no copy to land on; once the walks
                    // are done with, its end is left as it is.
                    if (!copies && !walks.worth()) {
                        leave(item, end, b[i], n);
                        continue;
                    }
                    const Spot s{item, passed_item(item, end), end, b[i]};
                    if (lands_on(s, b[i])) {
                        mark(s);
                        continue;
                    }
                    const BoxedCopper spot = stroke(x, y, x, y, c.r, c.layers);
                    const Walked w = walk_end(spot, s, b, n, pads, i, walks);
                    if (w == Walked::landed) {
                        mark(s);
                    } else if (w == Walked::unknown) {
                        leave(item, end, b[i], n);
                    }
                }
            }
        }
        if (!spots_.empty()) land_crowded(b, n);
    }

    // An end of a cell of n items left to the search from the items.
    void leave(int item, int end, int first, std::size_t n) {
        if (spots_.empty()) spots_.reserve(2 * n);  // room for every end the cell may leave
        spots_.push_back({item << 1 | end, first});
    }

    // Copper lying three times or more over one place (`first`): each end
    // lands on a copy that is neither its own piece nor the one it passes
    // over.
    void land_piled(std::size_t first) {
        const auto [from, to] = copies_at(first);
        for (int k = from; k < to; ++k) {
            const int item = copy_list_[static_cast<std::size_t>(k)];
            if (item < c_.first_piece) continue;
            const std::size_t piece = static_cast<std::size_t>(item - c_.first_piece);
            landed[piece] |= static_cast<std::uint8_t>(c_.pieces[piece].point == 0 ? 1 : 3);  // a dot has one end
        }
    }

    // The walks of a cell's ends: so many tests in all, one end's walk cut
    // off past kEndWalkTests, and no more walks once they are cut off more
    // often than they land (ends far from all other copper in a crowded
    // cell: the ends of crossing tracks at the board's edge). The ends left
    // are found from the items, which gives the same answer.
    static constexpr long long kEndWalkTests = 256;
    struct EndWalks {
        long long most;
        std::size_t cut = 0, landed = 0;
        bool worth() const { return most >= 0 && cut <= landed + kFewItems; }
    };
    enum class Walked { landed, loose, unknown };

    Walked walk_end(const BoxedCopper& spot, const Spot& s, const int* b, std::size_t n, std::size_t pads, std::size_t at,
                    EndWalks& walks) {
        if (!walks.worth()) return Walked::unknown;
        const long long budget = every_pair_ ? walks.most : std::min(walks.most, kEndWalkTests);
        long long left = budget;
        const bool found = walk(spot, s, b, n, pads, at, left);
        walks.most -= budget - left;
        if (found) return ++walks.landed, Walked::landed;
        if (left < 0) return ++walks.cut, Walked::unknown;
        return Walked::loose;
    }

    // The spot lands on one of the cell's items; false also when that
    // passes `most` tests. The cell's `pads` first (they come first in it),
    // then its other items outward from the spot's own (`at`): where the
    // board lists its copper in order, the next piece of a run or the
    // track laid beside it lies next to it in the cell.
    bool walk(const BoxedCopper& spot, const Spot& s, const int* b, std::size_t n, std::size_t pads, std::size_t at, long long& most) {
        const auto meets = [&](std::size_t j) { return --most >= 0 && lands(spot, s, b[j], local_[j]); };
        for (std::size_t p = 0; p < pads; ++p)
            if (p != at && meets(p)) return true;
        for (std::size_t d = 1; (d <= at && at - d >= pads) || at + d < n; ++d) {
            if (d <= at && at - d >= pads && meets(at - d)) return true;
            if (at + d < n && at + d >= pads && meets(at + d)) return true;
            if (most < 0) return false;
        }
        return false;
    }

    // The spot touches the distinct copper `first`, not its own, and lands on it.
    // Copper or BoxedCopper, both of one kind.
    template <class C>
    bool lands(const C& spot, const Spot& s, int first, const C& q) const {
        return first != s.first && copper_touches(spot, q) && lands_on(s, first);
    }

    // A loose end of a crowded cell, kept small: its item and which end,
    // and the distinct copper the item lies on; the rest follows from them.
    struct LooseEnd {
        int end_of = 0;  // item << 1 | end
        int first = 0;
        int item() const { return end_of >> 1; }
        int end() const { return end_of & 1; }
    };
    Spot spot(const LooseEnd& e) const { return {e.item(), passed_item(e.item(), e.end()), e.end(), e.first}; }
    std::pair<std::int32_t, std::int32_t> centre(const LooseEnd& e) const {
        const Copper& c = c_.items[static_cast<std::size_t>(e.item())];
        return e.end() ? std::pair(c.bx, c.by) : std::pair(c.ax, c.ay);
    }
    // Its copper: a dot of its piece's width on the piece's layers.
    Copper spot_copper(const LooseEnd& e) const {
        const Copper& c = c_.items[static_cast<std::size_t>(e.item())];
        const auto [x, y] = centre(e);
        return stroke(x, y, x, y, c.r, c.layers);
    }

    // Many spots among many items: each item meets the spots of the rows
    // (or the columns) of spots it crosses, within its width there, taking
    // rows when fewer of them than of columns lie across its box.
    void land_crowded(const int* b, std::size_t n) {
        const auto place = [&](std::size_t s) { return centre(spots_[s]); };
        Words spare;  // the rows' sort hands its spare room on to the columns'
        SpotIndex rows(spots_.size(), false, place, {}, &spare), columns(spots_.size(), true, place, std::move(spare));
        std::int32_t widest = 0;
        for (const LooseEnd& s : spots_) widest = std::max(widest, c_.items[static_cast<std::size_t>(s.item())].r);
        for (std::size_t j = 0; j < n; ++j) {
            const Copper& q = c_.items[static_cast<std::size_t>(b[j])];
            // The lines across the item's thinner side first: one or none
            // of them (a track across the rows) settles it.
            const bool tall = q.top() - q.bottom() > q.right() - q.left();
            SpotIndex &thin = tall ? columns : rows, &thick = tall ? rows : columns;
            const std::size_t across = thin.lines(q, widest);
            SpotIndex& index = across <= 1 || across <= thick.lines(q, widest) ? thin : thick;
            index.each(q, widest, false, [&](std::size_t s) {
                if (++tests_ > kMaxItemTests) throw TooDenseBoard("the board's copper is too dense to check");
                const Spot loose = spot(spots_[s]);
                if (!lands(spot_copper(spots_[s]), loose, b[j], q)) return;
                mark(loose);
                rows.drop(s), columns.drop(s);
            });
        }
    }

    const CheckItems& c_;
    const bool every_pair_;  // every item compared with every other: what the grid must agree with
    Copies copies_;
    const Grid grid_;
    long long tests_ = 0;
    std::vector<int> copy_start_, copy_list_;     // by copied copper, in order: the items lying there
    std::vector<std::uint64_t> copied_bits_;      // by distinct copper, a bit: more than one item lies there
    std::vector<std::uint32_t> copied_before_;    // by word of those bits: the copied copper before it
    std::vector<Group> groups_;
    std::vector<int> next_;
    std::vector<int> by_x_, by_y_;
    Words words_;  // a crowded cell's sides and items, sorted
    std::vector<std::int32_t> lows_;    // and its sides alone
    std::vector<LooseEnd> spots_;
    std::vector<BoxedCopper> local_;  // the copper of the cell walked, its boxes beside it
};

// The islands of the check and what each holds.
struct IslandTable {
    std::vector<int> island_of;  // by item: islands numbered densely in item order
    int count = 0;
    std::vector<std::vector<int>> members;      // by island: its items
    std::vector<std::vector<int>> nets;         // by island: its distinct pad nets in the order met, no net last
    std::vector<std::vector<int>> padless_nets;      // by island reaching no pad: the nets its NetIds name
    std::vector<std::vector<int>> padless_islands;   // by net: the islands reaching no pad whose NetIds name it
};

void number_islands(Islands& islands, IslandTable& t) {
    const std::size_t n = t.island_of.size();
    std::vector<int> number(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        const int top = islands.find(static_cast<int>(i));
        if (number[top] < 0) number[top] = t.count++;
        t.island_of[i] = number[top];
    }
}

void find_pad_nets(const PadIndex& index, IslandTable& t) {
    t.nets.assign(static_cast<std::size_t>(t.count), {});
    std::vector<std::uint8_t> no_net(static_cast<std::size_t>(t.count), 0);  // by island: holds a pad of no net
    // The (island, net) pairs met so far, in an open table twice the pads' size.
    constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
    std::size_t slots = 16;
    while (slots < 2 * index.pads.size()) slots *= 2;
    std::vector<std::uint64_t> met(slots, kEmpty);
    for (std::size_t p = 0; p < index.pads.size(); ++p) {
        const int island = t.island_of[p], net = index.net[p];
        if (net == kNoNet) {
            no_net[static_cast<std::size_t>(island)] = 1;
            continue;
        }
        const std::uint64_t key = std::uint64_t{static_cast<std::uint32_t>(island)} << 32 | static_cast<std::uint32_t>(net);
        std::size_t at = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots - 1);
        while (met[at] != kEmpty && met[at] != key) at = (at + 1) & (slots - 1);
        if (met[at] == key) continue;
        met[at] = key;
        t.nets[static_cast<std::size_t>(island)].push_back(net);
    }
    // No net comes last, after the nets it is joined to.
    for (std::size_t island = 0; island < no_net.size(); ++island)
        if (no_net[island]) t.nets[island].push_back(kNoNet);
}

// The nets the NetIds of an island that reaches no pad name, in the order
// met: KiCad's ratsnest takes such copper in as a part of each.
void find_padless_nets(const BoardModel& board, const PadIndex& index, const CheckItems& c, IslandTable& t) {
    t.padless_nets.assign(static_cast<std::size_t>(t.count), {});
    t.padless_islands.assign(index.names.size(), {});
    for (int island = 0; island < t.count; ++island) {
        if (!t.nets[island].empty()) continue;
        std::vector<int>& nets = t.padless_nets[island];
        for (int item : t.members[island]) {
            const int named = index.named(piece_point(board, c.pieces[item - c.first_piece]).net);
            if (named < 0 || index.net[named] == kNoNet) continue;
            if (std::find(nets.begin(), nets.end(), index.net[named]) == nets.end()) nets.push_back(index.net[named]);
        }
        for (int n : nets) t.padless_islands[n].push_back(island);
    }
}

IslandTable island_table(const BoardModel& board, const PadIndex& index, const CheckItems& c, Islands& islands) {
    IslandTable t;
    t.island_of.resize(static_cast<std::size_t>(c.first_piece) + c.pieces.size());
    number_islands(islands, t);
    find_pad_nets(index, t);
    t.members = group_by(t.island_of, t.count);
    find_padless_nets(board, index, c, t);
    return t;
}

// What the board check finds in its islands.
class Findings {
public:
    Findings(const BoardModel& board, const PadIndex& index, const CheckItems& c, const IslandTable& t, BoardCheck& check)
        : board_(board), index_(index), c_(c), t_(t), check_(check) {}

    // Islands holding pads of more than one net, and islands that reach
    // no pad whose pieces' NetIds name pads of more than one net.
    void shorts() {
        for (int island = 0; island < t_.count; ++island) {
            const bool padless = t_.nets[island].empty();
            const std::vector<int>& nets = padless ? t_.padless_nets[island] : t_.nets[island];
            if (nets.size() < 2) continue;
            ShortFinding s;
            s.nets = net_names(nets);
            s.by_net_ids = padless;
            const std::vector<int>& members = t_.members[island];  // the pads first, in item order
            const auto pads = std::lower_bound(members.begin(), members.end(), c_.first_piece) - members.begin();
            s.pads.reserve(static_cast<std::size_t>(pads)), s.pieces.reserve(members.size() - static_cast<std::size_t>(pads));
            for (int item : members) {
                if (item < c_.first_piece) s.pads.push_back(index_.pads[item]);
                else s.pieces.push_back(c_.pieces[item - c_.first_piece]);
            }
            check_.shorts.push_back(std::move(s));
        }
    }

    // NetIds naming no pad, and track-net mismatches (one a run).
    void track_nets() {
        std::unordered_map<NetId, int> unknown_slot;  // few: a NetId naming no pad is a finding
        std::size_t piece = 0;
        NetId naming = 0;  // the last NetId found to name a pad: a run's points mostly carry one
        for (std::size_t r = 0; r < board_.runs.size(); ++r) {
            for (const ModelTrackPoint& p : board_.runs[r].points) {
                if (p.net == 0 || p.net == naming) continue;
                if (index_.named(p.net) >= 0) {
                    naming = p.net;
                    continue;
                }
                const auto [slot, added] = unknown_slot.try_emplace(p.net, static_cast<int>(check_.unknown_ids.size()));
                if (added)
                    check_.unknown_ids.push_back({p.net, 0, {}, {static_cast<int>(r), static_cast<int>(&p - board_.runs[r].points.data())}});
                UnknownNetIdFinding& u = check_.unknown_ids[static_cast<std::size_t>(slot->second)];
                ++u.points;
                if (u.runs.empty() || u.runs.back() != static_cast<int>(r)) u.runs.push_back(static_cast<int>(r));
            }
            bool reported = false;
            for (; piece < c_.pieces.size() && c_.pieces[piece].run == static_cast<int>(r); ++piece)
                if (!reported) reported = mismatch(piece);
        }
    }

    // The islands of each net's pads, and the islands of copper naming the
    // net that reach no pad.
    void opens() {
        std::vector<std::vector<int>> pads_of_net = group_by(index_.net, static_cast<int>(index_.names.size()));
        std::vector<int> part_of(static_cast<std::size_t>(t_.count), -1);
        for (std::size_t n = 1; n < pads_of_net.size(); ++n) {
            OpenFinding open{index_.names[n], {}, {}};
            for (int p : pads_of_net[n]) {
                int& part = part_of[t_.island_of[p]];
                if (part < 0) {
                    part = static_cast<int>(open.parts.size());
                    open.parts.emplace_back();
                }
                open.parts[part].push_back(index_.pads[p]);
            }
            for (int p : pads_of_net[n]) {
                const int island = t_.island_of[p];
                if (open.parts.size() + t_.padless_islands[n].size() > 1 && part_of[island] == static_cast<int>(open.part_runs.size()))
                    open.part_runs.push_back(runs_of(t_.members[island]));
                part_of[island] = -1;
            }
            for (int island : t_.padless_islands[n]) {
                open.parts.emplace_back();
                open.part_runs.push_back(runs_of(t_.members[island]));
            }
            if (open.parts.size() > 1) check_.opens.push_back(std::move(open));
        }
    }

    // Dangling ends, and the ends of track runs that land somewhere.
    void ends(const std::vector<std::uint8_t>& landed) {
        for (std::size_t k = 0; k < c_.pieces.size(); ++k) {
            const RunPiece& pc = c_.pieces[k];
            const std::span<const ModelTrackPoint> pts = board_.runs[pc.run].points;
            const bool track = !piece_point(board_, pc).zone;
            const int ends[2] = {pc.point == 0 ? 0 : pc.point - 1, pc.point};
            for (int end = 0; end < (pc.point == 0 ? 1 : 2); ++end) {
                const bool touches = landed[k] >> end & 1;
                if (!touches) check_.dangling.push_back({pc, ends[end]});
                const bool run_end = pc.point != 0 && (ends[end] == 0 || ends[end] == static_cast<int>(pts.size()) - 1);
                if (track && run_end) {
                    ++check_.track_ends;
                    check_.landed_ends += touches;
                }
            }
        }
    }

private:
    std::vector<std::string> net_names(const std::vector<int>& nets) const {
        std::vector<std::string> out;
        for (int n : nets) out.push_back(index_.names[n]);
        return out;
    }

    // Reports the piece when its NetId names a pad of a net its island's
    // pads lack.
    // The answer follows from the piece's NetId and island alone, and the
    // last pair found fitting is kept: a run's pieces, and the runs of one
    // net laid side by side, mostly share both.
    bool mismatch(std::size_t piece) {
        const NetId id = piece_point(board_, c_.pieces[piece]).net;
        const int island = t_.island_of[c_.first_piece + piece];
        if (id == fitting_id_ && island == fitting_island_) return false;
        const int named = index_.named(id);
        const std::vector<int>& nets = t_.nets[island];
        if (named < 0 || index_.net[named] == kNoNet || nets.empty() ||
            std::find(nets.begin(), nets.end(), index_.net[named]) != nets.end()) {
            fitting_id_ = id, fitting_island_ = island;
            return false;
        }
        check_.mismatches.push_back({c_.pieces[piece], index_.pads[named], net_names(nets)});
        return true;
    }

    std::vector<int> runs_of(const std::vector<int>& island) const {
        std::vector<int> runs;
        for (int item : island)
            if (item >= c_.first_piece && (runs.empty() || runs.back() != c_.pieces[item - c_.first_piece].run))
                runs.push_back(c_.pieces[item - c_.first_piece].run);
        return runs;
    }

    const BoardModel& board_;
    const PadIndex& index_;
    const CheckItems& c_;
    const IslandTable& t_;
    BoardCheck& check_;
    NetId fitting_id_ = 0;     // with fitting_island_: a piece's NetId and island found to fit
    int fitting_island_ = -1;  // (none yet)
};

}  // namespace

namespace {

// What the walk of the cells leaves: the islands, and the ends that land.
// The grid, the copies' lists and the cells' copper are let go of before
// the islands are tabled, so that the two are never held at once.
struct Touched {
    Islands islands;
    std::vector<std::uint8_t> landed;
};

Touched touch_items(const CheckItems& items, CheckMethod method, bool loose_ends) {
    Touches touches(items, method, loose_ends);
    return {std::move(touches.islands), std::move(touches.landed)};
}

// The check, with the loose ends looked for or not.
BoardCheck check_copper(const BoardModel& board, const std::vector<Via>& vias, CheckMethod method, bool loose_ends) {
    BoardCheck check;
    const PadIndex index(board);
    CheckItems items = copper_items(board, index, vias);
    check.vias = items.vias;
    Touched touched = touch_items(items, method, loose_ends);
    // The items' copper is done with once they are joined: the islands and
    // the findings need only which pad or piece each item is. Let go of it
    // before the islands are tabled, so that the two are never held at once.
    std::vector<Copper>().swap(items.items);
    const IslandTable table = island_table(board, index, items, touched.islands);
    Findings findings(board, index, items, table, check);
    findings.shorts();
    findings.track_nets();
    findings.opens();
    if (loose_ends) findings.ends(touched.landed);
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
