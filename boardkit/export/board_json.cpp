#include "boardkit/export/board_json.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "boardkit/format/decimal_text.h"
#include "boardkit/export/text_blocks.h"

namespace boardkit {

namespace {

// Written between quotes without escaping, so it must stay plain ASCII with no quote or backslash.
constexpr char kSchema[] = "boardkit-board/1";

const char* shape_name(PadShape shape) {
    switch (shape) {
        case PadShape::round: return "round";
        case PadShape::rectangle: return "rectangle";
        case PadShape::obround: return "obround";
        case PadShape::smd: return "smd";
        case PadShape::finger: return "finger";
    }
    // Reached only by a value that matches no enumerator; write_pad() writes shape_code next to
    // the name, so the number is still there to read.
    return "round";
}

// Printable ASCII that needs no escape.
bool plain(std::string_view s) {
    // Bytes from 0x7F up count as not plain, so UTF-8 text takes the slower way through
    // nlohmann-json too.
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return false;
    return true;
}

// A JSON string; false when a byte that is not UTF-8 was replaced by U+FFFD.
bool append_string(std::string& to, std::string_view value) {
    const nlohmann::json string = std::string(value);
    try {
        // dump() throws on invalid UTF-8 before anything is appended, so the handler below starts
        // with `to` unchanged.
        to += string.dump();
        return true;
    } catch (const nlohmann::json::type_error&) {  // not UTF-8
        to += string.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return false;
    }
}

// `"key":"value"`. The record's bytes are kept where they are valid UTF-8; a
// byte that is not becomes U+FFFD, and then `"key_hex"` follows with every
// byte of the field in hexadecimal.
std::string quoted_field(std::string_view key, std::string_view value) {
    static constexpr char kHex[] = "0123456789abcdef";
    // The key is copied unescaped, so callers must pass plain names.
    std::string field = "\"";
    field.append(key).append("\":");
    if (append_string(field, value)) return field;
    // For a field "name" with the bytes 41 FF, the result is "name" with A and U+FFFD, followed by
    // "name_hex":"41ff".
    field.append(",\"").append(key).append("_hex\":\"");
    for (unsigned char c : value) {
        field += kHex[c >> 4];
        field += kHex[c & 0xF];
    }
    return field + "\"";
}

// Each net's `,"net":` field, which every track point of the net repeats,
// formed once: the field of net i, or of no net for -1. A field of a name
// that needs no escapes is kept in a slot of a fixed size as well, so that
// a point's net is one fixed copy of the slot and its length.
class NetFields {
public:
    explicit NetFields(const std::vector<ModelNet>& nets) {
        fields_.reserve(nets.size() + 1);
        fields_.emplace_back(",\"net\":null");
        for (const ModelNet& net : nets) fields_.emplace_back(",").append(quoted_field("net", net.name));
        slots_.resize(fields_.size() * kSlot);
        lengths_.resize(fields_.size(), kSlot);
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (fields_[i].size() >= kSlot) continue;
            std::memcpy(&slots_[i * kSlot], fields_[i].data(), fields_[i].size());
            lengths_[i] = static_cast<std::uint8_t>(fields_[i].size());
        }
    }
    std::string_view field(int index) const { return fields_[slot(index)]; }
    bool fits(int index) const { return lengths_[slot(index)] < kSlot; }
    // The field at `at`, which has kSlot bytes of room; answers its end.
    char* put(char* at, int index) const {
        const std::size_t i = slot(index);
        std::memcpy(at, &slots_[i * kSlot], kSlot);
        return at + lengths_[i];
    }

private:
    static constexpr std::size_t kSlot = 32;
    static std::size_t slot(int index) { return static_cast<std::size_t>(index + 1); }
    std::vector<std::string> fields_;
    std::vector<char> slots_;
    std::vector<std::uint8_t> lengths_;  // of the slot's field; kSlot: kept in fields_ only
};

// A field of a small number (a point's layer, its byte of flags) for each
// value of a byte, formed once: a point's field is then one fixed copy of
// its slot and its length rather than a key and digits.
class ByteFields {
public:
    static constexpr std::size_t kSlot = 16;

    template <std::size_t N, std::size_t M>
    ByteFields(const char (&key)[N], const char (&tail)[M]) {
        for (std::size_t v = 0; v < kValues; ++v) {
            char* const slot = &slots_[v * kSlot];
            std::memcpy(slot, key, N - 1);
            char* end = decimal::put_below_100000(slot + N - 1, static_cast<std::uint32_t>(v));
            std::memcpy(end, tail, M - 1);
            lengths_[v] = static_cast<std::uint8_t>(end + M - 1 - slot);
        }
    }
    static bool holds(std::int32_t value) { return static_cast<std::uint32_t>(value) < kValues; }
    // The field of `value` (which holds() passed) at `at`, which has kSlot
    // bytes of room; answers its end.
    char* put(char* at, std::int32_t value) const {
        const auto v = static_cast<std::size_t>(value);
        std::memcpy(at, &slots_[v * kSlot], kSlot);
        return at + lengths_[v];
    }

private:
    static constexpr std::size_t kValues = 256;
    char slots_[kValues * kSlot] = {};
    std::uint8_t lengths_[kValues] = {};
};

// The fields of a track point that come from tables.
struct PointFields {
    explicit PointFields(const std::vector<ModelNet>& board_nets) : nets(board_nets) {}
    NetFields nets;
    ByteFields layers{",\"layer\":", ""}, flags{",\"ltc\":", "}"};
};

// The JSON text, formed in blocks for the output: the many short fields
// and numbers of a point are copied in place.
class JsonText {
public:
    explicit JsonText(ByteWriter& out) : out_(out) {}

    template <std::size_t N>
    JsonText& raw(const char (&s)[N]) {
        out_.text(s);
        return *this;
    }
    JsonText& raw(std::string_view s) {
        out_.text(s);
        return *this;
    }
    JsonText& number(long value) {
        out_.wrote(decimal::put_signed(out_.room(decimal::kLongestSigned), value));
        return *this;
    }
    JsonText& boolean(bool value) { return value ? raw("true") : raw("false"); }

    // A track point whole: a board's text is mostly its track points, so
    // each is formed in place at once, its net one copy of the net's field.
    // A run whole: its opening, its points and its net, each point formed
    // in place at once (a board's text is mostly its track points), the
    // fixed fields copied from tables.
    JsonText& run(const ModelRun& r, const PointFields& fields, bool first) {
        static constexpr char kOpen[2][16] = {",\n{\"points\":[", "\n{\"points\":["};
        char* at = out_.room(kPointRoom);
        std::memcpy(at, kOpen[first], sizeof kOpen[0]);
        at += first ? 12 : 13;
        for (std::size_t k = 0; k < r.points.size(); ++k) {
            *at = ',';
            at = track_point(at + (k == 0 ? 0 : 1), r.points[k], fields);
            out_.wrote(at);
            at = out_.room(kPointRoom);
        }
        *at++ = ']';
        at = net(at, fields.nets, r.net);
        *at++ = '}';
        out_.wrote(at);
        return *this;
    }

    // An outline point whole, formed in place as a track point is.
    JsonText& edge_point(const ModelEdgePoint& p, bool first) {
        char* at = out_.room(kPointRoom);
        if (!first) *at++ = ',';
        at = put(at, "{\"x\":", p.x);
        at = put(at, ",\"y\":", p.y);
        *at++ = '}';
        out_.wrote(at);
        return *this;
    }

    // `head` (`,"key":` or `{"key":`), then the value as quoted_field() has it.
    template <std::size_t N>
    JsonText& field(const char (&head)[N], std::string_view value) {
        if (plain(value)) return raw(head).raw("\"").raw(value).raw("\"");
        std::string_view key(head, N - 1);
        raw(key.substr(0, key.find('"')));
        key = key.substr(key.find('"') + 1);
        key.remove_suffix(2);  // `":`
        return raw(quoted_field(key, value));
    }

private:
    // The longest track point with its net's slot (some 100 bytes), with room.
    static constexpr std::size_t kPointRoom = 192;

    // A track point at `at`, which has kPointRoom bytes of room; answers
    // its end.
    char* track_point(char* at, const ModelTrackPoint& p, const PointFields& fields) {
        static constexpr char kZone[2][16] = {",\"zone\":false", ",\"zone\":true"};
        static constexpr std::size_t kZoneLength[2] = {13, 12};
        at = put(at, "{\"x\":", p.x);
        at = put(at, ",\"y\":", p.y);
        at = ByteFields::holds(p.layer) ? fields.layers.put(at, p.layer) : put(at, ",\"layer\":", p.layer);
        at = put(at, ",\"width\":", p.width);
        std::memcpy(at, kZone[p.zone], sizeof kZone[0]);
        at = net(at + kZoneLength[p.zone], fields.nets, p.net_index);
        at = put(at, ",\"netid\":", p.net);
        return fields.flags.put(at, p.ltc);
    }
    // A net's field at `at`, which has kPointRoom bytes of room: one fixed
    // copy, or for a long name the field through the buffer; answers the
    // end, with kPointRoom bytes of room after it again.
    char* net(char* at, const NetFields& nets, int index) {
        if (nets.fits(index)) return nets.put(at, index);
        out_.wrote(at);
        raw(nets.field(index));
        return out_.room(kPointRoom);
    }

    static char* put(char* at, std::string_view s) {
        std::memcpy(at, s.data(), s.size());
        return at + s.size();
    }
    static char* put(char* at, std::string_view key, std::int32_t value) {
        return decimal::put_short(put(at, key), value);
    }
    TextBlocks out_;
};

// Each element of an array on a line of its own, so that a board's JSON
// reads and compares line by line.
const char* next(std::size_t i) { return i == 0 ? "\n" : ",\n"; }

// Leaves the outer object open: the sections after it begin with a comma, so this one must come
// first.
void write_header(JsonText& j, const BoardModel& board) {
    j.raw("{\"schema\":\"").raw(kSchema).raw("\",\n\"header\":{");
    j.field("\"label\":", board.label).raw(",\"layers\":").number(board.layers);
    j.raw(",\"length\":").number(board.length).raw("}");
}

void write_pad(JsonText& j, const ModelPad& pad) {
    j.field("{\"name\":", pad.name);
    // A pad without a net gets null rather than an empty string, as JsonText::net() does for
    // points and runs.
    if (pad.net.empty())
        j.raw(",\"net\":null");
    else
        j.field(",\"net\":", pad.net);
    j.raw(",\"netid\":").number(pad.id);
    j.raw(",\"shape\":\"").raw(shape_name(pad.shape)).raw("\",\"shape_code\":").number(pad.shape_code);
    j.raw(",\"size_x\":").number(pad.size_x).raw(",\"size_y\":").number(pad.size_y);
    j.raw(",\"drill\":").number(pad.drill).raw(",\"plated_hole\":").boolean(pad.plated_hole());
    j.raw(",\"x\":").number(pad.x).raw(",\"y\":").number(pad.y).raw("}");
}

// The modules and their pads keep the model's order, because write_nets() refers to them by
// position counted from 0.
void write_modules(JsonText& j, const BoardModel& board) {
    j.raw(",\n\"modules\":[");
    for (std::size_t m = 0; m < board.modules.size(); ++m) {
        const ModelModule& module = board.modules[m];
        j.raw(next(m)).raw("{\"x\":").number(module.x).raw(",\"y\":").number(module.y);
        j.field(",\"timestamp\":", module.timestamp).field(",\"type\":", module.type);
        j.raw(",\"outlines\":").number(module.outlines).raw(",\"position\":").number(module.position);
        j.raw(",\"names\":[");
        for (std::size_t i = 0; i < module.names.size(); ++i) {
            const ModelName& name = module.names[i];
            // Names and pads stay on their module's line, so they are parted by a bare comma and
            // not by next().
            if (i != 0) j.raw(",");
            j.field("{\"text\":", name.text);
            j.raw(",\"size_v\":").number(name.size_v).raw(",\"size_h\":").number(name.size_h).raw("}");
        }
        j.raw("],\"pads\":[");
        for (std::size_t i = 0; i < module.pads.size(); ++i) {
            if (i != 0) j.raw(",");
            write_pad(j, module.pads[i]);
        }
        j.raw("]}");
    }
    j.raw("]");
}

void write_texts(JsonText& j, const BoardModel& board) {
    j.raw(",\n\"texts\":[");
    for (std::size_t i = 0; i < board.texts.size(); ++i) {
        const ModelText& t = board.texts[i];
        j.raw(next(i)).field("{\"text\":", t.text).raw(",\"x\":").number(t.x).raw(",\"y\":").number(t.y);
        j.raw(",\"size_h\":").number(t.size_h).raw(",\"size_v\":").number(t.size_v);
        j.raw(",\"orient\":").number(t.orient).raw(",\"layer\":").number(t.layer);
        j.raw(",\"flags\":").number(t.flags).raw("}");
    }
    j.raw("]");
}

void write_edges(JsonText& j, const BoardModel& board) {
    j.raw(",\n\"edges\":[");
    for (std::size_t i = 0; i < board.edges.size(); ++i) {
        j.raw(next(i)).raw("{\"points\":[");
        const auto& points = board.edges[i].points;
        for (std::size_t k = 0; k < points.size(); ++k) j.edge_point(points[k], k == 0);
        j.raw("]}");
    }
    j.raw("]");
}

void write_runs(JsonText& j, const BoardModel& board) {
    const PointFields fields(board.nets);
    j.raw(",\n\"runs\":[");
    for (std::size_t i = 0; i < board.runs.size(); ++i) j.run(board.runs[i], fields, i == 0);
    j.raw("]");
}

void write_nets(JsonText& j, const BoardModel& board) {
    j.raw(",\n\"nets\":[");
    for (std::size_t i = 0; i < board.nets.size(); ++i) {
        const ModelNet& net = board.nets[i];
        j.raw(next(i)).field("{\"name\":", net.name).raw(",\"pads\":[");
        for (std::size_t k = 0; k < net.pads.size(); ++k) {
            const ModelNetPad& at = net.pads[k];
            // The module and pad indexes are used unchecked and must be valid for this board.
            const ModelModule& module = board.modules[static_cast<std::size_t>(at.module)];
            if (k != 0) j.raw(",");
            j.raw("{\"module\":").number(at.module).raw(",\"pad\":").number(at.pad);
            // The module's first name serves as its reference; a module without names gets an
            // empty one.
            j.field(",\"ref\":", module.names.empty() ? std::string_view() : module.names[0].text);
            j.field(",\"name\":", module.pads[static_cast<std::size_t>(at.pad)].name).raw("}");
        }
        j.raw("],\"track_points\":").number(net.track_points).raw("}");
    }
    j.raw("]");
}

void write_board(JsonText& j, const BoardModel& board, const std::vector<std::string>& warnings) {
    write_header(j, board);
    write_modules(j, board);
    write_texts(j, board);
    write_edges(j, board);
    write_runs(j, board);
    write_nets(j, board);
    j.raw(",\n\"unknown_net_ids\":").number(board.unknown_net_ids).raw(",\n\"warnings\":[");
    for (std::size_t i = 0; i < warnings.size(); ++i) {
        std::string quoted;
        append_string(quoted, warnings[i]);
        j.raw(next(i)).raw(quoted);
    }
    j.raw("]}\n");
}

}  // namespace

void write_board_json(const BoardModel& board, const std::vector<std::string>& warnings, ByteWriter& out) {
    JsonText j(out);
    write_board(j, board, warnings);
}

}  // namespace boardkit
