/*
 * Turns a board described in plain structs into the byte image that programs read, and makes
 * random boards for tests. Board::bytes() writes the header first, with its sizes and counts
 * worked out from the vectors, then modules, texts, edges and tracks in that order.
 * Board::net_id() computes a pad's position by the same size arithmetic, so a change to the module
 * layout must be made in both. random_board() relies on net_id() to give its tracks nets that
 * belong to real pads.
 */
#include "tests/support/board_builder.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace fixture {

using namespace boardkit;

namespace {

// Writes exactly `width` bytes: a shorter string is padded with blanks, a longer one cut. "GND" in
// a width of 8 becomes "GND" and five blanks.
template <std::size_t N>
void put_chars(Image<N>& image, std::size_t at, const std::string& s, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) image.set_byte(at + i, i < s.size() ? static_cast<std::uint8_t>(s[i]) : ' ');
}

template <std::size_t N>
void append(Bytes& out, const Image<N>& image) {
    // The old size is taken before the resize, and data() is asked for after it, since growing may
    // move the buffer.
    std::size_t at = out.size();
    out.resize(at + N);
    std::memcpy(out.data() + at, image.data(), N);
}

template <std::size_t N>
void filled(Image<N>& image, std::uint8_t fill) {
    image.bytes.fill(fill);
}

// Bytes one module takes: header, outlines, names, pads. One outline, three names and one pad give
// 48 + 6 + 72 + 24 = 150.
std::uint32_t block_size(const Module& m) {
    return 48u + 6u * static_cast<std::uint32_t>(m.outlines) + 24u * static_cast<std::uint32_t>(m.names.size()) +
           24u * static_cast<std::uint32_t>(m.pads.size());
}

void put_track(Bytes& out, const Track& t) {
    TrackRecord r;
    r.set_ltc(t.ltc);
    r.set_width(t.width);
    // The cast keeps the bit pattern of a negative coordinate: -1 is stored as 0xFFFF.
    r.set_word(TrackRecord::kY, static_cast<std::uint16_t>(t.y));
    r.set_word(TrackRecord::kX, static_cast<std::uint16_t>(t.x));
    r.set_net(t.net);
    append(out, r);
}

}  // namespace

Bytes Board::bytes() const {
    Bytes out;
    BoardHeader h;
    // The fill must come first: the setters below then overwrite their own fields and leave the
    // rest at `fill`.
    filled(h, fill);
    put_chars(h, BoardHeader::kBoardName, name, 8);
    put_chars(h, BoardHeader::kBoardNameExt, name_ext, 4);
    h.set_byte(BoardHeader::kVersionMark, kBoardMark);
    h.set_layer_top(layer_top);
    std::uint32_t module_bytes = 0, text_bytes = 0;
    for (const Module& m : modules) module_bytes += block_size(m);
    for (const Text& t : texts) text_bytes += 24u + static_cast<std::uint32_t>(t.chars.size());
    // The module section is counted in 16-bit words, the text section in bytes. Each term of
    // block_size() is even, so the halving loses nothing (150 bytes are 75 words), while a text of
    // 5 characters takes an odd 29 bytes.
    h.set_module_words(static_cast<std::uint16_t>(module_bytes / 2));
    h.set_text_bytes(static_cast<std::uint16_t>(text_bytes));
    h.set_edge_count(static_cast<std::uint16_t>(edges.size()));
    h.set_track_count(static_cast<std::uint16_t>(tracks.size()));
    append(out, h);

    for (const Module& m : modules) {
        ModuleHeader mh;
        filled(mh, m.fill);
        put_chars(mh, ModuleHeader::kTimestamp, m.timestamp, 8);
        mh.set_byte(ModuleHeader::kModuleMark, kModuleMark);
        mh.set_word(ModuleHeader::kY, static_cast<std::uint16_t>(m.y));
        mh.set_word(ModuleHeader::kX, static_cast<std::uint16_t>(m.x));
        // Offsets count from the start of this module, and the last one equals block_size(m). With
        // one outline, three names and one pad they are 48, 54, 126 and 150.
        std::uint16_t outline_start = 48;
        std::uint16_t name_start = static_cast<std::uint16_t>(outline_start + 6 * m.outlines);
        std::uint16_t pad_start = static_cast<std::uint16_t>(name_start + 24 * m.names.size());
        std::uint16_t module_end = static_cast<std::uint16_t>(pad_start + 24 * m.pads.size());
        mh.set_word(ModuleHeader::kOutlineStart, outline_start);
        mh.set_word(ModuleHeader::kNameStart, name_start);
        mh.set_word(ModuleHeader::kPadStart, pad_start);
        mh.set_word(ModuleHeader::kModuleEnd, module_end);
        put_chars(mh, ModuleHeader::kFilename, m.filename, 8);
        append(out, mh);
        for (int i = 0; i < m.outlines; ++i) {
            OutlineRecord o;
            // Neighbouring bytes and records differ, so a shifted or swapped outline shows up in a
            // comparison. The sum wraps at 256: fill 0xFE, i 1, k 2 gives 0x01.
            for (std::size_t k = 0; k < o.size; ++k) o.set_byte(k, static_cast<std::uint8_t>(m.fill + i + k));
            append(out, o);
        }
        for (const Name& n : m.names) {
            NameRecord r;
            filled(r, n.fill);
            put_chars(r, NameRecord::kText, n.text, 8);
            r.set_size_v(n.size_v);
            r.set_size_h(n.size_h);
            append(out, r);
        }
        for (const Pad& p : m.pads) {
            PadRecord r;
            filled(r, p.fill);
            put_chars(r, PadRecord::kPadName, p.name, 4);
            put_chars(r, PadRecord::kNetName, p.net, 8);
            r.set_byte(PadRecord::kShape, p.shape);
            r.set_size_x(p.size_x);
            r.set_size_y(p.size_y);
            r.set_drill(p.drill);
            r.set_word(PadRecord::kY, static_cast<std::uint16_t>(p.y));
            r.set_word(PadRecord::kX, static_cast<std::uint16_t>(p.x));
            append(out, r);
        }
    }
    for (const Text& t : texts) {
        TextRecord r;
        filled(r, t.fill);
        // The length is one byte, so it can state at most 255 characters; these follow the record
        // directly, without padding or terminator.
        r.set_byte(TextRecord::kLength, static_cast<std::uint8_t>(t.chars.size()));
        r.set_word(TextRecord::kSizeH, t.size_h);
        r.set_word(TextRecord::kSizeV, t.size_v);
        r.set_byte(TextRecord::kOrient, t.orient);
        r.set_byte(TextRecord::kTextFlags, t.flags);
        r.set_text_layer(t.layer_byte);
        r.set_word(TextRecord::kY, static_cast<std::uint16_t>(t.y));
        r.set_word(TextRecord::kX, static_cast<std::uint16_t>(t.x));
        append(out, r);
        out.insert(out.end(), t.chars.begin(), t.chars.end());
    }
    for (const Edge& e : edges) {
        EdgeRecord r;
        filled(r, e.fill);
        r.set_byte(EdgeRecord::kCont, e.cont);
        r.set_word(EdgeRecord::kY, static_cast<std::uint16_t>(e.y));
        r.set_word(EdgeRecord::kX, static_cast<std::uint16_t>(e.x));
        append(out, r);
    }
    for (const Track& t : tracks) put_track(out, t);
    return out;
}

// Walks over the whole modules before this one, then over its header, outlines, names and the pads
// before `pad`. Pad 1 of module 0 with one outline and three names lies at 48 + 48 + 6 + 72 + 24 =
// 198. `module` must be a valid index.
std::uint16_t Board::net_id(std::size_t module, std::size_t pad) const {
    std::uint32_t position = 48;
    for (std::size_t i = 0; i < module; ++i) position += block_size(modules[i]);
    const Module& m = modules[module];
    position += 48u + 6u * static_cast<std::uint32_t>(m.outlines) + 24u * static_cast<std::uint32_t>(m.names.size()) +
                24u * static_cast<std::uint32_t>(pad);
    return net_id_at(position);
}

Board random_board(unsigned seed) {
    std::mt19937 rng(seed);
    // All draws share one generator, so adding, dropping or moving a draw changes everything that
    // follows it for the same seed.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto byte = [&] { return static_cast<std::uint8_t>(pick(0, 255)); };
    auto coord = [&] { return static_cast<std::int16_t>(pick(-2000, 12000)); };
    static const char* const kNets[] = {"GND", "VCC", "CLK", "DATA0", "gnd", "RESET_N", "A", "LONGNET8"};
    static const char* const kTypes[] = {"DIP14", "DIP16", "SO8", "R0805", "dip14", "CONN10"};
    auto net_name = [&] { return pick(0, 3) == 0 ? std::string() : std::string(kNets[pick(0, 7)]); };

    Board b;
    // The remainder keeps the name within its 8-byte field: "RAND999" is the longest.
    b.name = "RAND" + std::to_string(seed % 1000);
    b.layer_top = static_cast<std::uint8_t>(pick(0, 5));
    b.fill = byte();
    int modules = pick(0, 6);
    for (int i = 0; i < modules; ++i) {
        Module m;
        // The sum lies between 10000000 and 19999999, so it has eight digits and fills its field.
        m.timestamp = std::to_string(10000000 + pick(0, 9999999));
        m.filename = kTypes[pick(0, 5)];
        m.x = coord();
        m.y = coord();
        m.outlines = pick(0, 5);
        m.fill = byte();
        // Three modules in four get two names; the others get 0 to 8.
        int names = pick(0, 3) == 0 ? pick(0, 8) : 2;
        for (int k = 0; k < names; ++k)
            m.names.push_back({k == 0 ? "U" + std::to_string(i + 1) : "N" + std::to_string(k), static_cast<std::uint16_t>(pick(20, 100)),
                               static_cast<std::uint16_t>(pick(20, 100)), byte()});
        int pads = pick(0, 10);
        for (int k = 0; k < pads; ++k) {
            Pad p;
            p.name = std::to_string(k + 1);
            p.net = net_name();
            p.shape = static_cast<std::uint8_t>(pick(1, 7));
            p.size_x = static_cast<std::uint16_t>(pick(1, 5) * 10);
            p.size_y = static_cast<std::uint16_t>(pick(1, 5) * 10);
            p.drill = static_cast<std::uint8_t>(pick(0, 60));
            p.x = coord();
            p.y = coord();
            p.fill = byte();
            m.pads.push_back(p);
        }
        b.modules.push_back(m);
    }
    int texts = pick(0, 5);
    for (int i = 0; i < texts; ++i) {
        Text t;
        t.chars = std::string(static_cast<std::size_t>(pick(0, 30)), static_cast<char>('A' + i));
        t.layer_byte = static_cast<std::uint8_t>((pick(0, 15) << 4) | pick(0, 15));
        t.orient = static_cast<std::uint8_t>(pick(0, 3));
        t.flags = byte();
        t.x = coord();
        t.y = coord();
        t.fill = byte();
        b.texts.push_back(t);
    }
    int edges = pick(0, 12);
    // The first edge has `cont` 0, as it has no predecessor; later ones have it one time in five.
    // Braces fix the order of the draws from left to right.
    for (int i = 0; i < edges; ++i)
        b.edges.push_back({static_cast<std::uint8_t>(i == 0 || pick(0, 4) == 0 ? 0 : 1), coord(), coord(), byte()});
    // Ids are collected once the modules are complete, because a pad's position depends on the
    // sizes of the modules before it.
    std::vector<std::uint16_t> ids;
    for (std::size_t i = 0; i < b.modules.size(); ++i)
        for (std::size_t k = 0; k < b.modules[i].pads.size(); ++k) ids.push_back(b.net_id(i, k));
    int tracks = pick(0, 40);
    for (int i = 0; i < tracks; ++i) {
        Track t;
        bool cont = i > 0 && pick(0, 2) != 0;
        // Three draws packed in a byte: 5, 3 and a continued point give 0x50 | 0x06 | 0x01 = 0x57.
        // The first point is never continued.
        t.ltc = static_cast<std::uint8_t>((pick(0, 15) << 4) | (pick(0, 7) << 1) | (cont ? 1 : 0));
        t.width = static_cast<std::uint8_t>(pick(1, 4) * 6);
        t.x = coord();
        t.y = coord();
        // The empty test comes first, so that pick() is never called with an upper bound of -1.
        t.net = ids.empty() || pick(0, 2) == 0 ? 0 : ids[static_cast<std::size_t>(pick(0, static_cast<int>(ids.size()) - 1))];
        b.tracks.push_back(t);
    }
    return b;
}

// Both `at` and `at + 1` must lie inside `b`; the indexing does not check.
void set_word(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint16_t word(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }

// Track records alone, without a board header, laid out by the same put_track() that
// Board::bytes() uses.
Bytes track_bytes(const std::vector<Track>& tracks) {
    Bytes out;
    for (const Track& t : tracks) put_track(out, t);
    return out;
}

}  // namespace fixture
