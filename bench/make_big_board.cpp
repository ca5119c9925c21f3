// Writes the largest board the format allows: a module section of 131,070
// bytes (three modules, 5,455 pads, every pad on net GND), a full text
// section of 65,535 bytes, 65,535 edge points and 65,535 track points, each
// track naming a GND pad; its first edge polyline closes the outline
// around the copper. With "half", every section is as near half its
// largest size as the records allow (module section 65,526 bytes, text
// section 32,767 bytes, 32,767 edge and 32,767 track points): two such
// boards merge into one just under the limits, and a half board has room
// for a route file of 32,767 points. With "dense", the records of the
// largest board (so its size) packed into a square of 3,000 mils: the pads
// overlapping at scattered places, the tracks 32,767 short two-point runs
// crossing each other and the pads, the copper a board check finds densest.
//   make_big_board <OutFile> [half | dense]
#include <cstdio>
#include <cstring>
#include <random>

#include "tests/support/board_builder.h"

using namespace fixture;

int main(int argc, char** argv) {
    const bool half = argc == 3 && std::strcmp(argv[2], "half") == 0;
    const bool dense = argc == 3 && std::strcmp(argv[2], "dense") == 0;
    if (argc != 2 && !half && !dense) {
        std::printf("Usage: make_big_board <OutFile> [half | dense]\n");
        return 1;
    }
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> dense_at(0, 3000), dense_step(-60, 60);
    Board b;
    b.name = half ? "HALFBRD" : "BIGBOARD";
    b.name_ext = ".PCB";
    // 3 x 48 + 6 + 24 x 5455 = 131,070 bytes; half: 3 x 48 + 6 + 24 x 2724 = 65,526.
    const int pads[3] = {half ? 908 : 1819, half ? 908 : 1818, half ? 908 : 1818};
    const int texts = half ? 117 : 234, last_text = half ? 100 : 225, points = half ? 32767 : 65535;
    for (int m = 0; m < 3; ++m) {
        Module mod;
        mod.outlines = m == 0 ? 1 : 0;
        for (int p = 0; p < pads[m]; ++p) {
            const int x = dense ? dense_at(rng) : p, y = dense ? dense_at(rng) : m * 100;
            mod.pads.push_back({std::to_string(p + 1), "GND", 1, 60, 60, 35, static_cast<std::int16_t>(x),
                                static_cast<std::int16_t>(y)});
        }
        b.modules.push_back(mod);
    }
    // 234 x 279 + 249 = 65,535 bytes; half: 117 x 279 + 124 = 32,767.
    for (int t = 0; t < texts; ++t) b.texts.push_back({std::string(255, static_cast<char>('A' + t % 26)), 0x10});
    b.texts.push_back({std::string(static_cast<std::size_t>(last_text), 'Z'), 0x00});
    // The first five edge points close the board's outline around all its
    // copper, so that a fabrication set is cut along it; the rest are open
    // strokes of five points.
    const int far_x = dense ? 3200 : 30100, far_y = dense ? 3200 : 20100;
    const std::int16_t outline[5][2] = {{-200, -200}, {static_cast<std::int16_t>(far_x), -200},
            {static_cast<std::int16_t>(far_x), static_cast<std::int16_t>(far_y)},
            {-200, static_cast<std::int16_t>(far_y)}, {-200, -200}};
    for (int e = 0; e < points; ++e) {
        const std::uint8_t flag = e % 5 == 0 ? 0 : 1;
        if (e < 5)
            b.edges.push_back({flag, outline[e][0], outline[e][1]});
        else
            b.edges.push_back({flag, static_cast<std::int16_t>(e % 30000), static_cast<std::int16_t>(e % 20000)});
    }
    int x = 0, y = 0;
    for (int t = 0; t < points; ++t) {
        if (!dense) x = t % 30000, y = t % 20000;
        else if (t % 2 == 0) x = dense_at(rng), y = dense_at(rng);
        else x += dense_step(rng), y += dense_step(rng);
        b.tracks.push_back({static_cast<std::uint8_t>((t % 2 ? 0x01 : 0x00) | ((t / 2) % 4 << 4)), 12,
                            static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                            b.net_id(static_cast<std::size_t>(t % 3), static_cast<std::size_t>(t % pads[2]))});
    }
    Bytes bytes = b.bytes();
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::printf("Cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
