// The board's items in a grid of square cells, so that what stands near a
// place is found without comparing every item with every other: for the
// names' placement (what a name would stand on) and for the gaps between
// copper, holes and the outline. Items are boxes (pads, names) or strokes
// of round ends (track segments, dots), in mils.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "boardkit/model/block_list.h"
#include "boardkit/model/board_model.h"

namespace boardkit {

struct GridBox {
    long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

inline bool overlap(const GridBox& a, const GridBox& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// An item's box as the grid holds it: in 32 bits (a board's coordinates
// and a text's cells lie well within them), so that the board's copper
// takes half the room it would in GridBox's.
struct ItemBox {
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ItemBox() = default;
    ItemBox(long left, long bottom, long right, long top) : x0(held(left)), y0(held(bottom)), x1(held(right)), y1(held(top)) {}
    ItemBox(const GridBox& b) : ItemBox(b.x0, b.y0, b.x1, b.y1) {}  // NOLINT: a box is an item's box
    operator GridBox() const { return {x0, y0, x1, y1}; }          // NOLINT
    static std::int32_t held(long v) {
        return static_cast<std::int32_t>(std::clamp<long>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    }
};

// An item in 28 bytes: a box's sides, or a stroke's ends and half width
// (board coordinates and track widths, in 32 bits). A stroke's box is its
// ends widened by its radius, worked out when asked for rather than held
// beside them: the board's copper takes some 16 bytes an item less. A box
// has no radius (kBox).
struct GridItem {
    std::int32_t ax = 0, ay = 0, bx = 0, by = 0, radius = kBox;  // a box's x0, y0, x1, y1
    int owner = -1, net = -1;  // what the item belongs to, for those who ask (-1: nothing)
    static constexpr std::int32_t kBox = -1;

    GridItem() = default;
    GridItem(const ItemBox& b) : ax(b.x0), ay(b.y0), bx(b.x1), by(b.y1) {}  // NOLINT: a box is an item
    GridItem(const GridBox& b) : GridItem(ItemBox(b)) {}                    // NOLINT
    // The stroke from (ax, ay) to (bx, by) of half width r (0 or more).
    static GridItem segment(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by, std::int32_t r, int owner, int net) {
        GridItem s;
        s.ax = ax, s.ay = ay, s.bx = bx, s.by = by, s.radius = r, s.owner = owner, s.net = net;
        return s;
    }
    bool stroke() const { return radius != kBox; }
    // The box of the whole item; a stroke's held within 32 bits (its
    // radius is 0 or more: its low sides only go down, its high ones up).
    ItemBox bound() const {
        ItemBox b;
        if (!stroke()) {
            b.x0 = ax, b.y0 = ay, b.x1 = bx, b.y1 = by;
            return b;
        }
        constexpr long kLow = std::numeric_limits<std::int32_t>::min(), kHigh = std::numeric_limits<std::int32_t>::max();
        b.x0 = static_cast<std::int32_t>(std::max(long{std::min(ax, bx)} - radius, kLow));
        b.y0 = static_cast<std::int32_t>(std::max(long{std::min(ay, by)} - radius, kLow));
        b.x1 = static_cast<std::int32_t>(std::min(long{std::max(ax, bx)} + radius, kHigh));
        b.y1 = static_cast<std::int32_t>(std::min(long{std::max(ay, by)} + radius, kHigh));
        return b;
    }
};
static_assert(sizeof(GridItem) == 28);

// Whether the item covers some of the box's inside.
bool hits(const GridItem& item, const GridBox& box);
// The distance from the item's edge to a point, and to a segment (0 where
// they meet); a box item's corners count as square.
double distance_to_point(const GridItem& item, double x, double y);
double distance_to_segment(const GridItem& item, double ax, double ay, double bx, double by);

// Cells sized so that there are about as many as items; places off the
// grid fall in its edge cells.
class ItemGrid {
public:
    // The grid over `area` of `items`, which stay; more may be added. Its
    // cells are sized for `sized_for` items (at least the items given): a
    // grid that holds only some of a board's copper divides the board as
    // the grid of all of it would.
    // With `piled` (many items copies of the one before them) each run of
    // copies of one place is walked once, its cells entered for all.
    ItemGrid(const GridBox& area, std::vector<GridItem> items, std::size_t sized_for = 0, bool piled = false);

    void add(const GridItem& item);
    // Room for `more` items to be added without the grid's lists growing.
    void reserve(std::size_t more);
    const GridItem& item(int id) const { return items_[static_cast<std::size_t>(id)]; }

    // Calls f(item) once for each item whose cells meet the box, until f
    // answers true: the large ones, those the grid was made with and then
    // those added since.
    template <class F>
    void each_near(const GridBox& box, F&& f) {
        visit_near(box, kAnyNet, true, f);
    }
    static constexpr int kAnyNet = -1;  // each_first_near's net that passes over no cell
    // The same for the items the grid was made with alone (not those added
    // since), passing over the cells that hold items of net `net` (0 or
    // more) alone: for the copper's gaps to another net, which then look
    // into few of a board's cells.
    template <class F>
    void each_first_near(const GridBox& box, int net, F&& f) {
        visit_near(box, net, false, f);
    }

    // How many items the grid was made with: they are items 0 up.
    std::size_t first_count() const { return first_items_; }

    // How many items the box meets, up to kMostCounted: past that a place
    // is as bad as can be, and a pile of copper at one spot costs no more
    // than that to look at. A box over more than kMostCells cells (a name
    // of a hostile size) counts as the worst without a look.
    static constexpr int kMostCounted = 64;
    static constexpr long kMostCells = 4096;
    int count(const GridBox& box);

private:
    template <class F>
    void visit_near(const GridBox& box, int net, bool with_added, F& f) {
        next_query();
        auto visit = [&](int id) {
            if (seen_[static_cast<std::size_t>(id)] == query_) return false;
            seen_[static_cast<std::size_t>(id)] = query_;
            return static_cast<bool>(f(items_[static_cast<std::size_t>(id)]));
        };
        for (int id : large_)
            if ((with_added || static_cast<std::size_t>(id) < first_items_) && visit(id)) return;
        bool stopped = false;
        each_cell(box, [&](std::size_t cell) {
            if (cell_net(cell) == net) return false;
            if (!short_ids_.empty()) {
                for (std::size_t k = start_[cell]; k < start_[cell + 1]; ++k)
                    if (visit(short_ids_[k])) return stopped = true;
            } else {
                for (std::size_t k = start_[cell]; k < start_[cell + 1]; ++k)
                    if (visit(ids_[k])) return stopped = true;
            }
            return false;
        });
        if (stopped || !with_added || added_head_.empty()) return;
        each_added_cell(box, [&](std::size_t cell) {
            for (int k = added_head_[cell]; k >= 0; k = added_[static_cast<std::size_t>(k)].next)
                if (visit(added_[static_cast<std::size_t>(k)].id)) return true;
            return false;
        });
    }
    template <class F>
    void each_cell(const GridBox& b, F&& f) const {
        const long cx0 = column(b.x0), cx1 = column(b.x1), cy0 = row(b.y0), cy1 = row(b.y1);
        for (long cy = cy0; cy <= cy1; ++cy)
            for (long cx = cx0; cx <= cx1; ++cx)
                if (f(static_cast<std::size_t>(cy * across_ + cx))) return;
    }
    // The same over the coarser cells of the items added since.
    template <class F>
    void each_added_cell(const GridBox& b, F&& f) const {
        const long across = added_column(area_.x1) + 1;
        const long cx0 = added_column(b.x0), cx1 = added_column(b.x1), cy0 = added_row(b.y0), cy1 = added_row(b.y1);
        for (long cy = cy0; cy <= cy1; ++cy)
            for (long cx = cx0; cx <= cx1; ++cx)
                if (f(static_cast<std::size_t>(cy * across + cx))) return;
    }
    long added_column(long x) const { return column(x) / kAddedCoarser; }
    long added_row(long y) const { return row(y) / kAddedCoarser; }
    // How many items from `id` on are copies of one place and shape (at
    // least the one): they take the same cells.
    std::size_t copies_from(std::size_t id) const;
    // The entries counted, and then filled, a run of copies at a time.
    std::size_t count_runs(const std::vector<bool>& large, std::size_t most);
    void fill_runs(const std::vector<bool>& large);
    // Calls f(cell) for each cell the item may reach into, each once.
    template <class F>
    void item_cells(const GridItem& o, F&& f) const;
    // Whether the item, its box `b` over `box_cells` cells, is entered
    // strip by strip along its length rather than in its box's cells.
    bool walked(const GridItem& o, const ItemBox& b, long box_cells) const;
    // The fewest entries the items other than the `large` ones take in
    // the present cells, counted until past `most`; of every item (sampled
    // 0), or else of about `sampled` of them spread over the list, each counted
    // for those up to the next (a guess, not a bound).
    std::size_t fewest_entries(const std::vector<bool>& large, std::size_t most, std::size_t sampled) const;
    static constexpr std::size_t kSampled = 1024;
    long column(long x) const;
    long row(long y) const;
    long cells_over(const GridBox& b) const;
    // The box is sure to lie over no more than kMostCells cells, told without dividing.
    bool few_cells(const GridBox& b) const;

    static constexpr int kMixedNets = -2;  // a cell's net when its items are of several, or none, or empty
    static constexpr int kUnset = kMixedNets - 1;  // a cell's net while it is filled, before its first item

    static constexpr std::size_t kEntriesPerItem = 8;  // cells an item takes on the average, at most

    GridBox area_;
    bool piled_ = false;  // many items are copies of the one before them
    // The cells by which a box's size is told (kMostCells), sized from the
    // items: the same however the items lie.
    long measure_ = 1, measure_across_ = 1, measure_down_ = 1;
    // The cells the items are entered in: those above, or coarser where
    // the items would take more than kEntriesPerItem cells each.
    long cell_ = 1, across_ = 1, down_ = 1;
    // The first items, cell by cell: cell c's in ids_[start_[c] .. start_[c + 1]),
    // or in short_ids_ where there are no more than kMostShortIds of them
    // (a board's copper, mostly): half the room.
    std::vector<std::uint32_t> start_;  // entries stay below 2^32: a few for each item
    std::vector<int> ids_;
    std::vector<std::uint16_t> short_ids_;
    static constexpr std::size_t kMostShortIds = std::size_t{1} << 16;
    void enter(std::size_t k, std::size_t id) {
        if (short_ids_.empty())
            ids_[k] = static_cast<int>(id);
        else
            short_ids_[k] = static_cast<std::uint16_t>(id);
    }
    // The one net of each cell's first items (0 or more), else kMixedNets:
    // in short_nets_ where every item's net is below 2^15 (half the room).
    std::vector<int> cell_net_;
    std::vector<std::int16_t> short_nets_;
    int cell_net(std::size_t c) const { return short_nets_.empty() ? cell_net_[c] : short_nets_[c]; }
    // The cell's net after an item of `net` is entered (kUnset: none yet).
    void enter_net(std::size_t c, int net) {
        const int was = cell_net(c), now = was == kUnset || was == net ? net : kMixedNets;
        if (short_nets_.empty())
            cell_net_[c] = now;
        else
            short_nets_[c] = static_cast<std::int16_t>(now);
    }
    // Those added since (the board's texts and names, which only count()
    // looks for, in whatever order), by cells of kAddedCoarser by
    // kAddedCoarser of the above, made at the first: a name covers several
    // of the copper's cells, and one table a cell would hold as much again
    // as the copper's. Each cell's list, the last added first, linked
    // through added_ from its head.
    static constexpr long kAddedCoarser = 4;
    struct Added {
        int id, next;
    };
    BlockList<Added> added_;
    std::vector<int> added_head_;
    std::vector<int> large_;               // those added since over more than kMostCells cells
    std::vector<GridItem> items_;
    std::size_t first_items_ = 0;  // those the grid was made with come first
    // Each item's last look, to visit it once a look: in 16 bits, every
    // mark cleared when the looks' count comes round.
    std::vector<std::uint16_t> seen_;
    std::uint16_t query_ = 0;
    void next_query();
};

// The copper of a board: its pads as boxes (owner: the pad's number in the
// board's order, net: its net's index in board.nets, -1 none) and its track
// pieces as strokes (owner: the number of pads and then the run's index,
// net: the net its NetId names); only what reaches into `within` when
// given. It has room for the board's texts and names to be added.
ItemGrid copper_grid(const BoardModel& board, const GridBox* within = nullptr);

// The grid copper_grid(board, &within) makes, its cells alike, holding only
// the copper that meets one of the boxes `looked_at`: where every question
// asked of the grid lies within those boxes, it answers each alike.
ItemGrid copper_grid_looked_at(const BoardModel& board, const GridBox& within, const std::vector<GridBox>& looked_at);

// Each pad's net, in the board's order of pads: its index in board.nets,
// -1 for none.
std::vector<int> pad_nets(const BoardModel& board);

}  // namespace boardkit
