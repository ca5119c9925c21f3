// Fixture boards made in code: a test states modules, pads, texts, edges and
// tracks; the builder lays out the bytes and computes the header counts and
// the module offsets. The bytes no program reads are set from `fill`, so a
// test can see that they are carried through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "boardkit/format/board_format.h"

namespace fixture {

using Bytes = std::vector<std::uint8_t>;

struct Pad {
    std::string name = "1";
    std::string net = "";
    std::uint8_t shape = 1;
    std::uint16_t size_x = 60, size_y = 60;
    std::uint8_t drill = 35;
    std::int16_t x = 0, y = 0;
    std::uint8_t fill = 0;
};

struct Name {
    std::string text;
    std::uint16_t size_v = 60, size_h = 50;
    std::uint8_t fill = 0;
};

struct Module {
    std::string timestamp = "00000000";
    std::string filename = "DIP14";
    std::int16_t x = 0, y = 0;
    int outlines = 0;
    std::vector<Name> names;
    std::vector<Pad> pads;
    std::uint8_t fill = 0;
};

struct Text {
    std::string chars;
    std::uint8_t layer_byte = 0x00;
    std::uint16_t size_h = 50, size_v = 60;
    std::uint8_t orient = 0, flags = 0;
    std::int16_t x = 0, y = 0;
    std::uint8_t fill = 0;
};

struct Edge {
    std::uint8_t cont = 0;
    std::int16_t x = 0, y = 0;
    std::uint8_t fill = 0;
};

struct Track {
    std::uint8_t ltc = 0x00;
    std::uint8_t width = 12;
    std::int16_t x = 0, y = 0;
    std::uint16_t net = 0;
};

struct Board {
    std::string name = "FIXTURE";
    std::string name_ext = ".PCB";
    std::uint8_t layer_top = 1;
    std::uint8_t fill = 0;
    std::vector<Module> modules;
    std::vector<Text> texts;
    std::vector<Edge> edges;
    std::vector<Track> tracks;

    Bytes bytes() const;
    // NetId of pad `pad` of module `module` in the laid-out board.
    std::uint16_t net_id(std::size_t module, std::size_t pad) const;
};

// A board of random shape and contents, the same for the same seed.
Board random_board(unsigned seed);

// Little-endian word access into laid-out bytes, for tests that make a board lie.
void set_word(Bytes& b, std::size_t at, std::uint16_t v);
std::uint16_t word(const Bytes& b, std::size_t at);
Bytes track_bytes(const std::vector<Track>& tracks);

}  // namespace fixture
