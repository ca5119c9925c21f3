// The runs shared by the programs that change the name of one number in
// every module, HAXOLI (its text sizes) and LIRAXO (its text wiped): a run
// reads in.brd, asks to proceed and writes out.brd.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bad_boards.h"
#include "tests/support/frame_paths.h"
#include "tests/support/module_edit.h"
#include "tests/support/runner.h"

namespace fixture {

struct NameRule {
    std::string program;
    std::string head;  // the banner
};

// Three modules: U1 with three names, R1 with two (the value `r1_value`),
// one without names.
inline Board named_board(const std::string& r1_value) {
    Board b;
    Module u;
    u.outlines = 1;
    u.names = {{"U1", 60, 50, 0x11}, {"7400", 40, 30, 0x22}, {"EXTRA", 25, 25, 0x33}};
    u.pads = {{"1", "GND"}};
    Module r;
    r.filename = "R0805";
    r.names = {{"R1", 50, 40, 0x44}, {r1_value, 50, 40, 0x55}};
    Module bare;  // no names
    bare.pads = {{"1", "VCC"}};
    b.modules = {u, r, bare};
    b.texts = {{"TOP", 0x00, 60, 70}};
    b.tracks = {{0x00, 12, 0, 0, b.net_id(0, 0)}};
    return b;
}

// What a whole run prints after the confirmation's first line.
inline std::string ran(const NameRule& p, const std::string& described) {
    return p.head + described + kProceed + "YES...\nWorking...\n\nDone.\n";
}

// A run with `args` after in.brd and out.brd that writes `expected` and
// leaves the input as it was.
inline void check_name_run(const NameRule& p, const Board& b, const std::vector<std::string>& args,
                           const std::string& described, const Board& expected, const std::string& what) {
    Sandbox box;
    box.write("in.brd", b.bytes());
    std::vector<std::string> all = {"in.brd", "out.brd"};
    all.insert(all.end(), args.begin(), args.end());
    RunResult r = box.run(p.program, all, "y");
    EXPECT_EQ(r.output, ran(p, described)) << what;
    EXPECT_EQ(r.status, 0) << what;
    EXPECT_EQ(box.read("out.brd"), expected.bytes()) << what;
    EXPECT_EQ(box.read("in.brd"), b.bytes()) << what;
}

// Arguments out of range: the message, status 1, before any file is opened.
inline void check_refused_arguments(const NameRule& p, const Board& b, const std::vector<std::string>& args,
                                    const std::string& message) {
    std::string what;
    for (const std::string& a : args) what += "[" + a + "]";
    Sandbox box;
    box.write("in.brd", b.bytes());
    std::vector<std::string> all = {"in.brd", "out.brd"};
    all.insert(all.end(), args.begin(), args.end());
    RunResult r = box.run(p.program, all, "yy");
    EXPECT_EQ(r.output, p.head + message + "\n") << what;
    EXPECT_EQ(r.status, 1) << what;
    EXPECT_FALSE(box.exists("out.brd")) << what;
}

// The frame paths both programs share, for `args` and their confirmation.
inline std::vector<FramePath> name_rule_frame_paths(const std::vector<std::string>& args, const std::string& confirm) {
    auto with = [&](const std::string& in, const std::string& out) {
        std::vector<std::string> all = {in, out};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    };
    return {
        {"missing input", with("none.brd", "out.brd"), false, "y",
         confirm + "YES...\nERROR: Cannot open INFILE [none.brd]\n", 1},
        {"output cannot be created", with("in.brd", "nodir/out.brd"), false, "y",
         confirm + "YES...\nERROR: Cannot open OUTFILE [nodir/out.brd]\n", 1},
        {"write fails", with("in.brd", "/dev/full"), false, "yy",
         overwrite_question("/dev/full") + "YES...\n" + confirm +
             "YES...\nWorking...\nUnable to close OUTFILE...\n\nDone.\n",
         1},
    };
}

// A bad board ends the run with the walk's message and code; no board is written.
inline void check_name_bad_boards(const NameRule& p, const Board& good, const std::vector<std::string>& args,
                                  const std::string& described) {
    std::vector<std::string> all = {"in.brd", "out.brd"};
    all.insert(all.end(), args.begin(), args.end());
    for (const BadBoard& bad : bad_boards(good)) {
        Sandbox box;
        box.write("in.brd", bad.in);
        RunResult r = box.run(p.program, all, "y");
        EXPECT_EQ(r.output, p.head + described + kProceed + "YES...\nWorking...\n" + bad.message + "\nERROR CODE = " +
                                std::to_string(bad.code) + "\nDone.\n")
            << bad.what;
        EXPECT_EQ(r.status, 1) << bad.what;
        EXPECT_FALSE(box.exists("out.brd")) << bad.what;
    }
}

}  // namespace fixture
