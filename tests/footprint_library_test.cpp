// The footprint library of a board: one entry for each distinct module
// shape, its name the module type's, made unique.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boardkit/export/kicad_board.h"

using namespace boardkit;

namespace {

ModelModule module(const std::string& type, int x, int pad_size, int pad_dx = 100) {
    ModelModule m;
    m.type = type;
    m.x = x;
    for (int i = 0; i < 2; ++i) {
        ModelPad p;
        p.name = std::to_string(i + 1);
        p.size_x = p.size_y = pad_size;
        p.x = x + i * pad_dx;
        m.pads.push_back(p);
    }
    return m;
}

}  // namespace

TEST(FootprintLibrary, OneEntryForEachShapeNamedUniquely) {
    BoardModel b;
    b.modules = {module("ROW", 0, 60),          // ROW
                 module("ROW", 500, 60),        // the same shape elsewhere: ROW again
                 module("ROW", 900, 70),        // larger pads: ROW_2
                 module("ROW_2", 1300, 60, 50), // a type named like a suffix: ROW_2 is taken
                 module("ROW", 1700, 60, 200),  // ROW_3
                 module("A:B/C", 2100, 60),     // refused characters as '_'
                 module("", 2500, 60)};         // no type
    const FootprintLibrary library = footprint_library(b);
    const std::vector<std::string> names = {"ROW", "ROW_2", "ROW_2_2", "ROW_3", "A_B_C", "_"};
    EXPECT_EQ(library.names, names);
    EXPECT_EQ(library.entry_of, (std::vector<std::size_t>{0, 0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(library.first, (std::vector<std::size_t>{0, 2, 3, 4, 5, 6}));
}
