// A whole board read into plain typed structures, for the pictures, the
// exports and the check. Positions and sizes are in mils, X to the right,
// Y up, as the records hold them; pad positions are board positions.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "boardkit/format/board_format.h"
#include "boardkit/format/diagnostics.h"

namespace boardkit {

struct ModelName {
    std::string text;  // trailing blanks dropped, cut at the first zero byte
    int size_v = 0, size_h = 0;
};

enum class PadShape { round, rectangle, obround, smd, finger };

struct ModelPad {
    std::string name;
    std::string net;  // net name, trailing blanks dropped; empty: no net
    int shape_code = 0;  // the record's byte
    PadShape shape = PadShape::round;  // how it is drawn (unknown codes: round)
    int size_x = 0, size_y = 0;
    int drill = 0;
    int x = 0, y = 0;
    NetId id = 0;
    // Copper on every copper layer: drilled and not SMD.
    bool plated_hole() const { return drill > 0 && shape != PadShape::smd; }
    // Solder paste on the component side: a surface pad's, and no other.
    bool takes_paste() const { return shape == PadShape::smd; }
};

struct ModelModule {
    int x = 0, y = 0;
    std::string timestamp, type;  // `timestamp`, `filename`
    int outlines = 0;  // outline records: counted, not decoded
    std::vector<ModelName> names;
    std::vector<ModelPad> pads;
    std::uint32_t position = 0;  // file position of its header
};

struct ModelText {
    int x = 0, y = 0;
    std::string text;
    int size_h = 0, size_v = 0;
    int orient = 0;  // quarter turns
    int layer = 1;
    int flags = 0;
};

struct ModelPoint {
    int x = 0, y = 0;
};

// A point of the board outline: the record's two 16-bit words.
struct ModelEdgePoint {
    std::int16_t x = 0, y = 0;
};

// The points of edges and runs are held once, in file order, in
// BoardModel::edge_points and BoardModel::track_points; an edge or a run is
// a view of its stretch of them (a board holds up to 65,535 of each, and a
// vector apiece would cost more than the points).
struct ModelEdge {
    std::span<const ModelEdgePoint> points;  // one polyline of the outline
};

// A track or zone point in 14 bytes: the record's fields are 16 bits or
// less, and a board's 65,535 points are filled and walked by every
// subcommand, so each byte saved is 64 KB less to touch.
struct ModelTrackPoint {
    std::int16_t x = 0, y = 0;
    std::int16_t layer = 1;
    std::int16_t width = 0;
    NetId net = 0;  // the record's NetId: 0 no net
    std::int16_t net_index = -1;  // index into BoardModel::nets, -1: no net (or a NetId naming no pad)
    std::uint8_t ltc = 0;  // the record's byte
    bool zone = false;
};

// A stretch of the board's track points: a pointer and a 32-bit count,
// packed to 12 bytes so that a run with its net fits in 16 (a board holds up
// to 65,535 runs).
class [[gnu::packed, gnu::aligned(4)]] TrackStretch {
public:
    TrackStretch() = default;
    TrackStretch(std::span<const ModelTrackPoint> points)
        : data_(points.data()), size_(static_cast<std::uint32_t>(points.size())) {}
    operator std::span<const ModelTrackPoint>() const { return {data_, size_}; }

    const ModelTrackPoint* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const ModelTrackPoint& operator[](std::size_t i) const { return data_[i]; }
    const ModelTrackPoint& front() const { return data_[0]; }
    const ModelTrackPoint& back() const { return data_[size_ - 1]; }
    const ModelTrackPoint* begin() const { return data_; }
    const ModelTrackPoint* end() const { return data_ + size_; }
    // The next point of the board joins the stretch.
    void grow() { ++size_; }

private:
    const ModelTrackPoint* data_ = nullptr;
    std::uint32_t size_ = 0;
};

// One run: a first point and its continuation points. A segment joins a
// point and the next, drawn with the next point's width.
struct ModelRun {
    TrackStretch points;
    int net = -1;  // the net of its first point: index into BoardModel::nets, -1 none
};

struct ModelNetPad {
    int module = 0, pad = 0;  // indices into modules and their pads
};

struct ModelNet {
    std::string name;
    std::vector<ModelNetPad> pads;
    int track_points = 0;  // track and zone points naming a pad of the net
};

static_assert(sizeof(ModelTrackPoint) == 14 && sizeof(ModelRun) == 16);

// Moved, never copied: edges and runs view the board's own point arrays.
struct BoardModel {
    BoardModel() = default;
    BoardModel(BoardModel&&) = default;
    BoardModel& operator=(BoardModel&&) = default;
    BoardModel(const BoardModel&) = delete;
    BoardModel& operator=(const BoardModel&) = delete;

    std::string label;  // board_name + board_name_ext, trailing blanks dropped
    int layers = 2;  // layer_top + 1
    std::uint32_t length = 0;  // expected file length
    std::vector<ModelModule> modules;
    std::vector<ModelText> texts;
    std::vector<ModelEdgePoint> edge_points;  // every edge record, in file order
    std::vector<ModelEdge> edges;
    std::vector<ModelTrackPoint> track_points;  // every track record, in file order
    std::vector<ModelRun> runs;
    std::vector<ModelNet> nets;  // distinct non-empty pad net names, in order of first appearance
    int unknown_net_ids = 0;  // track points whose NetId names no pad
};

// Reads the board at `path` with every check of the section walk. On a
// failure answers the walk's message (not a board, bad module, corrupt) or
// the reason the file could not be read, about `path`; a board read whole
// says its warnings (unknown pad shapes, NetIds of no pad, bytes past its
// end) to `warn`, about `path`.
Expected<BoardModel> read_board_model(const char* path, const WarningSink& warn);

}  // namespace boardkit
