// The runs shared by the programs that move free texts and track points
// between layers, MIRTOK (layers 1 and 2 change places) and NUSKAVE (every
// layer onto two): one pass over in.brd, no question but the overwrite.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/bad_boards.h"
#include "tests/support/frame_paths.h"
#include "tests/support/runner.h"

namespace fixture {

// A layer byte and what the program makes of it.
struct LayerByte {
    std::uint8_t in, out;
};

// What a whole run prints after the banner.
inline const std::string kLayerRun = "Working...\n\nDone.\n";

struct LayerProgram {
    std::string program;
    std::string head;  // the banner
    std::function<Board(Board)> remapped;  // the board a run makes of a board
};

// A run of `in` that writes `out` and leaves the input as it was.
inline void check_layer_run(const LayerProgram& p, const Bytes& in, const Bytes& out, const std::string& what = "") {
    Sandbox box;
    box.write("in.brd", in);
    RunResult r = box.run(p.program, {"in.brd", "out.brd"});
    EXPECT_EQ(r.output, p.head + kLayerRun) << what;
    EXPECT_EQ(r.status, 0) << what;
    EXPECT_EQ(r.errors, "") << what;
    EXPECT_EQ(box.read("out.brd"), out) << what;
    EXPECT_EQ(box.read("in.brd"), in) << what;
}

// A board whose texts and track points hold every layer byte, 0 to 255.
inline Board every_layer_byte_board() {
    Board b;
    for (int v = 0; v < 256; ++v) {
        b.texts.push_back({"X", static_cast<std::uint8_t>(v)});
        b.tracks.push_back({static_cast<std::uint8_t>(v), 10, static_cast<std::int16_t>(v), 0, 0});
    }
    return b;
}

// Random boards run twice, the second time on the first run's output;
// `twice` is what the second run must write, from the input and the first output.
inline void check_random_boards_twice(const LayerProgram& p,
                                      const std::function<Bytes(const Bytes& in, const Bytes& once)>& twice) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        const Board b = random_board(seed);
        Sandbox box;
        box.write("in.brd", b.bytes());
        RunResult first = box.run(p.program, {"in.brd", "once.brd"});
        RunResult second = box.run(p.program, {"once.brd", "twice.brd"});
        EXPECT_EQ(first.output, p.head + kLayerRun) << seed;
        EXPECT_EQ(second.output, p.head + kLayerRun) << seed;
        EXPECT_EQ(box.read("once.brd"), p.remapped(b).bytes()) << seed;
        EXPECT_EQ(box.read("twice.brd"), twice(b.bytes(), box.read("once.brd"))) << seed;
    }
}

// The frame paths both programs share: too many arguments, an overwrite
// left unanswered, an input or an output folder that is not there, a write
// that fails.
inline std::vector<FramePath> layer_frame_paths(const std::string& usage) {
    const std::string question = overwrite_question("out.brd");
    return {
        {"too many", {"in.brd", "out.brd", "x"}, false, "", usage, 1},
        {"overwrite: no key", {"in.brd", "out.brd"}, true, "", question + "Cancelled.\n", 0},
        {"missing input", {"none.brd", "out.brd"}, false, "", "ERROR: Cannot open INFILE [none.brd]\n", 1},
        {"output folder", {"in.brd", "nodir/out.brd"}, false, "", "ERROR: Cannot open OUTFILE [nodir/out.brd]\n", 1},
        {"write fails", {"in.brd", "/dev/full"}, false, "y",
         overwrite_question("/dev/full") + "YES...\nWorking...\nUnable to close OUTFILE...\n\nDone.\n", 1},
    };
}

// A bad board ends the run at once with status 1 and no "Done."; no board
// is written.
inline void check_layer_bad_boards(const LayerProgram& p, const Board& good) {
    for (const BadBoard& bad : bad_boards(good)) {
        Sandbox box;
        box.write("in.brd", bad.in);
        RunResult r = box.run(p.program, {"in.brd", "out.brd"});
        EXPECT_EQ(r.output, p.head + "Working...\n" + bad.message + "\n") << bad.what;
        EXPECT_EQ(r.status, 1) << bad.what;
        EXPECT_FALSE(box.exists("out.brd")) << bad.what;
        EXPECT_EQ(box.read("in.brd"), bad.in) << bad.what;
    }
}

}  // namespace fixture
