// A board's parts list: its modules grouped by value and module file name,
// as an assembler orders and places them. One answer for the parts list of
// the set, `boardkit bom` and the board page.
#pragma once

#include <string>
#include <vector>

#include "boardkit/model/board_model.h"

namespace boardkit {

// A module's reference (its first name) and value (its second); "" where
// the module has no such name.
const std::string& module_reference(const ModelModule& module);
const std::string& module_value(const ModelModule& module);

struct PartGroup {
    std::string value, type;      // the modules' value and module file name
    std::vector<int> modules;     // indices into BoardModel::modules, by reference
};

// The groups, ordered by value then file name (byte order); within a group
// the modules in reference order, where a reference's digits count as a
// number (C2 before C10).
std::vector<PartGroup> group_parts(const BoardModel& board);

// True when reference `a` comes before `b` in that order.
bool reference_before(const std::string& a, const std::string& b);

}  // namespace boardkit
