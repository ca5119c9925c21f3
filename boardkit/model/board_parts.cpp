/*
 * Groups a board's modules for a parts list through an ordered map keyed by value and type, so the
 * groups come out in byte order without a sort of their own. The map collects module indices, and
 * each group's indices are then sorted by the modules' references.
 */
#include "boardkit/model/board_parts.h"

#include <algorithm>
#include <map>
#include <utility>

namespace boardkit {

namespace {

// Has static storage because the two name lookups return references to it.
const std::string kNoName;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

const std::string& module_reference(const ModelModule& module) {
    return module.names.empty() ? kNoName : module.names[0].text;
}

const std::string& module_value(const ModelModule& module) {
    return module.names.size() < 2 ? kNoName : module.names[1].text;
}

bool reference_before(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            // Compare the two numbers: leading zeros skipped, then length, then digits.
            while (i < a.size() && a[i] == '0') ++i;
            while (j < b.size() && b[j] == '0') ++j;
            // Digit runs are compared as text, so no length of number can overflow. C2 against
            // C10: runs of 1 and 2 digits, so C2 comes first.
            std::size_t ei = i, ej = j;
            while (ei < a.size() && is_digit(a[ei])) ++ei;
            while (ej < b.size() && is_digit(b[ej])) ++ej;
            if (ei - i != ej - j) return ei - i < ej - j;
            const int c = a.compare(i, ei - i, b, j, ej - j);
            if (c != 0) return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // At least one string is used up here; the shorter remainder goes first, C1 before C1A.
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    return a < b;  // same by number (C01, C1): byte order decides
}

std::vector<PartGroup> group_parts(const BoardModel& board) {
    std::map<std::pair<std::string, std::string>, std::vector<int>> groups;
    for (std::size_t m = 0; m < board.modules.size(); ++m) {
        const ModelModule& module = board.modules[m];
        groups[{module_value(module), module.type}].push_back(static_cast<int>(m));
    }
    std::vector<PartGroup> parts;
    parts.reserve(groups.size());
    for (auto& [key, modules] : groups) {
        // Indices went in ascending, and the stable sort keeps that order for modules sharing a
        // reference.
        std::stable_sort(modules.begin(), modules.end(), [&](int a, int b) {
            return reference_before(module_reference(board.modules[a]), module_reference(board.modules[b]));
        });
        parts.push_back({key.first, key.second, std::move(modules)});
    }
    return parts;
}

}  // namespace boardkit
