#include "boardkit/model/board_model.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "boardkit/format/section_walk.h"
#include "boardkit/format/text_format.h"

namespace boardkit {

namespace {

// What a NetId names, in the table filled while the module section is read:
// no pad, a pad without a net, or a pad of a net (its index plus
// kFirstNet). A NetId is a pad's word in the module section, so the table
// holds as many entries as the section has words, and a NetId past them
// names no pad; no pad is 0, so that the table starts cleared, without a
// pass of its own.
constexpr std::uint16_t kNoPad = 0;
constexpr std::uint16_t kPadWithoutNet = 1;
constexpr std::uint16_t kFirstNet = 2;

// A name field as shown: up to its first zero byte, trailing blanks dropped.
std::size_t shown_length(const char* bytes, std::size_t width) {
    std::size_t n = 0;
    while (n < width && bytes[n] != '\0') ++n;
    while (n > 0 && bytes[n - 1] == ' ') --n;
    return n;
}

std::string shown_name(const char* bytes, std::size_t width) { return std::string(bytes, shown_length(bytes, width)); }

// A net name keeps every byte but its trailing blanks: pads are of one net
// when their 8 bytes are equal, zero bytes included.
std::size_t net_length(const char* bytes) {
    std::size_t n = kNameLength;
    while (n > 0 && bytes[n - 1] == ' ') --n;
    return n;
}

std::string header_label(const BoardHeader& header) {
    std::string label = shown_name(header.board_name(), kNameLength);
    label.resize(kNameLength, ' ');
    label += shown_name(header.board_name_ext(), BoardHeader::kBoardNameExtLength);
    while (!label.empty() && label.back() == ' ') label.pop_back();
    return label;
}

PadShape shape_of(int code, bool& known) {
    known = true;
    switch (code) {
        case 1: return PadShape::round;
        case 2: return PadShape::rectangle;
        case 3: return PadShape::obround;
        case 4: return PadShape::smd;
        case 5: return PadShape::finger;
        default: known = false; return PadShape::round;
    }
}

// How the walk's messages read in a sentence: no line break, no "ERROR: ".
std::string plain(std::string_view message) {
    while (!message.empty() && message.front() == '\n') message.remove_prefix(1);
    constexpr std::string_view kError = "ERROR: ";
    if (message.starts_with(kError)) message.remove_prefix(kError.size());
    return std::string(message);
}

// The walk into a sink: every check of the walk, each record copied into
// the model as it passes.
class ModelReader : public SectionWalk {
public:
    ModelReader(ByteReader& in, ByteWriter& sink, BoardModel& board)
        : SectionWalk(in, sink), board_(board) {}

    // The walk's steps up to the texts, then the edge and track sections
    // read in blocks of records: their records are fixed in size and the
    // walk checks nothing in them but that they are there, so the 131,070
    // points of a board come without a call and a copy each.
    int read() {
        if (int r = read_header()) return r;
        write_header();
        if (int r = walk_modules()) return r;
        if (int r = walk_texts()) return r;
        if (int r = read_points<EdgeRecord>(ends().edges, &ModelReader::add_edges)) return r;
        return read_points<TrackRecord>(ends().tracks, &ModelReader::add_tracks);
    }

    // The walk's message in a sentence.
    std::string message() const { return plain(error_text()); }
    // Where the block without a module's mark begins, 0 for another error.
    std::uint32_t bad_module_at() const {
        return error() == WalkError::not_a_module ? in_.position() - ModuleHeader::size : 0;
    }

    std::vector<std::string>& warnings() { return warnings_; }

    void add_warnings() {
        for (const auto& [code, shape] : unknown_shapes_)
            warnings_.push_back(format("pad shape code %d is not known (%d pad%s, the first pad %s of module %s): "
                                             "drawn round",
                    code, shape.pads, shape.pads == 1 ? "" : "s", shape.first_pad.c_str(), shape.first_module.c_str()));
        if (board_.unknown_net_ids > 0)
            warnings_.push_back(format("%d track point%s name%s a NetId of no pad (the first 0x%04X, at byte %u): "
                                             "left without a net",
                    board_.unknown_net_ids, board_.unknown_net_ids == 1 ? "" : "s",
                    board_.unknown_net_ids == 1 ? "s" : "", first_unknown_id_, first_unknown_at_));
    }

private:
    int on_header_read(const BoardHeader& header) override {
        board_.label = header_label(header);
        board_.layers = header.layer_top() + 1;
        board_.length = ends().tracks;
        if (board_.layers > kCopperLayers)
            warnings_.push_back(format("the header announces %d layers; copper layers are 1 to %d",
                    board_.layers, kCopperLayers));
        // The walk reads exactly as many edge and track records as the header
        // counts, so the views of edges and runs into these arrays stay put.
        board_.edge_points.reserve(header.edge_count());
        board_.track_points.reserve(header.track_count());
        // Room for a polyline or a run a record, taken now: grown as they
        // come, the lists would be copied and their pages touched again at
        // each doubling. Pages not reached are never touched.
        board_.edges.reserve(header.edge_count());
        board_.runs.reserve(header.track_count());
        // Modules and texts: as many as their sections can hold at most.
        const SectionEnds e = ends();
        net_ids_ = net_id_at(e.modules);
        net_of_id_.reset(new std::uint16_t[net_ids_]());
        board_.modules.reserve((e.modules - kHeaderSize) / ModuleHeader::size);
        board_.texts.reserve((e.texts - e.modules) / TextRecord::size);
        return 0;
    }

    void on_module(ModuleHeader& header, const BlockCounts& counts) override {
        ModelModule& module = board_.modules.emplace_back();
        module.x = header.x();
        module.y = header.y();
        module.timestamp = shown_name(header.timestamp(), kNameLength);
        module.type = shown_name(header.filename(), kNameLength);
        module.outlines = counts.outlines;
        module.position = record_position();
        module.names.reserve(counts.names);
        module.pads.reserve(counts.pads);
    }

    void on_name(NameRecord& record, int, ModuleHeader&) override {
        board_.modules.back().names.push_back(
                {shown_name(record.text(), kNameLength), record.size_v(), record.size_h()});
    }

    void on_pad(PadRecord& record, NetId id, const ModuleHeader&) override {
        ModelModule& module = board_.modules.back();
        ModelPad& pad = module.pads.emplace_back();
        pad.name.assign(record.pad_name(), shown_length(record.pad_name(), PadRecord::kPadNameLength));
        pad.net.assign(record.net_name(), net_length(record.net_name()));
        pad.shape_code = record.shape();
        bool known = true;
        pad.shape = shape_of(pad.shape_code, known);
        pad.size_x = record.size_x();
        pad.size_y = record.size_y();
        pad.drill = record.drill();
        pad.x = record.x();
        pad.y = record.y();
        pad.id = id;
        const int module_index = static_cast<int>(board_.modules.size()) - 1;
        const int pad_index = static_cast<int>(module.pads.size()) - 1;
        if (!known) note_unknown_shape(pad, module, module_index);
        const std::uint16_t named = net_named(record.net_name(), pad.net);
        if (named >= kFirstNet) board_.nets[named - kFirstNet].pads.push_back({module_index, pad_index});
        net_of_id_[id] = named;
    }

    // What a pad's net field names: no net, or a net of the board, added at
    // its first pad. Pads of one net mostly follow each other, so the field
    // of the pad before is compared first, byte for byte, and the names'
    // table is asked only when it differs.
    std::uint16_t net_named(const char* field, const std::string& net) {
        if (last_named_ != kNoPad && same_name(field, last_net_field_)) return last_named_;
        std::uint16_t named = kPadWithoutNet;
        if (!net.empty()) {
            auto [at, added] = net_index_.try_emplace(net, static_cast<int>(board_.nets.size()));
            if (added) board_.nets.push_back({net, {}, 0});
            named = static_cast<std::uint16_t>(kFirstNet + at->second);
        }
        std::memcpy(last_net_field_, field, kNameLength);
        last_named_ = named;
        return named;
    }

    void note_unknown_shape(const ModelPad& pad, const ModelModule& module, int module_index) {
        UnknownShape& shape = unknown_shapes_[pad.shape_code];
        if (shape.pads++ > 0) return;
        shape.first_pad = pad.name;
        shape.first_module = module.names.empty() || module.names[0].text.empty()
                ? format("#%d", module_index + 1)
                : module.names[0].text;
    }

    void on_text(TextRecord& record, std::uint8_t* chars) override {
        ModelText& text = board_.texts.emplace_back();
        text.x = record.x();
        text.y = record.y();
        text.text.assign(reinterpret_cast<const char*>(chars), record.length());
        text.size_h = record.size_h();
        text.size_v = record.size_v();
        text.orient = record.orient();
        text.layer = layer_of(record.text_layer());
        text.flags = record.text_flags();
    }

    // The records of a section from the input position up to `end`, a
    // block at a time, each block handed whole to `add` with the file
    // position of its first record; a record cut short by the end of the
    // file makes the board corrupt.
    template <typename Record>
    int read_points(std::uint32_t end, void (ModelReader::*add)(const std::uint8_t*, std::uint32_t, std::uint32_t)) {
        constexpr std::uint32_t kBlock = 1024, kSize = Record::size;
        std::uint8_t block[kBlock * kSize];
        std::uint32_t position = in_.position();
        while (position < end) {
            const std::uint32_t records = std::min(kBlock, (end - position + kSize - 1) / kSize);
            if (!in_.read(block, records * kSize)) {
                return corrupt();
            }
            (this->*add)(block, records, position);
            position += records * kSize;
        }
        return 0;
    }

    // A record's little-endian word at `at`, decoded where the block holds it.
    static std::int16_t word_at(const std::uint8_t* record, std::size_t at) {
        return static_cast<std::int16_t>(record[at] | (record[at + 1] << 8));
    }

    // Edge points straight from the block into the board's array: it was
    // sized for the header's count, so neither it nor the polylines viewing
    // it move.
    void add_edges(const std::uint8_t* bytes, std::uint32_t records, std::uint32_t) {
        std::vector<ModelEdgePoint>& points = board_.edge_points;
        const std::size_t first = points.size();
        points.resize(first + records);
        ModelEdgePoint* point = points.data() + first;
        ModelEdge* edge = board_.edges.empty() ? nullptr : &board_.edges.back();
        for (std::uint32_t i = 0; i < records; ++i, ++point, bytes += EdgeRecord::size) {
            point->x = word_at(bytes, EdgeRecord::kX);
            point->y = word_at(bytes, EdgeRecord::kY);
            // A first record that continues nothing starts a polyline all the same.
            if (bytes[EdgeRecord::kCont] == 0 || edge == nullptr)
                edge = &board_.edges.emplace_back(ModelEdge{{point, 1}});
            else
                grow(edge->points);
        }
    }

    // Track points straight from the block, as the edges: each point's NetId
    // looked up in the pads' table, each run a stretch of the array. The
    // table and the nets are held in locals, so that storing a point does
    // not make them be fetched again.
    void add_tracks(const std::uint8_t* bytes, std::uint32_t records, std::uint32_t position) {
        std::vector<ModelTrackPoint>& points = board_.track_points;
        const std::size_t first = points.size();
        points.resize(first + records);
        ModelTrackPoint* point = points.data() + first;
        ModelRun* run = board_.runs.empty() ? nullptr : &board_.runs.back();
        const std::uint16_t* const net_of_id = net_of_id_.get();
        const std::uint32_t net_ids = net_ids_;
        ModelNet* const nets = board_.nets.data();
        for (std::uint32_t i = 0; i < records; ++i, ++point, bytes += TrackRecord::size, position += TrackRecord::size) {
            const std::uint8_t ltc = bytes[TrackRecord::kLtc];
            const NetId net = static_cast<NetId>(word_at(bytes, TrackRecord::kNet));
            std::int16_t net_index = -1;
            if (net != 0) {
                const std::uint16_t named = net < net_ids ? net_of_id[net] : kNoPad;
                if (named >= kFirstNet) {
                    net_index = static_cast<std::int16_t>(named - kFirstNet);
                    ++nets[net_index].track_points;
                } else if (named == kNoPad) {
                    note_unknown_net(net, position);
                }
            }
            *point = {word_at(bytes, TrackRecord::kX), word_at(bytes, TrackRecord::kY),
                    static_cast<std::int16_t>(layer_of(ltc)), bytes[TrackRecord::kWidth], net, net_index, ltc,
                    (ltc & kZonePoint) != 0};
            if ((ltc & kContinuation) == 0 || run == nullptr)
                run = &board_.runs.emplace_back(ModelRun{std::span<const ModelTrackPoint>(point, 1), net_index});
            else
                run->points.grow();
        }
    }

    // A track point whose NetId names no pad: counted for the warning, the
    // first one remembered.
    void note_unknown_net(NetId net, std::uint32_t position) {
        if (board_.unknown_net_ids++ == 0) {
            first_unknown_id_ = net;
            first_unknown_at_ = position;
        }
    }

    // The next record joins the stretch just before it.
    template <typename T>
    static void grow(std::span<const T>& points) {
        points = std::span<const T>(points.data(), points.size() + 1);
    }

    struct UnknownShape {
        int pads = 0;
        std::string first_pad, first_module;
    };

    BoardModel& board_;
    std::unique_ptr<std::uint16_t[]> net_of_id_;  // NetId -> kNoPad, kPadWithoutNet or kFirstNet + net index
    std::uint32_t net_ids_ = 0;                    // its entries: the module section's words
    std::unordered_map<std::string, int> net_index_;
    char last_net_field_[kNameLength] = {};  // the net field of the pad read last
    std::uint16_t last_named_ = kNoPad;       // what it names; kNoPad before the first pad
    std::map<int, UnknownShape> unknown_shapes_;
    NetId first_unknown_id_ = 0;
    // What the board's reading has to say, said only once it is read whole.
    std::vector<std::string> warnings_;
    std::uint32_t first_unknown_at_ = 0;
};

}  // namespace

Expected<BoardModel> read_board_model(const char* path, const WarningSink& warn) {
    BoardModel board;
    errno = 0;
    std::unique_ptr<ByteReader> in = ByteReader::open(path);
    if (!in) {
        // A folder opens, and is refused without an error of its own.
        return unexpected(path, "cannot open: " + std::string(std::strerror(errno != 0 ? errno : EISDIR)));
    }
    ByteWriter sink(-1);
    ModelReader reader(*in, sink, board);
    const int result = reader.read();
    const long long length = in->length();
    if (in->lost_data()) return unexpected(path, "cannot read");
    if (result != 0) {
        std::string error = reader.message();
        if (result == kCorruptResult && length >= 0 && length < board.length)
            error += format(" (the file has %lld bytes, its header announces %u)", length, board.length);
        else if (result == kCorruptResult)
            error += " (a record runs past the end of its section)";
        else if (reader.bad_module_at() != 0)
            error += format(" (the module at byte %u)", reader.bad_module_at());
        return unexpected(path, std::move(error));
    }
    reader.add_warnings();
    if (length > board.length)
        reader.warnings().push_back(format("%lld bytes after the end the header announces (byte %u) are not read",
                length - board.length, board.length));
    for (std::string& w : reader.warnings()) warn(Diagnostic{path, 0, std::move(w)});
    return board;
}

}  // namespace boardkit
