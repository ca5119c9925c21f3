// The runs shared by the programs that repair a board from a netlist, SOVIK
// (names from the timestamps) and TORVEL (timestamps from the references):
// each reads in.brd and n.net and writes out.brd, and a repair that finds
// nothing copies the board.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/bad_boards.h"
#include "tests/support/frame_paths.h"
#include "tests/support/netlist_fixture.h"
#include "tests/support/runner.h"

namespace fixture {

// What a whole run prints after the banner.
inline const std::string kRepairRun = "Working...\n\nDone.\n";

struct Repair {
    std::string program;
    std::string head;       // the banner
    std::string code_text;  // what comes before a bad board's code
};

inline RunResult run_repair(const Repair& p, Sandbox& box, const Bytes& board, const std::string& net) {
    box.write("in.brd", board);
    box.write("n.net", net);
    return box.run(p.program, {"in.brd", "out.brd", "n.net"});
}

// A run that writes `repaired` and leaves its inputs as they were.
inline void check_repair(const Repair& p, const Bytes& in, const std::string& net, const Bytes& repaired) {
    Sandbox box;
    RunResult r = run_repair(p, box, in, net);
    EXPECT_EQ(r.output, p.head + kRepairRun);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(box.read("out.brd"), repaired);
    EXPECT_EQ(box.read("in.brd"), in);
    EXPECT_EQ(box.read_text("n.net"), net);
}

struct NetlistCase {
    const char* what;
    std::string net;
};

// Netlists that repair nothing: no components, an empty file, and the
// program's own.
inline void check_repairs_nothing(const Repair& p, const Bytes& in, std::vector<NetlistCase> cases) {
    cases.insert(cases.begin(), {{"no components", "( { empty }\r\n)\r\n"}, {"empty file", ""}});
    for (const NetlistCase& c : cases) {
        Sandbox box;
        RunResult r = run_repair(p, box, in, c.net);
        EXPECT_EQ(r.output, p.head + kRepairRun) << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(box.read("out.brd"), in) << c.what;
    }
}

// 1500 resistors: timestamp 20000000 + i, reference Ri, value 1K.
inline std::vector<Component> fifteen_hundred_components() {
    std::vector<Component> components;
    for (int i = 1; i <= 1500; ++i)
        components.push_back({std::to_string(20000000 + i), "RC04", std::string("R") + std::to_string(i), "1K"});
    return components;
}

// A run on `b` that writes one of `allowed`.
inline void check_repaired_as(const Repair& p, const Board& b, const std::vector<Component>& components,
                              const std::vector<Board>& allowed) {
    Sandbox box;
    RunResult r = run_repair(p, box, b.bytes(), netlist(components));
    EXPECT_EQ(r.output, p.head + kRepairRun);
    const Bytes out = box.read("out.brd");
    if (allowed.size() == 1) {
        EXPECT_EQ(out, allowed[0].bytes());
    } else {
        EXPECT_TRUE(std::any_of(allowed.begin(), allowed.end(), [&](const Board& a) { return out == a.bytes(); }));
    }
}

using Pick = std::function<int(int, int)>;

// What a random repair needs of its program: the component that matches
// module number m (which it may change; false: the module is passed by), a
// near miss made of it, and the module as the netlist repairs it.
struct RandomRepair {
    std::function<bool(std::size_t, Module&, Component&, const Pick&)> matching;
    std::function<void(Component&, const Pick&)> near_miss;
    std::function<void(Module&, const std::vector<Component>&)> repaired;
};

// Random boards against random netlists: per module a miss, a match, a
// match listed twice, or a near miss.
inline void check_random_repairs(const Repair& p, const RandomRepair& rule) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        const Pick pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        Board b = random_board(seed);
        std::vector<Component> components = {{"UNUSED01", "DIP8", "U99", "LM358"}};
        for (std::size_t m = 0; m < b.modules.size(); ++m) {
            Component c;
            if (!rule.matching(m, b.modules[m], c, pick)) continue;
            switch (pick(0, 3)) {
                case 0:
                    break;
                case 1:
                    components.push_back(c);
                    break;
                case 2:
                    components.push_back(c);
                    components.push_back(c);
                    break;
                case 3:
                    rule.near_miss(c, pick);
                    components.push_back(c);
                    break;
            }
        }
        std::shuffle(components.begin(), components.end(), rng);
        Board expected = b;
        for (Module& m : expected.modules) rule.repaired(m, components);
        Sandbox box;
        RunResult r = run_repair(p, box, b.bytes(), netlist(components));
        EXPECT_EQ(r.output, p.head + kRepairRun) << seed;
        EXPECT_EQ(box.read("out.brd"), expected.bytes()) << seed;
    }
}

// The frame paths both programs share: argument counts, an input, a
// netlist or an output folder that is not there.
inline std::vector<FramePath> repair_frame_paths(const std::string& usage) {
    return {
        {"too few", {"in.brd", "out.brd"}, false, "", usage, 1},
        {"too many", {"in.brd", "out.brd", "n.net", "x"}, false, "", usage, 1},
        {"missing netlist", {"in.brd", "out.brd", "none.net"}, false, "",
         "ERROR: Cannot open NETLIST file [none.net]\n", 1},
        {"missing input", {"none.brd", "out.brd", "n.net"}, false, "", "ERROR: Cannot open INFILE [none.brd]\n", 1},
        {"output folder missing", {"in.brd", "nodir/out.brd", "n.net"}, false, "",
         "ERROR: Cannot open OUTFILE [nodir/out.brd]\n", 1},
    };
}

// A bad board stops the repair with the walk's message and code; no board is written.
inline void check_bad_boards(const Repair& p, const Board& good, const std::string& net) {
    for (const BadBoard& bad : bad_boards(good)) {
        Sandbox box;
        RunResult r = run_repair(p, box, bad.in, net);
        EXPECT_EQ(r.output,
                  p.head + "Working...\n" + bad.message + p.code_text + std::to_string(bad.code) + "\nDone.\n")
            << bad.what;
        EXPECT_EQ(r.status, 1) << bad.what;
        EXPECT_FALSE(box.exists("out.brd")) << bad.what;
    }
}

}  // namespace fixture
