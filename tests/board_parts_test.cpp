// The parts list: modules grouped by value and module file name, references
// in the order a person counts them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boardkit/model/board_parts.h"

using namespace boardkit;

// Letters compare as text but a run of digits as one number, so C2 goes before C10 although '1'
// sorts before '2'. Equal numbers still get an order (C01 before C1), and identical references
// give false, as a strict ordering needs.
TEST(BoardParts, ReferencesCountTheirDigitsAsNumbers) {
    const struct {
        const char *a, *b;
        bool before;
    } cases[] = {
        {"C2", "C10", true}, {"C10", "C2", false}, {"C1", "C1", false}, {"C1", "R1", true},
        {"U1A", "U1B", true}, {"R9", "R10A", true}, {"C01", "C1", true}, {"", "C1", true},
        {"J2", "J", false},
    };
    for (const auto& c : cases) EXPECT_EQ(reference_before(c.a, c.b), c.before) << c.a << " / " << c.b;
}

TEST(BoardParts, ModulesGroupByValueAndFileName) {
    BoardModel board;
    auto add = [&](std::string ref, std::string value, std::string type) {
        ModelModule m;
        m.names = {{std::move(ref)}, {std::move(value)}};
        m.type = std::move(type);
        board.modules.push_back(std::move(m));
    };
    add("C10", "100N", "CK06");
    add("R1", "10K", "RC04");
    add("C2", "100N", "CK06");
    add("C3", "100N", "CK05");
    board.modules.push_back(ModelModule{});  // no names at all
    const std::vector<PartGroup> parts = group_parts(board);
    // Values sort as text, so 100N comes before 10K: '0' is less than 'K' in the third place. The
    // nameless module gets a group with an empty value.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].value, "");
    EXPECT_EQ(parts[1].value + "/" + parts[1].type, "100N/CK05");
    EXPECT_EQ(parts[2].value + "/" + parts[2].type, "100N/CK06");
    // Indices into board.modules: C2 was added third, C10 first.
    EXPECT_EQ(parts[2].modules, (std::vector<int>{2, 0}));
    EXPECT_EQ(parts[3].modules, (std::vector<int>{1}));
}
