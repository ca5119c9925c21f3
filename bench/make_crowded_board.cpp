// Writes a legal board whose copper is piled, crossing or crowded, the
// boards a check or a measure of clearances finds hardest when it compares
// near items pair by pair:
//   piled     RUNS two-point runs all lying over the same two pads, their
//             NetIds alternating between the two pads' nets
//   line      RUNS runs along one line, each overlapping hundreds of others
//   crossing  RUNS long runs, half across and half up the board, a grid of
//             crossings on one layer
//   spot      every pad of the module section on one spot, of two nets, and
//             RUNS one-point runs (dots) on it
//   crowded   RUNS short runs and every pad in a square of 3,000 mils, each
//             pad and track end on one of a hundred places
// RUNS is at most 32,767 (the track section's 65,535 points; the spot's
// dots at most 65,535). Each board has a closed outline round its copper.
//   make_crowded_board <OutFile> <piled | line | crossing | spot | crowded> [RUNS]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "tests/support/board_builder.h"

using namespace fixture;

namespace {

constexpr int kModulePads[3] = {1819, 1818, 1818};  // the module section's 131,070 bytes
constexpr std::uint8_t kContinue = 0x01;

// The pads of three modules, each placed by `at(pad number)`, nets A and B
// in turn.
template <class At>
void add_pads(Board& b, int count, At at) {
    int placed = 0;
    for (int m = 0; m < 3 && placed < count; ++m) {
        Module mod;
        for (int p = 0; p < kModulePads[m] && placed < count; ++p, ++placed) {
            const auto [x, y] = at(placed);
            mod.pads.push_back({std::to_string(p + 1), placed % 2 ? "B" : "A", 1, 60, 60, 35, static_cast<std::int16_t>(x),
                                static_cast<std::int16_t>(y)});
        }
        b.modules.push_back(mod);
    }
}

void add_outline(Board& b, int left, int bottom, int right, int top) {
    const int xs[5] = {left, right, right, left, left}, ys[5] = {bottom, bottom, top, top, bottom};
    for (int i = 0; i < 5; ++i)
        b.edges.push_back({static_cast<std::uint8_t>(i == 0 ? 0 : 1), static_cast<std::int16_t>(xs[i]),
                           static_cast<std::int16_t>(ys[i])});
}

void add_point(Board& b, bool continues, int layer, int width, int x, int y, std::uint16_t net) {
    b.tracks.push_back({static_cast<std::uint8_t>((continues ? kContinue : 0) | (layer - 1) << 4),
                        static_cast<std::uint8_t>(width), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), net});
}

void add_run(Board& b, int x0, int y0, int x1, int y1, std::uint16_t net, int layer = 1, int width = 12) {
    add_point(b, false, layer, width, x0, y0, net);
    add_point(b, true, layer, width, x1, y1, net);
}

Board piled(int runs) {
    Board b;
    add_pads(b, 2, [](int p) { return std::pair(p * 1000, 0); });
    const std::uint16_t ids[2] = {b.net_id(0, 0), b.net_id(0, 1)};
    for (int r = 0; r < runs; ++r) add_run(b, 0, 0, 1000, 0, ids[r % 2]);
    add_outline(b, -100, -100, 1100, 100);
    return b;
}

Board line(int runs) {
    Board b;
    add_pads(b, 2, [](int p) { return std::pair(p * 30000 - 15000, 0); });
    const std::uint16_t ids[2] = {b.net_id(0, 0), b.net_id(0, 1)};
    // Runs 400 mils long, a mil apart: each overlaps some 800 others.
    for (int r = 0; r < runs; ++r) {
        const int x = -15000 + r * 30000 / runs;
        add_run(b, x, 0, x + 400, 0, ids[r % 2]);
    }
    add_outline(b, -15100, -100, 15500, 100);
    return b;
}

Board crossing(int runs) {
    Board b;
    add_pads(b, 2, [](int p) { return std::pair(-30000, p * 60000 - 30000); });
    const std::uint16_t ids[2] = {b.net_id(0, 0), b.net_id(0, 1)};
    const int half = runs / 2, other = runs - half;
    for (int r = 0; r < half; ++r) {
        const int y = -30000 + static_cast<int>(60000LL * r / half);
        add_run(b, -30000, y, 30000, y, ids[r % 2], 1, 2);
    }
    for (int r = 0; r < other; ++r) {
        const int x = -30000 + static_cast<int>(60000LL * r / other);
        add_run(b, x, -30000, x, 30000, ids[r % 2], 1, 2);
    }
    add_outline(b, -30100, -30100, 30100, 30100);
    return b;
}

Board spot(int dots) {
    Board b;
    add_pads(b, kModulePads[0] + kModulePads[1] + kModulePads[2], [](int) { return std::pair(0, 0); });
    const std::uint16_t ids[2] = {b.net_id(0, 0), b.net_id(0, 1)};
    for (int d = 0; d < dots; ++d) add_point(b, false, 1 + d % 2, 30, 0, 0, ids[d % 2]);
    add_outline(b, -100, -100, 100, 100);
    return b;
}

Board crowded(int runs) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> place(0, 99);
    auto at = [&] { const int p = place(rng); return std::pair(p % 10 * 300, p / 10 * 300); };
    Board b;
    add_pads(b, kModulePads[0] + kModulePads[1] + kModulePads[2], [&](int) { return at(); });
    const std::uint16_t ids[2] = {b.net_id(0, 0), b.net_id(0, 1)};
    for (int r = 0; r < runs; ++r) {
        const auto [x0, y0] = at();
        const auto [x1, y1] = at();
        add_run(b, x0, y0, x1, y1, ids[r % 2], 1 + r % 2);
    }
    add_outline(b, -100, -100, 2800, 2800);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    const char* kind = argc >= 3 ? argv[2] : "";
    const int runs = argc == 4 ? std::atoi(argv[3]) : 32767;
    const int most = std::strcmp(kind, "spot") == 0 ? 65535 : 32767;
    if (argc < 3 || argc > 4 || runs < 1 || runs > most) {
        std::printf("Usage: make_crowded_board <OutFile> <piled | line | crossing | spot | crowded> [RUNS]\n");
        return 1;
    }
    Board b;
    if (std::strcmp(kind, "piled") == 0) b = piled(runs);
    else if (std::strcmp(kind, "line") == 0) b = line(runs);
    else if (std::strcmp(kind, "crossing") == 0) b = crossing(runs);
    else if (std::strcmp(kind, "spot") == 0) b = spot(runs);
    else if (std::strcmp(kind, "crowded") == 0) b = crowded(runs);
    else {
        std::printf("Unknown kind of board: %s\n", kind);
        return 1;
    }
    b.name = "CROWDED";
    const Bytes bytes = b.bytes();
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::printf("Cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
