// OrCAD/PCB v2.0x board file: records as raw byte images with named fields.
//
// A board is a 48-byte header followed by four sections: module blocks, free
// texts, board edge points and track points. Every record is kept as the exact
// bytes read from the file; a field accessor reads or writes only its own
// bytes (words little-endian), so a record written back unchanged is the
// record that was read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace boardkit {

// Fixed-size byte image with little-endian field access.
template <std::size_t N>
struct Image {
    static constexpr std::size_t size = N;
    std::array<std::uint8_t, N> bytes{};

    std::uint8_t* data() { return bytes.data(); }
    const std::uint8_t* data() const { return bytes.data(); }

    std::uint8_t byte(std::size_t at) const { return bytes[at]; }
    void set_byte(std::size_t at, std::uint8_t v) { bytes[at] = v; }
    std::uint16_t word(std::size_t at) const {
        return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
    }
    void set_word(std::size_t at, std::uint16_t v) {
        bytes[at] = static_cast<std::uint8_t>(v & 0xFF);
        bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    std::int16_t signed_word(std::size_t at) const { return static_cast<std::int16_t>(word(at)); }
    const char* chars(std::size_t at) const { return reinterpret_cast<const char*>(bytes.data() + at); }
    char* chars(std::size_t at) { return reinterpret_cast<char*>(bytes.data() + at); }
    // Writes `text` into the `length` bytes at `at`, cut to fit, the rest
    // filled with `fill`.
    void set_chars(std::size_t at, std::size_t length, std::string_view text, char fill) {
        for (std::size_t i = 0; i < length; ++i) bytes[at + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : fill);
    }
};

// An 8-character name field: net names, module type names, module names,
// timestamps. Blank-filled, no terminator.
constexpr std::size_t kNameLength = 8;
struct NameField {
    std::array<char, kNameLength> chars{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    bool operator==(const NameField&) const = default;
};

// Byte-for-byte compare of two 8-character fields: case and blanks count.
inline bool same_name(const char* a, const char* b) { return std::memcmp(a, b, kNameLength) == 0; }
inline bool same_name(const char* field, const NameField& name) { return same_name(field, name.chars.data()); }

// A board has copper layers 1 to kCopperLayers; layer L is stored as L - 1
// in the high nibble of a layer byte.
constexpr int kCopperLayers = 16;
constexpr std::uint8_t kLayerMask = 0xF0;
constexpr std::uint8_t layer_code(int layer) { return static_cast<std::uint8_t>((layer - 1) << 4); }
constexpr int layer_of(std::uint8_t layer_byte) { return (layer_byte >> 4) + 1; }
constexpr bool on_layer_code(std::uint8_t layer_byte, std::uint8_t code) { return (layer_byte & kLayerMask) == code; }

// A pad's identity as a net member: its word offset from the module section
// start. A track's `net` holds the NetId of one pad of its net; 0 is no net.
using NetId = std::uint16_t;

constexpr std::uint32_t kHeaderSize = 48;
constexpr NetId net_id_at(std::uint32_t pad_position) {
    return static_cast<NetId>((pad_position - kHeaderSize) >> 1);
}

// File positions where each section ends, from the header's 16-bit counts,
// added in 32 bits. The track section end is the expected file length.
struct SectionEnds {
    std::uint32_t modules = kHeaderSize;
    std::uint32_t texts = kHeaderSize;
    std::uint32_t edges = kHeaderSize;
    std::uint32_t tracks = kHeaderSize;
};

constexpr std::uint8_t kBoardMark = 0xAD;
constexpr std::uint8_t kModuleMark = 0xAA;

struct BoardHeader : Image<kHeaderSize> {
    static constexpr std::size_t kBoardName = 0, kVersionMark = 8, kLayerTop = 11, kModuleWords = 30,
                                 kTextBytes = 32, kEdgeCount = 34, kTrackCount = 36, kBoardNameExt = 44;
    static constexpr std::size_t kBoardNameExtLength = 4;

    const char* board_name() const { return chars(kBoardName); }
    const char* board_name_ext() const { return chars(kBoardNameExt); }
    std::uint8_t version_mark() const { return byte(kVersionMark); }
    bool is_board() const { return version_mark() == kBoardMark; }
    std::uint8_t layer_top() const { return byte(kLayerTop); }
    void set_layer_top(std::uint8_t v) { set_byte(kLayerTop, v); }
    std::uint16_t module_words() const { return word(kModuleWords); }
    void set_module_words(std::uint16_t v) { set_word(kModuleWords, v); }
    std::uint16_t text_bytes() const { return word(kTextBytes); }
    void set_text_bytes(std::uint16_t v) { set_word(kTextBytes, v); }
    std::uint16_t edge_count() const { return word(kEdgeCount); }
    void set_edge_count(std::uint16_t v) { set_word(kEdgeCount, v); }
    std::uint16_t track_count() const { return word(kTrackCount); }
    void set_track_count(std::uint16_t v) { set_word(kTrackCount, v); }

    SectionEnds section_ends() const {
        SectionEnds e;
        e.modules = kHeaderSize + 2u * module_words();
        e.texts = e.modules + text_bytes();
        e.edges = e.texts + 8u * edge_count();
        e.tracks = e.edges + 8u * track_count();
        return e;
    }
};

// Record counts of a module block, from its header's offsets: unsigned 16-bit
// subtraction and division, remainder dropped.
struct BlockCounts {
    std::uint16_t outlines = 0, names = 0, pads = 0;
};

struct ModuleHeader : Image<48> {
    static constexpr std::size_t kTimestamp = 0, kModuleMark = 8, kY = 20, kX = 22, kOutlineStart = 28,
                                 kNameStart = 30, kPadStart = 32, kModuleEnd = 34, kFilename = 38;

    const char* timestamp() const { return chars(kTimestamp); }
    // A timestamp written by a program is filled with zero bytes.
    void set_timestamp(std::string_view text) { set_chars(kTimestamp, kNameLength, text, '\0'); }
    bool is_module() const { return byte(kModuleMark) == boardkit::kModuleMark; }
    std::int16_t y() const { return signed_word(kY); }
    std::int16_t x() const { return signed_word(kX); }
    const char* filename() const { return chars(kFilename); }

    BlockCounts counts() const {
        auto diff = [this](std::size_t hi, std::size_t lo) {
            return static_cast<std::uint16_t>(word(hi) - word(lo));
        };
        return {static_cast<std::uint16_t>(diff(kNameStart, kOutlineStart) / 6),
                static_cast<std::uint16_t>(diff(kPadStart, kNameStart) / 24),
                static_cast<std::uint16_t>(diff(kModuleEnd, kPadStart) / 24)};
    }
};

struct OutlineRecord : Image<6> {};

struct NameRecord : Image<24> {
    static constexpr std::size_t kText = 4, kSizeV = 13, kSizeH = 15;
    const char* text() const { return chars(kText); }
    void set_text(std::string_view text) { set_chars(kText, kNameLength, text, ' '); }
    std::uint16_t size_v() const { return word(kSizeV); }
    void set_size_v(std::uint16_t v) { set_word(kSizeV, v); }
    std::uint16_t size_h() const { return word(kSizeH); }
    void set_size_h(std::uint16_t v) { set_word(kSizeH, v); }
};

struct PadRecord : Image<24> {
    static constexpr std::size_t kPadName = 0, kNetName = 4, kShape = 12, kSizeX = 13, kSizeY = 15, kDrill = 19,
                                 kY = 20, kX = 22;
    static constexpr std::size_t kPadNameLength = 4;
    const char* pad_name() const { return chars(kPadName); }
    const char* net_name() const { return chars(kNetName); }
    void set_net_name(const NameField& name) { set_chars(kNetName, kNameLength, {name.chars.data(), kNameLength}, ' '); }
    std::uint8_t shape() const { return byte(kShape); }
    std::uint16_t size_x() const { return word(kSizeX); }
    void set_size_x(std::uint16_t v) { set_word(kSizeX, v); }
    std::uint16_t size_y() const { return word(kSizeY); }
    void set_size_y(std::uint16_t v) { set_word(kSizeY, v); }
    std::uint8_t drill() const { return byte(kDrill); }
    void set_drill(std::uint8_t v) { set_byte(kDrill, v); }
    std::int16_t y() const { return signed_word(kY); }
    std::int16_t x() const { return signed_word(kX); }
};

// A free text: 24 bytes, then `length` characters.
struct TextRecord : Image<24> {
    static constexpr std::size_t kLength = 12, kSizeH = 13, kSizeV = 15, kOrient = 17, kTextFlags = 18,
                                 kTextLayer = 19, kY = 20, kX = 22;
    static constexpr std::size_t kMaxChars = 255;
    std::uint8_t length() const { return byte(kLength); }
    std::uint16_t size_h() const { return word(kSizeH); }
    std::uint16_t size_v() const { return word(kSizeV); }
    std::uint8_t orient() const { return byte(kOrient); }
    std::uint8_t text_flags() const { return byte(kTextFlags); }
    std::uint8_t text_layer() const { return byte(kTextLayer); }
    void set_text_layer(std::uint8_t v) { set_byte(kTextLayer, v); }
    std::int16_t y() const { return signed_word(kY); }
    std::int16_t x() const { return signed_word(kX); }
};

struct EdgeRecord : Image<8> {
    static constexpr std::size_t kCont = 0, kY = 2, kX = 4;
    bool starts_polyline() const { return byte(kCont) == 0; }
    std::int16_t y() const { return signed_word(kY); }
    std::int16_t x() const { return signed_word(kX); }
};

// One point of a track run or a zone. `ltc`: layer nibble, bit 3 zone point,
// bit 0 continuation point (clear: first point of a run).
constexpr std::uint8_t kZonePoint = 0x08;
constexpr std::uint8_t kContinuation = 0x01;

struct TrackRecord : Image<8> {
    static constexpr std::size_t kLtc = 0, kWidth = 1, kY = 2, kX = 4, kNet = 6;
    std::uint8_t ltc() const { return byte(kLtc); }
    void set_ltc(std::uint8_t v) { set_byte(kLtc, v); }
    std::uint8_t width() const { return byte(kWidth); }
    void set_width(std::uint8_t v) { set_byte(kWidth, v); }
    std::int16_t y() const { return signed_word(kY); }
    std::int16_t x() const { return signed_word(kX); }
    NetId net() const { return word(kNet); }
    void set_net(NetId v) { set_word(kNet, v); }
    bool is_continuation() const { return (ltc() & kContinuation) != 0; }
    bool is_zone() const { return (ltc() & kZonePoint) != 0; }
};

}  // namespace boardkit
