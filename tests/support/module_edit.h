// Fixtures shared by the tests of the programs that edit pads and module
// names: random boards whose modules have zero, one, two and eight names,
// and the broken boards every walk must survive.
#pragma once

#include <string>
#include <vector>

#include "tests/support/board_builder.h"

namespace fixture {

// A type name or net name as it lies in its 8-byte field.
inline std::string field8(const std::string& s) {
    std::string f = s.substr(0, 8);
    f.resize(8, ' ');
    return f;
}

// random_board(seed) whose modules have 0, 1, 2 and 8 names in turn.
inline Board board_with_name_counts(unsigned seed) {
    static const std::size_t kCounts[] = {0, 1, 2, 8};
    Board b = random_board(seed);
    for (std::size_t m = 0; m < b.modules.size(); ++m) {
        std::vector<Name>& names = b.modules[m].names;
        const std::size_t count = kCounts[(m + seed) % 4];
        for (std::size_t k = names.size(); k < count; ++k)
            names.push_back({std::string(1, 'N').append(std::to_string(k + 1)), static_cast<std::uint16_t>(20 + k), static_cast<std::uint16_t>(40 + k),
                             static_cast<std::uint8_t>(0xA0 + k)});
        names.resize(count);
    }
    return b;
}

// A pad of the board and its module, picked by `seed`; nullptr on a board
// without pads. Random tests take their sizes and filters from it, so the
// rule has pads to change.
struct PickedPad {
    const Module* module = nullptr;
    const Pad* pad = nullptr;
};
inline PickedPad pick_pad(const Board& b, unsigned seed) {
    std::vector<PickedPad> all;
    for (const Module& m : b.modules)
        for (const Pad& p : m.pads) all.push_back({&m, &p});
    return all.empty() ? PickedPad{} : all[seed % all.size()];
}

// A board that stops a walk. `modules_complete`: the module section was
// walked to its end before the fault.
struct BadBoard {
    const char* what;
    Bytes in;
    int code;
    std::string message;
    bool modules_complete;
};

// `good` must have at least two modules and one track.
inline std::vector<BadBoard> bad_boards(const Board& good) {
    const Bytes bytes = good.bytes();
    Board one = good;
    one.modules.resize(1);
    one.texts.clear(), one.edges.clear(), one.tracks.clear();
    const std::size_t second = one.bytes().size();
    Bytes not_board = bytes;
    not_board[8] = 0xAC;
    Bytes short_header(bytes.begin(), bytes.begin() + 47);
    Bytes bad_mark = bytes;
    bad_mark[second + 8] = 0x00;
    const std::size_t module_end = 48 + 2 * word(bytes, boardkit::BoardHeader::kModuleWords);
    Bytes cut_in_module(bytes.begin(), bytes.begin() + static_cast<long>(module_end) - 1);
    Bytes cut_in_track(bytes.begin(), bytes.end() - 3);
    const std::string not_a_board = "ERROR: Not an OrCAD/PCB v2.0x file.";
    const std::string corrupt = "\nERROR: PCB file is corrupt.";
    return {
        {"not a board", not_board, 1, not_a_board, false},
        {"short header", short_header, 1, not_a_board, false},
        {"bad mark on the second module", bad_mark, 2, "ERROR: Not an OrCAD/PCB module.", false},
        {"cut inside the last module", cut_in_module, 9, corrupt, false},
        {"cut inside the last track", cut_in_track, 9, corrupt, true},
    };
}

}  // namespace fixture
