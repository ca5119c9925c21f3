// The board model reader on boards made by the builder: every field of
// every record kind, nets resolved through NetIds, and the boards it refuses.
#include <gtest/gtest.h>

#include "boardkit/model/board_model.h"
#include "tests/support/runner.h"

using namespace fixture;
using boardkit::BoardModel;
using boardkit::PadShape;

namespace {

// What one read gave, held apart from the Expected so that a test can look at the model, the error
// and the warnings together. Only one of board and error is filled: board stays empty when ok is
// false, error stays empty when ok is true. Warnings are kept in the order they arrived, for
// refused boards too.
struct Read {
    bool ok = false;
    BoardModel board;
    std::string error;
    std::vector<std::string> warnings;
};

// Goes through a real file, because read_board_model takes a path. The sandbox ends with this call
// while the result lives on, so nothing a test checks can depend on the file still being there.
Read read(const Bytes& bytes) {
    Sandbox box;
    box.write("in.brd", bytes);
    Read r;
    const std::string path = box.path("in.brd");
    boardkit::Expected<BoardModel> board = boardkit::read_board_model(path.c_str(), [&](const boardkit::Diagnostic& d) {
        // Checked here once for all the tests that call read(): a warning names the file by the
        // very path the caller passed in.
        EXPECT_EQ(d.path, path);
        r.warnings.push_back(d.text);
    });
    r.ok = static_cast<bool>(board);
    // The model is moved out of the Expected, so each pointer check on a read board below already
    // looks at a model that was moved at least once.
    if (board) r.board = std::move(*board);
    else r.error = board.error().text;
    return r;
}

// Looks for a part of a warning's text in any of the warnings, for tests that don't fix how many
// there are. Tests that do fix it compare r.warnings directly.
bool has_warning(const Read& r, const std::string& part) {
    for (const std::string& w : r.warnings)
        if (w.find(part) != std::string::npos) return true;
    return false;
}

// U1 with one pad of each shape code and an unknown code, on two nets; a
// second module with a pad of no net.
Board shapes_board() {
    Board b;
    b.name = "SHAPES";
    b.name_ext = ".PCB";
    Module u1;
    u1.timestamp = "2F3A1B00";
    u1.filename = "DIP14";
    u1.x = 1500;
    u1.y = -200;
    u1.outlines = 3;
    u1.names = {{"U1", 60, 50}, {"74HC14", 45, 40}};
    // The values run name, net, shape code, the two sizes, drill, x, y. GND and VCC alternate, so
    // each net has pads that are not neighbours, and pad AB brings both the unknown code 9 and an
    // 8-letter net name that fills its field.
    u1.pads = {{"1", "GND", 1, 60, 70, 35, 100, 200},   {"2", "VCC", 2, 80, 40, 30, 200, 200},
               {"3", "GND", 3, 90, 50, 32, 300, 200},   {"4", "VCC", 4, 50, 30, 35, 400, 200},
               {"5", "GND", 5, 40, 120, 0, 500, 200},   {"AB", "CLOCKNET", 9, 66, 66, 20, 600, -300}};
    // The pad's empty net name makes it a pad that has a NetId but belongs to no net, which the
    // track test needs as a case apart from an id that matches no pad.
    Module c1;
    c1.names = {{"C1"}};
    c1.pads = {{"1", "", 1, 60, 60, 35, 10, 10}};
    b.modules = {u1, c1};
    return b;
}

TEST(BoardModel, ModulesAndPadsWithEveryShape) {
    Board b = shapes_board();
    Read r = read(b.bytes());
    ASSERT_TRUE(r.ok) << r.error;
    const BoardModel& m = r.board;
    // The name fills 8 bytes and the extension 4, so the 6 letters of SHAPES are followed by two
    // blanks before .PCB.
    EXPECT_EQ(m.label, "SHAPES  .PCB");
    EXPECT_EQ(m.layers, 2);
    EXPECT_EQ(m.length, b.bytes().size());
    ASSERT_EQ(m.modules.size(), 2u);
    const auto& u1 = m.modules[0];
    EXPECT_EQ(u1.x, 1500);
    EXPECT_EQ(u1.y, -200);
    EXPECT_EQ(u1.timestamp, "2F3A1B00");
    EXPECT_EQ(u1.type, "DIP14");
    EXPECT_EQ(u1.outlines, 3);
    // Positions are byte offsets in the file; the first module comes right after the 48-byte board
    // header.
    EXPECT_EQ(u1.position, 48u);
    ASSERT_EQ(u1.names.size(), 2u);
    EXPECT_EQ(u1.names[1].text, "74HC14");
    EXPECT_EQ(u1.names[1].size_v, 45);
    EXPECT_EQ(u1.names[1].size_h, 40);
    // Board header 48, module header 48, 3 outlines of 6 bytes, 2 names of 24 and 6 pads of 24 put
    // the second module at byte 306.
    EXPECT_EQ(m.modules[1].position, 48u + 48 + 18 + 48 + 24 * 6);

    // Indexed like u1.pads: codes 1 to 5 in order, then code 9, which falls back to round. The raw
    // code stays in shape_code, so the fallback loses nothing.
    const PadShape drawn[] = {PadShape::round, PadShape::rectangle, PadShape::obround,
                              PadShape::smd,   PadShape::finger,    PadShape::round};
    ASSERT_EQ(u1.pads.size(), 6u);
    for (std::size_t i = 0; i < u1.pads.size(); ++i) {
        const auto& pad = u1.pads[i];
        const Pad& made = b.modules[0].pads[i];
        EXPECT_EQ(pad.name, made.name);
        EXPECT_EQ(pad.net, made.net);
        EXPECT_EQ(pad.shape_code, made.shape);
        EXPECT_EQ(pad.shape, drawn[i]) << "pad " << made.name;
        EXPECT_EQ(pad.size_x, made.size_x);
        EXPECT_EQ(pad.size_y, made.size_y);
        EXPECT_EQ(pad.drill, made.drill);
        EXPECT_EQ(pad.x, made.x);
        EXPECT_EQ(pad.y, made.y);
        EXPECT_EQ(pad.id, b.net_id(0, i));
    }
    // Drilled and not SMD: copper on every layer. The SMD pad is drilled 35
    // mils in its record and still is no hole; the finger has no drill.
    EXPECT_TRUE(u1.pads[0].plated_hole());
    EXPECT_FALSE(u1.pads[3].plated_hole());
    EXPECT_FALSE(u1.pads[4].plated_hole());

    // The exact count matters: a board with every known shape, a pad of no net and no tracks gives
    // no warning besides the one for code 9.
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0], "pad shape code 9 is not known (1 pad, the first pad AB of module U1): drawn round");
}

TEST(BoardModel, NamesAreShownUpToAZeroByteAndNetNamesKeepThem) {
    Board b;
    Module mod;
    // The length is passed along because a string built from the bare literal would end at its
    // first zero byte, and the bytes behind it would never reach the record.
    mod.timestamp = std::string("1234\0\0\0\0", 8);
    mod.names = {{std::string("R7\0X", 4)}};
    mod.pads = {{"1", std::string("GND\0", 4)}, {"2", "GND"}, {"3", "GND"}};
    b.modules = {mod};
    b.name = std::string("AB\0CDEFG", 8);
    Read r = read(b.bytes());
    ASSERT_TRUE(r.ok) << r.error;
    // The name is cut at its zero byte first and then filled up to 8 again: AB and six blanks,
    // with CDEFG gone.
    EXPECT_EQ(r.board.label, "AB      .PCB");
    EXPECT_EQ(r.board.modules[0].timestamp, "1234");
    EXPECT_EQ(r.board.modules[0].names[0].text, "R7");
    // Pads are of one net when their 8 bytes are equal: "GND\0" is another net.
    ASSERT_EQ(r.board.nets.size(), 2u);
    EXPECT_EQ(r.board.nets[0].name, std::string("GND\0", 4));
    EXPECT_EQ(r.board.nets[1].name, "GND");
    EXPECT_EQ(r.board.nets[1].pads.size(), 2u);
}

TEST(BoardModel, TracksNameTheNetOfTheirPadAndUnknownNetIdsAreCounted) {
    Board b = shapes_board();
    // Both ids belong to the second pad of their net, not the first, so the reader has to find a
    // net through any of its pads.
    const std::uint16_t gnd = b.net_id(0, 2), vcc = b.net_id(0, 3), no_net = b.net_id(1, 0);
    const std::uint16_t between = static_cast<std::uint16_t>(gnd + 1);  // inside a pad record
    // Each point is ltc, width, x, y, NetId. The low bit of ltc continues a run, bit 3 marks a
    // zone and the high four bits are the layer less one: 0x19 is a continued zone point on layer
    // 2. The starts 0x00, 0x10, 0x18, 0xF0 and 0x00 cut the nine points into runs of 3, 1, 2, 2
    // and 1.
    b.tracks = {
        {0x00, 12, 0, 0, gnd},       {0x01, 20, 100, 0, gnd},    {0x01, 25, 100, 100, vcc},  // a run of three
        {0x10, 30, 5, 5, 0},                                                                // a dot, no net
        {0x18, 40, 0, 0, vcc},       {0x19, 40, 50, 0, vcc},                                // a zone on layer 2
        {0xF0, 8, 1, 1, no_net},     {0xF9, 8, 2, 2, between},                              // layer 16
        {0x00, 8, 3, 3, 0x7FFF},
    };
    Read r = read(b.bytes());
    ASSERT_TRUE(r.ok) << r.error;
    const BoardModel& m = r.board;
    ASSERT_EQ(m.track_points.size(), 9u);
    ASSERT_EQ(m.runs.size(), 5u);
    const std::size_t sizes[] = {3, 1, 2, 2, 1};
    for (std::size_t i = 0; i < m.runs.size(); ++i) EXPECT_EQ(m.runs[i].points.size(), sizes[i]) << "run " << i;
    // A run holds no points of its own but looks into track_points. The runs before the last take
    // 3 + 1 + 2 + 2 points, so the last one starts at index 8.
    EXPECT_EQ(m.runs[0].points.data(), m.track_points.data());
    EXPECT_EQ(m.runs[4].points.data(), &m.track_points[8]);

    ASSERT_EQ(m.nets.size(), 3u);  // GND, VCC, CLOCKNET in order of first appearance
    EXPECT_EQ(m.nets[0].name, "GND");
    EXPECT_EQ(m.nets[1].name, "VCC");
    EXPECT_EQ(m.nets[2].name, "CLOCKNET");
    EXPECT_EQ(m.nets[0].pads.size(), 3u);
    EXPECT_EQ(m.nets[0].pads[1].module, 0);
    EXPECT_EQ(m.nets[0].pads[1].pad, 2);
    // Counted by each point's own net, not by its run's: the first run gives GND two points and
    // VCC one, and the zone brings VCC to three.
    EXPECT_EQ(m.nets[0].track_points, 2);
    EXPECT_EQ(m.nets[1].track_points, 3);
    EXPECT_EQ(m.nets[2].track_points, 0);

    // A run's net is its first point's; each point keeps its own.
    EXPECT_EQ(m.runs[0].net, 0);
    EXPECT_EQ(m.runs[0].points[2].net_index, 1);
    EXPECT_EQ(m.runs[1].net, -1);
    EXPECT_EQ(m.runs[2].net, 1);
    EXPECT_EQ(m.runs[3].net, -1);  // a pad of no net
    EXPECT_EQ(m.runs[3].points[1].net_index, -1);  // a NetId of no pad: not guessed

    const auto& zone = m.runs[2].points[1];
    EXPECT_TRUE(zone.zone);
    EXPECT_EQ(zone.layer, 2);
    EXPECT_EQ(zone.ltc, 0x19);
    EXPECT_EQ(zone.width, 40);
    EXPECT_EQ(zone.x, 50);
    EXPECT_EQ(zone.net, vcc);
    EXPECT_FALSE(m.runs[0].points[0].zone);
    EXPECT_EQ(m.runs[3].points[0].layer, 16);
    // Zone or track is a property of the point. This run starts with 0xF0, a track point, and goes
    // on with 0xF9, a zone point, without being split.
    EXPECT_TRUE(m.runs[3].points[1].zone);

    // The two are the id inside a pad record and 0x7FFF. NetId 0 and the id of C1's pad leave a
    // point without a net as well, but are not counted as unknown.
    EXPECT_EQ(m.unknown_net_ids, 2);
    char expected[128];
    // Track records come last in the file and take 8 bytes each. The first unknown id is in the
    // last but one, hence 16 bytes before the end.
    std::snprintf(expected, sizeof expected,
            "2 track points name a NetId of no pad (the first 0x%04X, at byte %zu): left without a net", between,
            b.bytes().size() - 16);
    EXPECT_TRUE(has_warning(r, expected)) << r.warnings.back();
}

TEST(BoardModel, TextsEdgesAndLayers) {
    Board b;
    b.layer_top = 5;
    // 0x35 gives layer 4, its high four bits plus one; the low four bits play no part in the
    // layer. The empty text has to show up as a text of its own, not be skipped.
    b.texts = {{std::string("A\xE9\0Z", 4), 0x35, 70, 80, 3, 0x42, -10, 20}, {"", 0x00}};
    // A first value of 0 starts a polyline, 1 continues it. The list opens with a continuation,
    // which must start one too, so the lengths are 2, 3 and 1.
    b.edges = {{1, 5, 5}, {1, 6, 6}, {0, 0, 0}, {1, 1000, 0}, {1, 1000, 800}, {0, 7, 7}};
    // A continuation point first starts a run all the same.
    b.tracks = {{0x01, 12, 1, 1, 0}, {0x01, 12, 2, 2, 0}};
    Bytes bytes = b.bytes();
    // A file longer than announced is still read and only warned of, while a shorter one is
    // refused.
    bytes.insert(bytes.end(), {1, 2, 3});  // after the end the header announces
    Read r = read(bytes);
    ASSERT_TRUE(r.ok) << r.error;
    const BoardModel& m = r.board;
    EXPECT_EQ(m.layers, 6);
    ASSERT_EQ(m.texts.size(), 2u);
    const auto& t = m.texts[0];
    EXPECT_EQ(t.text, std::string("A\xE9\0Z", 4));  // bytes as they are
    EXPECT_EQ(t.layer, 4);
    EXPECT_EQ(t.size_h, 70);
    EXPECT_EQ(t.size_v, 80);
    EXPECT_EQ(t.orient, 3);
    EXPECT_EQ(t.flags, 0x42);
    EXPECT_EQ(t.x, -10);
    EXPECT_EQ(t.y, 20);
    EXPECT_EQ(m.texts[1].text, "");
    EXPECT_EQ(m.texts[1].layer, 1);

    ASSERT_EQ(m.edge_points.size(), 6u);
    ASSERT_EQ(m.edges.size(), 3u);
    EXPECT_EQ(m.edges[0].points.size(), 2u);
    EXPECT_EQ(m.edges[1].points.size(), 3u);
    EXPECT_EQ(m.edges[1].points[2].x, 1000);
    EXPECT_EQ(m.edges[1].points[2].y, 800);
    EXPECT_EQ(m.edges[2].points.size(), 1u);
    ASSERT_EQ(m.runs.size(), 1u);
    EXPECT_EQ(m.runs[0].points.size(), 2u);

    // One warning in all, so a polyline or run that opens with a continuation point is accepted
    // silently.
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0], "3 bytes after the end the header announces (byte " + std::to_string(bytes.size() - 3) +
                                     ") are not read");
}

TEST(BoardModel, AHeaderOfMoreThanSixteenLayersIsWarnedOf) {
    Board b;
    b.layer_top = 20;
    Read r = read(b.bytes());
    ASSERT_TRUE(r.ok) << r.error;
    // The count is layer_top plus one, and it is kept as the header gives it, not cut down to 16.
    EXPECT_EQ(r.board.layers, 21);
    EXPECT_TRUE(has_warning(r, "the header announces 21 layers; copper layers are 1 to 16"));
}

TEST(BoardModel, ABoardMovedKeepsItsEdgesAndRuns) {
    Board b = shapes_board();
    b.edges = {{0, 1, 2}, {1, 3, 4}};
    b.tracks = {{0x00, 12, 1, 1, 0}, {0x01, 12, 2, 2, 0}};
    Read r = read(b.bytes());
    ASSERT_TRUE(r.ok) << r.error;
    // Edges and runs point into edge_points and track_points. Moving a vector hands over its
    // buffer, so those pointers stay good; a change that copied the points instead would leave
    // them aimed at the old model.
    BoardModel moved = std::move(r.board);
    EXPECT_EQ(moved.edges[0].points.data(), moved.edge_points.data());
    EXPECT_EQ(moved.runs[0].points.data(), moved.track_points.data());
    EXPECT_EQ(moved.runs[0].points[1].x, 2);
}

// An outline and a run of thousands of points are each one stretch, the
// points in file order, however the reader takes the records in.
TEST(BoardModel, LongOutlinesAndRunsStayWhole) {
    // Thousands of points would make a vector that grows by appending reallocate many times, so
    // views taken too early would point into freed memory. The comparisons of every point and of
    // the start addresses below would show that.
    Board b;
    constexpr int kPoints = 3000;
    b.edges.push_back({0, 0, 0});
    b.tracks.push_back({0x10, 12, 0, 0, 0});
    for (int i = 1; i < kPoints; ++i) {
        b.edges.push_back({1, static_cast<std::int16_t>(i), static_cast<std::int16_t>(-i)});
        b.tracks.push_back({0x11, 12, static_cast<std::int16_t>(i), static_cast<std::int16_t>(-i), 0});
    }
    // A second polyline and run after the long ones show that these end at the right point: the
    // new ones must begin exactly at index kPoints.
    b.edges.push_back({0, 9, 9});
    b.tracks.push_back({0x00, 8, 9, 9, 0});
    Read r = read(b.bytes());
    ASSERT_TRUE(r.ok) << r.error;
    const BoardModel& m = r.board;
    ASSERT_EQ(m.edges.size(), 2u);
    ASSERT_EQ(m.runs.size(), 2u);
    ASSERT_EQ(m.edges[0].points.size(), static_cast<std::size_t>(kPoints));
    ASSERT_EQ(m.runs[0].points.size(), static_cast<std::size_t>(kPoints));
    for (int i = 0; i < kPoints; ++i) {
        ASSERT_EQ(m.edges[0].points[i].x, i);
        ASSERT_EQ(m.runs[0].points[i].y, -i);
        ASSERT_EQ(m.runs[0].points[i].layer, 2);
    }
    EXPECT_EQ(m.edges[1].points.data(), m.edge_points.data() + kPoints);
    EXPECT_EQ(m.runs[1].points.data(), m.track_points.data() + kPoints);
    EXPECT_EQ(m.runs[1].points[0].width, 8);
}

// Boards the reader refuses, each with the walk's message and what it found.
TEST(BoardModel, RefusesBoardsThatAreNotWholeBoards) {
    Board b = shapes_board();
    b.texts = {{"HELLO", 0x10}};
    b.edges = {{0, 0, 0}, {1, 100, 0}};
    b.tracks = {{0x00, 12, 0, 0, 0}, {0x01, 12, 5, 5, 0}};
    const Bytes whole = b.bytes();
    const std::string length = std::to_string(whole.size());
    // Keeps the first n bytes; n must not exceed the size of the whole board. The header is left
    // as it was, so it goes on announcing the full length.
    auto cut = [&whole](std::size_t n) { return Bytes(whole.begin(), whole.begin() + static_cast<long>(n)); };
    auto with = [&whole](std::size_t at, std::uint8_t v) {
        Bytes bytes = whole;
        bytes[at] = v;
        return bytes;
    };
    Bytes overrun = whole;  // the last pad runs past the module section
    // Byte 30 holds the header's module_words. Lowering it ends the module section before its last
    // pad does, while the file keeps all its bytes, so this is refused for the section and not for
    // the file's length.
    set_word(overrun, 30, static_cast<std::uint16_t>(word(whole, 30) - 4));
    const std::size_t second_module = 48 + 48 + 18 + 48 + 24 * 6;

    // The cuts aim at certain records: 60 is 12 bytes into the first module header, second_module
    // - 5 is inside U1's last pad, and size - 40 is 8 bytes more than the 32 that the two edges
    // and two tracks take, so it falls in the text. All of them report the length, not the record
    // that was hit. Byte 8 holds the mark both in the board header and in a module header.
    struct Case {
        const char* what;
        Bytes bytes;
        std::string error;
    } cases[] = {
            {"empty file", {}, "Not an OrCAD/PCB v2.0x file."},
            {"shorter than a header", cut(40), "Not an OrCAD/PCB v2.0x file."},
            {"wrong format mark", with(8, 0xAC), "Not an OrCAD/PCB v2.0x file."},
            {"second module's mark", with(second_module + 8, 0x00),
             "Not an OrCAD/PCB module. (the module at byte " + std::to_string(second_module) + ")"},
            {"cut in a module header", cut(60), "PCB file is corrupt. (the file has 60 bytes, its header announces " +
                                                        length + ")"},
            {"cut in a pad", cut(second_module - 5), "PCB file is corrupt. (the file has " +
                                                             std::to_string(second_module - 5) +
                                                             " bytes, its header announces " + length + ")"},
            {"cut in the texts", cut(whole.size() - 40), "PCB file is corrupt. (the file has " +
                                                                 std::to_string(whole.size() - 40) +
                                                                 " bytes, its header announces " + length + ")"},
            {"cut in the tracks", cut(whole.size() - 3), "PCB file is corrupt. (the file has " +
                                                                 std::to_string(whole.size() - 3) +
                                                                 " bytes, its header announces " + length + ")"},
            {"module block past its section", overrun, "PCB file is corrupt. (a record runs past the end of its section)"},
    };
    for (const Case& c : cases) {
        Read r = read(c.bytes);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what;
    }
}

TEST(BoardModel, AMissingFileOrAFolderIsNotOpened) {
    Sandbox box;
    // A file that can't be opened is an error only; a warning on top of it fails the test.
    const boardkit::WarningSink none = [](const boardkit::Diagnostic&) { ADD_FAILURE(); };
    const std::string missing = box.path("none.brd");
    const boardkit::Expected<BoardModel> board = boardkit::read_board_model(missing.c_str(), none);
    ASSERT_FALSE(board);
    // message() puts the path before the text, while text is the reason alone. The endings here
    // and below are the system's own wording for ENOENT and EISDIR.
    EXPECT_EQ(board.error().message(), missing + ": cannot open: No such file or directory");
    const boardkit::Expected<BoardModel> folder = boardkit::read_board_model(box.path("").c_str(), none);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().text, "cannot open: Is a directory");
}

// Builder boards of every shape: each record lands in the model once.
TEST(BoardModel, RandomBoardsAreReadWhole) {
    // The seed is part of most failure messages, so that a failing board can be built again by
    // itself.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        Board b = random_board(seed);
        Read r = read(b.bytes());
        ASSERT_TRUE(r.ok) << "seed " << seed << ": " << r.error;
        const BoardModel& m = r.board;
        ASSERT_EQ(m.modules.size(), b.modules.size()) << seed;
        std::size_t pads = 0, net_pads = 0;
        for (std::size_t i = 0; i < b.modules.size(); ++i) {
            pads += b.modules[i].pads.size();
            ASSERT_EQ(m.modules[i].pads.size(), b.modules[i].pads.size()) << seed;
            for (std::size_t k = 0; k < b.modules[i].pads.size(); ++k)
                EXPECT_EQ(m.modules[i].pads[k].id, b.net_id(i, k)) << seed;
        }
        for (const auto& net : m.nets) net_pads += net.pads.size();
        // Not an equality, since pads without a net name are listed under no net.
        EXPECT_LE(net_pads, pads);
        EXPECT_EQ(m.texts.size(), b.texts.size()) << seed;
        EXPECT_EQ(m.edge_points.size(), b.edges.size()) << seed;
        EXPECT_EQ(m.track_points.size(), b.tracks.size()) << seed;
        // Together with the size of track_points this shows that the runs share out the points in
        // full: a point lost between two runs would make the sum too small, one put in two runs
        // too large.
        std::size_t in_runs = 0;
        for (const auto& run : m.runs) in_runs += run.points.size();
        EXPECT_EQ(in_runs, b.tracks.size()) << seed;
    }
}

}  // namespace
