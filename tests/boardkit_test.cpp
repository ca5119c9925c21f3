// The shared library: record fields, section ends, NetIds, the NetId list,
// arguments, DOS text streams and the section walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "boardkit/console/console.h"
#include "boardkit/format/dos_text.h"
#include "boardkit/format/section_walk.h"
#include "tests/support/runner.h"

using namespace boardkit;
using fixture::Board;
using fixture::Bytes;
using fixture::Sandbox;

namespace {

// The module section is counted in 16-bit words, texts in bytes, edges and tracks in records of 8
// bytes. With each count at 0xFFFF the last end is 1245213, far beyond 16 bits, so a sum kept in
// 16 bits would fail here.
TEST(BoardFormat, SectionEndsAre32BitSums) {
    BoardHeader h;
    h.set_module_words(0xFFFF);
    h.set_text_bytes(0xFFFF);
    h.set_edge_count(0xFFFF);
    h.set_track_count(0xFFFF);
    SectionEnds e = h.section_ends();
    EXPECT_EQ(e.modules, 48u + 131070u);
    EXPECT_EQ(e.texts, e.modules + 65535u);
    EXPECT_EQ(e.edges, e.texts + 8u * 65535u);
    EXPECT_EQ(e.tracks, e.edges + 8u * 65535u);
    // With all counts zero the sections are empty and end right after the 48-byte header.
    EXPECT_EQ(BoardHeader{}.section_ends().tracks, 48u);
}

// Each count is the distance between two neighbouring starts divided by the record size: 13 / 6
// gives 2 outlines, 53 / 24 gives 2 names, 72 / 24 gives 3 pads.
TEST(BoardFormat, BlockCountsDropRemaindersAndWrap) {
    ModuleHeader m;
    m.set_word(ModuleHeader::kOutlineStart, 48);
    m.set_word(ModuleHeader::kNameStart, 48 + 13);
    m.set_word(ModuleHeader::kPadStart, 48 + 13 + 24 * 2 + 5);
    m.set_word(ModuleHeader::kModuleEnd, 48 + 13 + 53 + 24 * 3);
    BlockCounts c = m.counts();
    EXPECT_EQ(c.outlines, 2);
    EXPECT_EQ(c.names, 2);
    EXPECT_EQ(c.pads, 3);
    // 40 - 48 is taken modulo 65536, giving 65528, and 65528 / 6 is 10921 outlines. Callers can
    // therefore get a huge count from starts that are out of order, not a negative one.
    m.set_word(ModuleHeader::kNameStart, 40);  // before the outlines: 16-bit wrap
    EXPECT_EQ(m.counts().outlines, (0x10000 - 8) / 6);
}

TEST(BoardFormat, FieldsAreLittleEndianAndOnlyTheirOwnBytes) {
    TrackRecord t;
    // The filler makes a write that strays into a neighbouring byte visible, as the check of byte
    // 5 shows.
    t.bytes.fill(0x5A);
    t.set_net(0x1234);
    EXPECT_EQ(t.byte(6), 0x34);
    EXPECT_EQ(t.byte(7), 0x12);
    EXPECT_EQ(t.byte(5), 0x5A);
    EXPECT_EQ(t.net(), 0x1234);
    t.set_word(TrackRecord::kX, 0xFFFF);
    EXPECT_EQ(t.x(), -1);
    // A NetId is the distance from the end of the 48-byte header in words: (96 - 48) / 2 = 24 =
    // 0x18. Counting words keeps even a record at the far end of the largest module section within
    // 16 bits.
    EXPECT_EQ(net_id_at(96), 0x18);
    EXPECT_EQ(net_id_at(48 + 131070 - 24), (131070 - 24) / 2);
    // The high four bits hold the layer less one: layer 2 gives 0x10 and 0xF0 gives 16. The low
    // four bits don't count, so 0x19 is still layer 2.
    EXPECT_EQ(layer_code(2), 0x10);
    EXPECT_EQ(layer_of(0x19), 2);
    EXPECT_EQ(layer_of(0xF0), 16);
}

TEST(NetIdListTest, ExactMembershipOfAnySize) {
    NetIdList list;
    EXPECT_FALSE(list.contains(0));
    list.add(0x18);
    list.add(0x30);
    list.add(0xFFFF);
    for (NetId id : {0x18, 0x30, 0xFFFF}) EXPECT_TRUE(list.contains(static_cast<NetId>(id)));
    for (NetId id : {0x0, 0x17, 0x19, 0xFFFE}) EXPECT_FALSE(list.contains(static_cast<NetId>(id)));
    EXPECT_EQ(list.first(), 0x18);
    EXPECT_EQ(list.second(), 0x30);
    NetIdList big;
    // The last id is 24 + 12 * 4999 = 60012, so the cast doesn't wrap and the 5000 ids are
    // distinct; 25 falls between the first two.
    for (int i = 0; i < 5000; ++i) big.add(static_cast<NetId>(24 + 12 * i));
    EXPECT_EQ(big.count(), 5000u);
    EXPECT_TRUE(big.contains(static_cast<NetId>(24 + 12 * 4999)));
    EXPECT_FALSE(big.contains(25));
}

// An argument ends at its first space, is cut to eight characters and filled up with spaces, so a
// leading space leaves a blank name. The comparison heeds case, and a NUL is not the same as a
// space.
TEST(Names, ArgumentsAreCutPaddedAndComparedByteForByte) {
    struct Case {
        const char* arg;
        const char* field;
    };
    const Case cases[] = {{"GND", "GND     "}, {"", "        "}, {"ABCDEFGHIJ", "ABCDEFGH"}, {"A B", "A       "}, {" X", "        "}};
    for (const Case& c : cases) EXPECT_TRUE(same_name(name_argument(c.arg).chars.data(), c.field)) << c.arg;
    EXPECT_FALSE(same_name("GND     ", "gnd     "));
    EXPECT_FALSE(same_name("GND     ", "GNDA    "));
    EXPECT_FALSE(same_name("GND\0    ", "GND     "));
}

// Leading blanks and tabs are skipped, and reading stops at the first character that isn't a
// digit. Results clamp to the signed 16-bit range, so 65537 gives 32767 and not a wrapped 1.
// Unlike atoi, text without a number gives no value instead of 0, and a sign must touch its
// digits.
TEST(Arguments, NumbersReadLikeAtoiButSaturate) {
    struct Case {
        const char* arg;
        std::optional<int> value;
    };
    const Case cases[] = {
        {"12", 12},         {"  -7", -7},      {"+5mils", 5},     {"0", 0},         {"65537", 32767},
        {"-99999", -32768}, {"32767", 32767},  {"-32768", -32768}, {"abc", std::nullopt}, {"", std::nullopt},
        {"-", std::nullopt}, {" + 3", std::nullopt}, {"\t9", 9},   {"00000000000000000000042", 42},
    };
    for (const Case& c : cases) EXPECT_EQ(number_argument(c.arg), c.value) << '"' << c.arg << '"';
}

TEST(DosText, ReadingDropsCarriageReturnsAndEndsAtCtrlZ) {
    Sandbox box;
    // Covers a doubled carriage return, an empty line, a line longer than 64 KiB, and a last line
    // ended by Ctrl-Z (0x1A) with no line break, which must still be returned.
    box.write("t.txt", std::string("one\r\ntwo\r\r\n\r\n") + std::string(70000, 'x') + "\nlast\x1aignored\nmore");
    auto in = DosTextReader::open(box.path("t.txt").c_str());
    ASSERT_TRUE(in);
    std::string line;
    std::vector<std::string> lines;
    while (in->read_line(line)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "one");
    EXPECT_EQ(lines[1], "two");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], std::string(70000, 'x'));
    EXPECT_EQ(lines[4], "last");
    EXPECT_FALSE(in->read_line(line));
}

TEST(DosText, WritingTurnsLineBreaksIntoCrLf) {
    Sandbox box;
    auto out = DosTextWriter::create(box.path("o.txt").c_str());
    ASSERT_TRUE(out);
    out->text("G54D110*\nX1Y2D03*\n");
    // No line break is added after the last character, so the file ends in a bare M.
    out->put_char('M');
    EXPECT_TRUE(out->commit());
    EXPECT_EQ(box.read_text("o.txt"), "G54D110*\r\nX1Y2D03*\r\nM");
    EXPECT_FALSE(DosTextReader::open(box.path("none").c_str()));
}

TEST(FileStream, WriteFailureIsRememberedForTheClose) {
    // On Linux this device opens normally but fails each write with "no space left". The three
    // bytes fit in the buffer, so the error first shows when commit flushes them.
    auto out = ByteWriter::create("/dev/full");
    ASSERT_TRUE(out);
    out->write("abc", 3);
    EXPECT_FALSE(out->lost_data());  // still in the buffer
    EXPECT_FALSE(out->commit());
}

// A large replacement handed to the disk behind the writing: committed, the
// file holds every byte in order (records of odd lengths across the steps,
// some written straight from the record), also over a large old file;
// dropped, the old file stays.
TEST(FileStream, LargeReplacementWrittenBehindIsWholeOrNotAtAll) {
    write_out_behind();
    Sandbox box;
    Bytes big;
    // The i / 997 term keeps the pattern from repeating every 256 bytes, so a block written at the
    // wrong offset shows up in the comparison.
    for (std::size_t i = 0; big.size() < (std::size_t{5} << 20) + 12345; ++i)
        big.push_back(static_cast<std::uint8_t>(i * 131 + i / 997));
    auto write_big = [&](ByteWriter& out) {
        const std::size_t lengths[] = {1, 17, 4093, kStreamBufferSize + 1, 3 * kStreamBufferSize + 5, 100003};
        std::size_t at = 0;
        for (std::size_t i = 0; at < big.size(); ++i) {
            const std::size_t take = std::min(lengths[i % std::size(lengths)], big.size() - at);
            out.write(big.data() + at, take);
            at += take;
        }
    };
    box.write("out.bin", std::string("old"));
    {
        // This writer goes out of scope without a commit, which must leave the old content in
        // place.
        auto dropped = ByteWriter::create(box.path("out.bin").c_str());
        ASSERT_TRUE(dropped);
        write_big(*dropped);
    }
    EXPECT_EQ(box.read_text("out.bin"), "old");
    auto out = ByteWriter::create(box.path("out.bin").c_str());
    ASSERT_TRUE(out);
    write_big(*out);
    ASSERT_TRUE(out->commit());
    EXPECT_TRUE(box.read("out.bin") == big);
    // Reversing keeps the length but changes the content, so bytes left over from the previous
    // large file would be noticed.
    std::reverse(big.begin(), big.end());
    auto over_large = ByteWriter::create(box.path("out.bin").c_str());
    ASSERT_TRUE(over_large);
    write_big(*over_large);
    ASSERT_TRUE(over_large->commit());
    EXPECT_TRUE(box.read("out.bin") == big);
}

// A walk that changes nothing, run on a board file in a sandbox.
int copy_board(const Sandbox& box, const Bytes& board, Bytes& copied) {
    box.write("in.brd", board);
    auto in = ByteReader::open(box.path("in.brd").c_str());
    auto out = ByteWriter::create(box.path("out.brd").c_str());
    int result = SectionWalk(*in, *out).run();
    // Commit even if the walk failed: callers compare the part written before the stop, and
    // without a commit out.brd wouldn't receive it.
    out->commit();
    copied = box.read("out.brd");
    return result;
}

TEST(SectionWalkTest, UnchangedWalkCopiesEveryByteUpToTheTrackSectionEnd) {
    Sandbox box;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        Bytes board = fixture::random_board(seed).bytes();
        Bytes copied;
        EXPECT_EQ(copy_board(box, board, copied), 0) << seed;
        EXPECT_EQ(copied, board) << seed;
        board.push_back(0xEE);  // bytes beyond the track section end stay behind
        EXPECT_EQ(copy_board(box, board, copied), 0) << seed;
        EXPECT_EQ(copied.size(), board.size() - 1) << seed;
    }
}

// Records are copied whole or not at all: at a bad one the walk stops, and the output is the
// input's prefix up to that record's start. A rejected header gives 1 and no output, a bad module
// mark gives 2, and the other faults here give kCorruptResult.
TEST(SectionWalkTest, BadFilesStopWithTheirResultAndKeepWhatWasWritten) {
    Board b;
    fixture::Module m;
    m.pads = {{"1", "A"}};
    b.modules = {m, m};
    b.texts = {{"TXT"}};
    b.tracks = {{0, 10, 0, 0, 0}, {1, 10, 5, 5, 0}};
    const Bytes good = b.bytes();
    // Each module takes 72 bytes, a 48-byte header and one 24-byte pad, so the texts start at 48 +
    // 144.
    const std::size_t second_module = 48 + 72;
    struct Case {
        const char* what;
        Bytes board;
        int result;
        std::size_t written;
    };
    Bytes bad_mark = good;
    bad_mark[second_module + 8] = 0;
    Bytes block_too_long = good;
    fixture::set_word(block_too_long, second_module + 34, 48 + 48);  // two pads in a one-pad section
    Bytes text_too_long = good;
    fixture::set_word(text_too_long, 32, 20);
    Bytes header_only(good.begin(), good.begin() + 48);
    // The cut leaves the second module's header complete but its pad two bytes long; not even that
    // header may reach the output.
    Bytes module_cut(good.begin(), good.begin() + static_cast<long>(second_module + 50));
    // One missing byte costs the whole 8-byte last track, while the track before it is kept.
    Bytes track_cut(good.begin(), good.end() - 1);
    Bytes not_board = good;
    not_board[8] = 0xAE;
    const Case cases[] = {
        {"bad module mark", bad_mark, 2, second_module},
        {"block past its section", block_too_long, kCorruptResult, second_module},
        {"text past its section", text_too_long, kCorruptResult, 48 + 144},
        {"file ends after the header", header_only, kCorruptResult, 48},
        {"file ends inside a module", module_cut, kCorruptResult, second_module},
        {"file ends inside a track", track_cut, kCorruptResult, good.size() - 8},
        {"not a board", not_board, 1, 0},
        {"shorter than a header", Bytes(good.begin(), good.begin() + 47), 1, 0},
    };
    Sandbox box;
    for (const Case& c : cases) {
        Bytes copied;
        EXPECT_EQ(copy_board(box, c.board, copied), c.result) << c.what;
        EXPECT_EQ(copied, Bytes(c.board.begin(), c.board.begin() + static_cast<long>(c.written))) << c.what;
    }
}

TEST(SectionWalkTest, HeaderPatchRewritesTheTrackCount) {
    Sandbox box;
    auto out = ByteWriter::create(box.path("p.brd").c_str());
    Bytes board = fixture::random_board(3).bytes();
    out->write(board.data(), board.size());
    // The header has already gone to the writer, so the patch must change bytes behind the current
    // end, and do so before the commit.
    patch_track_count(*out, 0xBEEF);
    EXPECT_TRUE(out->commit());
    Bytes patched = box.read("p.brd");
    EXPECT_EQ(fixture::word(patched, 36), 0xBEEF);
    // With the two count bytes put back, the full comparison proves that the patch touched nothing
    // else and left the length alone.
    patched[36] = board[36];
    patched[37] = board[37];
    EXPECT_EQ(patched, board);
}

}  // namespace
