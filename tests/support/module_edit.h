// Fixtures shared by the tests of the programs that edit pads and module
// names: random boards whose modules have zero, one, two and eight names,
// and a pad picked for a random rule.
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

}  // namespace fixture
