// Writes the largest board the format allows: a module section of 131,070
// bytes (three modules, 5,455 pads, every pad on net GND), a full text
// section of 65,535 bytes, 65,535 edge points and 65,535 track points, each
// track naming a GND pad.
//   make_big_board <OutFile>
#include <cstdio>

#include "tests/support/board_builder.h"

using namespace fixture;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::printf("Usage: make_big_board <OutFile>\n");
        return 1;
    }
    Board b;
    b.name = "BIGBOARD";
    b.name_ext = ".PCB";
    // 3 x 48 + 6 + 24 x 5455 = 131,070 bytes.
    const int pads[3] = {1819, 1818, 1818};
    for (int m = 0; m < 3; ++m) {
        Module mod;
        mod.outlines = m == 0 ? 1 : 0;
        for (int p = 0; p < pads[m]; ++p)
            mod.pads.push_back({std::to_string(p + 1), "GND", 1, 60, 60, 35, static_cast<std::int16_t>(p),
                                static_cast<std::int16_t>(m * 100)});
        b.modules.push_back(mod);
    }
    // 234 x 279 + 249 = 65,535 bytes.
    for (int t = 0; t < 234; ++t) b.texts.push_back({std::string(255, static_cast<char>('A' + t % 26)), 0x10});
    b.texts.push_back({std::string(225, 'Z'), 0x00});
    for (int e = 0; e < 65535; ++e)
        b.edges.push_back({static_cast<std::uint8_t>(e % 5 == 0 ? 0 : 1), static_cast<std::int16_t>(e % 30000),
                           static_cast<std::int16_t>(e % 20000)});
    for (int t = 0; t < 65535; ++t)
        b.tracks.push_back({static_cast<std::uint8_t>((t % 2 ? 0x01 : 0x00) | ((t / 2) % 4 << 4)), 12,
                            static_cast<std::int16_t>(t % 30000), static_cast<std::int16_t>(t % 20000),
                            b.net_id(static_cast<std::size_t>(t % 3), static_cast<std::size_t>(t % 1818))});
    Bytes bytes = b.bytes();
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::printf("Cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
