// The printer's numbers in columns against printf's: every fill and width
// a report uses, both signs, and the edges of each digit count.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "boardkit/console/printer.h"

namespace {

using boardkit::Printer;

std::string dec_text(long v, int width, char fill) {
    char room[Printer::kFieldRoom];
    return std::string(room, Printer::put_dec_at(room, v, width, fill));
}

std::string hex_text(unsigned long v, int width, char fill) {
    char room[Printer::kFieldRoom];
    return std::string(room, Printer::put_hex_at(room, v, width, fill));
}

std::string printed(const char* format, int width, auto v) {
    char text[128];
    std::snprintf(text, sizeof text, format, width, v);
    return text;
}

// The numbers to a little past a thousand and both signs (every pair of
// digits of either base), then the neighbours of each power of ten and
// sixteen up to the longest.
std::vector<long> values() {
    std::vector<long> v;
    for (long n = 0; n <= 1100; ++n) v.insert(v.end(), {n, -n});
    for (unsigned long p = 1; p <= 1000000000000000000UL; p *= 10)
        for (long d : {-1L, 0L, 1L}) v.insert(v.end(), {static_cast<long>(p) + d, -static_cast<long>(p) - d});
    for (int shift = 4; shift < 64; shift += 4)
        for (long d : {-1L, 0L, 1L}) v.push_back(static_cast<long>(1UL << shift) + d);
    v.insert(v.end(), {LONG_MAX, LONG_MIN});
    return v;
}

TEST(Printer, NumbersFillTheirColumnsAsPrintfDoes) {
    const std::vector<long> all = values();
    for (int width : {0, 1, 2, 3, 4, 5, 6, 8, 21, 32})
        for (long v : all) {
            ASSERT_EQ(dec_text(v, width, ' '), printed("%*ld", width, v)) << width << " " << v;
            ASSERT_EQ(dec_text(v, width, '0'), printed("%0*ld", width, v)) << width << " " << v;
            const unsigned long u = static_cast<unsigned long>(v);
            ASSERT_EQ(hex_text(u, width, '0'), printed("%0*lX", width, u)) << width << " " << u;
            ASSERT_EQ(hex_text(u, width, ' '), printed("%*lX", width, u)) << width << " " << u;
        }
}

}  // namespace
