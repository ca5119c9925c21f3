// The board records at their byte offsets. Every record image is filled with
// its own offsets (byte n holds n), so each field reads back the offsets it
// covers, low byte first; the fixture builder writes through the same named
// fields, so only these literal offsets tell a misplaced field.
#include <gtest/gtest.h>

#include "boardkit/format/board_format.h"

using namespace boardkit;

namespace {

template <class Record>
Record numbered() {
    Record r;
    for (std::size_t i = 0; i < r.size; ++i) r.set_byte(i, static_cast<std::uint8_t>(i));
    return r;
}

// The offset of a name field within its record.
template <class Record>
std::size_t at(const Record& r, const char* field) {
    return static_cast<std::size_t>(field - r.chars(0));
}

// A setter changes exactly the bytes [from, from + width) and nothing else.
template <class Record, class Set>
void writes_only(Set set, std::size_t from, std::size_t width, const char* what) {
    Record r = numbered<Record>();
    set(r);
    for (std::size_t i = 0; i < r.size; ++i) {
        const bool own = i >= from && i < from + width;
        EXPECT_EQ(r.byte(i) != static_cast<std::uint8_t>(i), own) << what << " byte " << i;
    }
}

TEST(BoardLayout, HeaderFieldsLieAtTheirOffsets) {
    const auto h = numbered<BoardHeader>();
    static_assert(BoardHeader::size == 48);
    EXPECT_EQ(at(h, h.board_name()), 0u);
    EXPECT_EQ(h.version_mark(), 8);
    EXPECT_EQ(h.layer_top(), 11);
    EXPECT_EQ(h.module_words(), 0x1F1E);
    EXPECT_EQ(h.text_bytes(), 0x2120);
    EXPECT_EQ(h.edge_count(), 0x2322);
    EXPECT_EQ(h.track_count(), 0x2524);
    EXPECT_EQ(at(h, h.board_name_ext()), 44u);
    writes_only<BoardHeader>([](BoardHeader& r) { r.set_track_count(0xFFFF); }, 36, 2, "track_count");
    writes_only<BoardHeader>([](BoardHeader& r) { r.set_layer_top(0xFF); }, 11, 1, "layer_top");
    EXPECT_FALSE(h.is_board());
    BoardHeader board;
    board.set_byte(8, 0xAD);
    EXPECT_TRUE(board.is_board());
}

TEST(BoardLayout, ModuleHeaderFieldsAndCounts) {
    const auto m = numbered<ModuleHeader>();
    static_assert(ModuleHeader::size == 48);
    EXPECT_EQ(at(m, m.timestamp()), 0u);
    EXPECT_EQ(m.y(), 0x1514);
    EXPECT_EQ(m.x(), 0x1716);
    EXPECT_EQ(at(m, m.filename()), 38u);
    EXPECT_FALSE(m.is_module());
    ModuleHeader block;
    block.set_byte(8, 0xAA);
    EXPECT_TRUE(block.is_module());
    // outline_start 28, name_start 30, pad_start 32, module_end 34.
    block.set_word(28, 48);
    block.set_word(30, 48 + 13);  // 2 outlines, the remainder dropped
    block.set_word(32, 48 + 13 + 3 * 24);
    block.set_word(34, 48 + 13 + 3 * 24 + 5 * 24 + 23);
    const BlockCounts c = block.counts();
    EXPECT_EQ(c.outlines, 2);
    EXPECT_EQ(c.names, 3);
    EXPECT_EQ(c.pads, 5);
}

TEST(BoardLayout, NameAndPadFieldsLieAtTheirOffsets) {
    const auto n = numbered<NameRecord>();
    static_assert(NameRecord::size == 24);
    EXPECT_EQ(at(n, n.text()), 4u);
    EXPECT_EQ(n.size_v(), 0x0E0D);  // vertical first
    EXPECT_EQ(n.size_h(), 0x100F);
    writes_only<NameRecord>([](NameRecord& r) { r.set_size_v(0xFFFF); }, 13, 2, "name size_v");
    writes_only<NameRecord>([](NameRecord& r) { r.set_size_h(0xFFFF); }, 15, 2, "name size_h");

    const auto p = numbered<PadRecord>();
    static_assert(PadRecord::size == 24);
    EXPECT_EQ(at(p, p.pad_name()), 0u);
    EXPECT_EQ(at(p, p.net_name()), 4u);
    EXPECT_EQ(p.shape(), 12);
    EXPECT_EQ(p.size_x(), 0x0E0D);
    EXPECT_EQ(p.size_y(), 0x100F);
    EXPECT_EQ(p.drill(), 19);
    EXPECT_EQ(p.y(), 0x1514);
    EXPECT_EQ(p.x(), 0x1716);
    writes_only<PadRecord>([](PadRecord& r) { r.set_size_x(0xFFFF); }, 13, 2, "pad size_x");
    writes_only<PadRecord>([](PadRecord& r) { r.set_size_y(0xFFFF); }, 15, 2, "pad size_y");
    writes_only<PadRecord>([](PadRecord& r) { r.set_drill(0xFF); }, 19, 1, "pad drill");
}

TEST(BoardLayout, TextEdgeAndTrackFieldsLieAtTheirOffsets) {
    const auto t = numbered<TextRecord>();
    static_assert(TextRecord::size == 24);
    EXPECT_EQ(t.length(), 12);
    EXPECT_EQ(t.size_h(), 0x0E0D);  // horizontal first, unlike a name
    EXPECT_EQ(t.size_v(), 0x100F);
    EXPECT_EQ(t.orient(), 17);
    EXPECT_EQ(t.text_flags(), 18);
    EXPECT_EQ(t.text_layer(), 19);
    EXPECT_EQ(t.y(), 0x1514);
    EXPECT_EQ(t.x(), 0x1716);
    writes_only<TextRecord>([](TextRecord& r) { r.set_text_layer(0xFF); }, 19, 1, "text_layer");

    const auto e = numbered<EdgeRecord>();
    static_assert(EdgeRecord::size == 8);
    EXPECT_TRUE(e.starts_polyline());  // byte 0 holds 0
    EXPECT_EQ(e.y(), 0x0302);
    EXPECT_EQ(e.x(), 0x0504);

    const auto k = numbered<TrackRecord>();
    static_assert(TrackRecord::size == 8 && OutlineRecord::size == 6);
    EXPECT_EQ(k.ltc(), 0);
    EXPECT_EQ(k.width(), 1);
    EXPECT_EQ(k.y(), 0x0302);
    EXPECT_EQ(k.x(), 0x0504);
    EXPECT_EQ(k.net(), 0x0706);
    writes_only<TrackRecord>([](TrackRecord& r) { r.set_net(0xFFFF); }, 6, 2, "net");
    writes_only<TrackRecord>([](TrackRecord& r) { r.set_width(0xFF); }, 1, 1, "width");
    writes_only<TrackRecord>([](TrackRecord& r) { r.set_ltc(0xFF); }, 0, 1, "ltc");

    // ltc 0x19: a zone continuation point on layer 2; 0x10: a track run start on layer 2.
    TrackRecord zone, run;
    zone.set_ltc(0x19);
    run.set_ltc(0x10);
    EXPECT_TRUE(zone.is_zone() && zone.is_continuation());
    EXPECT_EQ(layer_of(zone.ltc()), 2);
    EXPECT_FALSE(run.is_zone() || run.is_continuation());
    EXPECT_TRUE(on_layer_code(run.ltc(), layer_code(2)));
    EXPECT_FALSE(on_layer_code(run.ltc(), layer_code(1)));
    EXPECT_EQ(layer_code(16), 0xF0);
}

}  // namespace
