// The runs shared by the programs that change every pad of one size,
// optionally only in modules of one type, and count the pads they changed:
// QUELTA (pad sizes) and WOMBIL (drill sizes). A run reads in.brd, asks to
// proceed and writes out.brd.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/bad_boards.h"
#include "tests/support/frame_paths.h"
#include "tests/support/module_edit.h"
#include "tests/support/runner.h"

namespace fixture {

struct PadRule {
    std::string program;
    std::string head;     // the banner
    std::string counted;  // what follows the count of changed pads
    // Whether a pad is of the old size, and the pad at the new size.
    std::function<bool(const Pad&, int old_size)> matches;
    std::function<void(Pad&, int new_size)> change;
    // The confirmation's first line.
    std::function<std::string(int old_size, int new_size, const std::optional<std::string>& filter)> description;
};

// The board a run makes: the matching pads of the modules the filter lets
// through (all of them without one) at the new size; `count`, how many.
inline Board changed(const PadRule& p, Board b, int old_size, int new_size, const std::optional<std::string>& filter,
                     int* count = nullptr) {
    int n = 0;
    for (Module& m : b.modules) {
        if (filter && field8(m.filename) != *filter) continue;
        for (Pad& pad : m.pads) {
            if (!p.matches(pad, old_size)) continue;
            p.change(pad, new_size);
            ++n;
        }
    }
    if (count) *count = n;
    return b;
}

inline std::string counted(const PadRule& p, int count) { return "\n" + std::to_string(count) + p.counted + "\n"; }

// What a whole run prints.
inline std::string ran(const PadRule& p, const std::string& described, int count) {
    return p.head + described + kProceed + "YES...\nWorking...\n" + counted(p, count) + "\nDone.\n";
}

struct PadRuleCase {
    std::vector<std::string> args;  // after in.brd and out.brd
    std::string described;          // empty: the program's description of the sizes and filter
    int old_size, new_size;
    std::optional<std::string> filter;
    int count;
};

// Runs that change the matching pads, count them, and leave the input as it was.
inline void check_pad_rule_cases(const PadRule& p, const Board& b, const std::vector<PadRuleCase>& cases) {
    for (const PadRuleCase& c : cases) {
        std::string what;
        for (const std::string& a : c.args) what += "[" + a + "]";
        const std::string described =
            c.described.empty() ? p.description(c.old_size, c.new_size, c.filter) : c.described;
        Sandbox box;
        box.write("in.brd", b.bytes());
        std::vector<std::string> args = {"in.brd", "out.brd"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = box.run(p.program, args, "y");
        EXPECT_EQ(r.output, ran(p, described, c.count)) << what;
        EXPECT_EQ(r.status, 0) << what;
        EXPECT_EQ(box.read("out.brd"), changed(p, b, c.old_size, c.new_size, c.filter).bytes()) << what;
        EXPECT_EQ(box.read("in.brd"), b.bytes()) << what;
    }
}

// Random boards whose modules have 0, 1, 2 and 8 names; the sizes from the
// seed and a pad picked by it; on odd seeds a filter, on every other of
// them the picked pad's module type.
inline void check_random_pad_rules(const PadRule& p, unsigned first_seed,
                                   const std::function<int(unsigned seed, const PickedPad&)>& old_size_of,
                                   const std::function<int(unsigned seed)>& new_size_of) {
    static const char* const kFilters[] = {"DIP14", "dip14", "SO8", "CONN10", "R0805", "DIP16"};
    for (unsigned seed = first_seed; seed < first_seed + 24; ++seed) {
        const Board b = board_with_name_counts(seed);
        const PickedPad picked = pick_pad(b, seed);
        const int old_size = old_size_of(seed, picked);
        const int new_size = new_size_of(seed);
        std::vector<std::string> args = {"in.brd", "out.brd", std::to_string(old_size), std::to_string(new_size)};
        std::optional<std::string> filter;
        if (seed % 2) {
            args.push_back(seed % 4 == 1 && picked.module ? picked.module->filename : kFilters[seed / 2 % 6]);
            filter = field8(args.back());
        }
        int count = 0;
        const Bytes expected = changed(p, b, old_size, new_size, filter, &count).bytes();
        Sandbox box;
        box.write("in.brd", b.bytes());
        RunResult r = box.run(p.program, args, "y");
        EXPECT_EQ(r.output, ran(p, p.description(old_size, new_size, filter), count)) << "seed " << seed;
        EXPECT_EQ(box.read("out.brd"), expected) << "seed " << seed;
        EXPECT_EQ(r.status, 0) << "seed " << seed;
    }
}

struct RefusedSizes {
    std::string old_size, new_size, message;
};

// Sizes out of range: the message, status 1, before any file is opened.
inline void check_refused_sizes(const PadRule& p, const Board& b, const std::vector<RefusedSizes>& cases) {
    for (const RefusedSizes& c : cases) {
        Sandbox box;
        box.write("in.brd", b.bytes());
        RunResult r = box.run(p.program, {"in.brd", "out.brd", c.old_size, c.new_size}, "yy");
        EXPECT_EQ(r.output, p.head + c.message + "\n") << c.old_size << " " << c.new_size;
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(box.exists("out.brd"));
    }
}

// The frame paths both programs share, with sizes that change `count` pads
// of the board and their confirmation.
inline std::vector<FramePath> pad_rule_frame_paths(const PadRule& p, const std::string& usage, int old_size,
                                                   int new_size, int count) {
    const std::string o = std::to_string(old_size), n = std::to_string(new_size);
    const std::string confirm = p.description(old_size, new_size, {}) + kProceed;
    return {
        {"too few", {"in.brd", "out.brd", o}, false, "", usage, 1},
        {"missing input", {"none.brd", "out.brd", o, n}, false, "y",
         confirm + "YES...\nERROR: Cannot open INFILE [none.brd]\n", 1},
        {"output cannot be created", {"in.brd", "nodir/out.brd", o, n}, false, "y",
         confirm + "YES...\nERROR: Cannot open OUTFILE [nodir/out.brd]\n", 1},
        {"write fails", {"in.brd", "/dev/full", o, n}, false, "yy",
         overwrite_question("/dev/full") + "YES...\n" + confirm + "YES...\nWorking...\n" + counted(p, count) +
             "Unable to close OUTFILE...\n\nDone.\n",
         1},
    };
}

// A bad board ends the run with the walk's message and code, after the
// count when the modules were all walked; no board is written.
inline void check_pad_rule_bad_boards(const PadRule& p, const Board& good, int old_size, int new_size) {
    int count = 0;
    changed(p, good, old_size, new_size, {}, &count);
    for (const BadBoard& bad : bad_boards(good)) {
        Sandbox box;
        box.write("in.brd", bad.in);
        RunResult r =
            box.run(p.program, {"in.brd", "out.brd", std::to_string(old_size), std::to_string(new_size)}, "y");
        EXPECT_EQ(r.output, p.head + p.description(old_size, new_size, {}) + kProceed + "YES...\nWorking...\n" +
                                (bad.stop >= Stop::kTexts ? counted(p, count) : "") + bad.message + "\nERROR CODE = " +
                                std::to_string(bad.code) + "\nDone.\n")
            << bad.what;
        EXPECT_EQ(r.status, 1) << bad.what;
        EXPECT_FALSE(box.exists("out.brd")) << bad.what;
    }
}

}  // namespace fixture
