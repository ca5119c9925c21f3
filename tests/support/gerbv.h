// gerbv, the free Gerber and Excellon viewer, as the real reader of the
// files the tests write: it loads a file and exports it again as RS-274-X
// and as a picture, and the test reads back what it drew.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/runner.h"

namespace fixture {

inline constexpr char kGerbv[] = "/usr/bin/gerbv";

// A flash ('F') or the end of a draw ('D') in gerbv's export, in mils, with
// the aperture as gerbv defines it ("C,0.0600").
struct PlotMark {
    char op = 'F';
    long x = 0, y = 0;
    std::string aperture;
    bool operator==(const PlotMark& o) const { return std::tie(op, x, y, aperture) == std::tie(o.op, o.x, o.y, o.aperture); }
    bool operator<(const PlotMark& o) const { return std::tie(op, x, y, aperture) < std::tie(o.op, o.x, o.y, o.aperture); }
};

inline std::ostream& operator<<(std::ostream& os, const PlotMark& m) {
    return os << m.op << "(" << m.x << "," << m.y << " " << m.aperture << ")";
}

// Runs gerbv on `file` of the sandbox, exporting it as RS-274-X and as PNG;
// every run must end with status 0 and print nothing (no error, no
// warning). Answers the flashes and draws of the export, sorted.
inline std::vector<PlotMark> gerbv_marks(const Sandbox& box, const std::string& file) {
    for (const char* format : {"rs274x", "png"}) {
        const std::string out = file + ".gerbv." + format;
        RunResult r = box.run(kGerbv, {"-x", format, "-o", out, file}, "", 60);
        EXPECT_EQ(r.status, 0) << "gerbv -x " << format << " " << file << "\n" << r.errors;
        EXPECT_EQ(r.output + r.errors, "") << "gerbv -x " << format << " " << file;
        EXPECT_TRUE(box.exists(out)) << "gerbv wrote no " << out;
    }
    const std::string text = box.exists(file + ".gerbv.rs274x") ? box.read_text(file + ".gerbv.rs274x") : "";
    std::map<std::string, std::string> apertures;
    std::vector<PlotMark> marks;
    double scale = 1;  // file units a mil
    std::string current;
    long x = 0, y = 0;
    std::size_t from = 0;
    for (std::size_t star; (star = text.find('*', from)) != std::string::npos; from = star + 1) {
        std::string block = text.substr(from, star - from);
        block.erase(std::remove_if(block.begin(), block.end(), [](char c) { return c == '\n' || c == '\r'; }),
                    block.end());
        // A parameter's closing % comes before the next block: a data
        // block after it (a selection after %LPC*%) is no parameter.
        bool parameter = !block.empty() && block[0] == '%';
        while (!block.empty() && block[0] == '%') block.erase(0, 1);
        if (!block.empty() && (block[0] == 'G' || block[0] == 'D' || block[0] == 'X' || block[0] == 'Y')) parameter = false;
        if (block.rfind("FSLAX", 0) == 0) scale = std::pow(10.0, block[6] - '0') / 1000;
        if (block.rfind("ADD", 0) == 0) {
            std::size_t shape = block.find_first_not_of("0123456789", 3);
            std::string code = block.substr(3, shape - 3);
            code.insert(code.begin(), 'D');
            apertures[code] = block.substr(shape);
        }
        if (parameter || block.empty() || block.rfind("G04", 0) == 0) continue;
        std::size_t at = block.rfind("G54", 0) == 0 ? 3 : 0;
        if (block.rfind("G01", 0) == 0) at = 3;
        if (at < block.size() && block[at] == 'D' && block.size() > at + 2 && block.compare(at, 2, "D0") != 0) {
            current = block.substr(at);
            continue;
        }
        auto value = [&](char letter, long& v) {
            std::size_t p = block.find(letter, at);
            if (p != std::string::npos) v = std::lround(std::stol(block.substr(p + 1)) / scale);
        };
        value('X', x);
        value('Y', y);
        if (block.find("D03") != std::string::npos) marks.push_back({'F', x, y, apertures[current]});
        if (block.find("D01") != std::string::npos) marks.push_back({'D', x, y, apertures[current]});
    }
    std::sort(marks.begin(), marks.end());
    return marks;
}

}  // namespace fixture
