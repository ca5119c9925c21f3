// The broken boards every walk must survive, made from a good one: a header
// that is no board's, a module without its mark, sections that run past
// their end or are cut short. Each says where the walk stops, so a test can
// state what its program has printed by then.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/board_builder.h"

namespace fixture {

// Where the walk stops: in the header, in the first module, in a later
// module, in the texts or in the tracks.
enum class Stop { kHeader, kFirstModule, kLaterModule, kTexts, kTracks };

struct BadBoard {
    const char* what;
    Bytes in;
    int code;
    std::string message;
    Stop stop;
};

// `good` must have at least two modules and one track; the text cases come
// when it has a text.
inline std::vector<BadBoard> bad_boards(const Board& good) {
    using boardkit::BoardHeader;
    using boardkit::ModuleHeader;
    using boardkit::TextRecord;
    if (good.modules.size() < 2 || good.tracks.empty()) ADD_FAILURE() << "bad_boards needs two modules and a track";
    const Bytes bytes = good.bytes();
    auto offset = [](std::size_t at) { return static_cast<std::ptrdiff_t>(at); };
    auto changed = [&](std::size_t at, std::uint8_t v) {
        Bytes b = bytes;
        b[at] = v;
        return b;
    };
    auto cut = [&](std::size_t size) { return Bytes(bytes.begin(), bytes.begin() + offset(size)); };
    // Where module `m` starts: the size of a board of the modules before it.
    auto module_at = [&](std::size_t m) {
        Board before = good;
        before.modules.resize(m);
        before.texts.clear(), before.edges.clear(), before.tracks.clear();
        return before.bytes().size();
    };
    const std::size_t second = module_at(1), last = module_at(good.modules.size() - 1);
    const std::size_t module_end = BoardHeader::size + 2 * word(bytes, BoardHeader::kModuleWords);
    Bytes short_section = bytes;  // the header announces a word less than the blocks hold
    set_word(short_section, BoardHeader::kModuleWords,
             static_cast<std::uint16_t>(word(bytes, BoardHeader::kModuleWords) - 1));
    Bytes long_last = bytes;  // the last block claims a pad more than the section holds
    set_word(long_last, last + ModuleHeader::kModuleEnd,
             static_cast<std::uint16_t>(word(bytes, last + ModuleHeader::kModuleEnd) + 24));
    const std::string not_a_board = "ERROR: Not an OrCAD/PCB v2.0x file.";
    const std::string not_a_module = "ERROR: Not an OrCAD/PCB module.";
    const std::string corrupt = "\nERROR: PCB file is corrupt.";
    std::vector<BadBoard> bad = {
        {"not a board", changed(BoardHeader::kVersionMark, 0xAC), 1, not_a_board, Stop::kHeader},
        {"empty file", {}, 1, not_a_board, Stop::kHeader},
        {"short header", cut(BoardHeader::size - 1), 1, not_a_board, Stop::kHeader},
        {"bad mark on the first module", changed(BoardHeader::size + ModuleHeader::kModuleMark, 0xAB), 2,
         not_a_module, Stop::kFirstModule},
        {"bad mark on the second module", changed(second + ModuleHeader::kModuleMark, 0x00), 2, not_a_module,
         Stop::kLaterModule},
        {"cut inside the first module", cut(second - 10), 9, corrupt, Stop::kFirstModule},
        {"cut inside the last module", cut(module_end - 1), 9, corrupt, Stop::kLaterModule},
        {"last module past its section", short_section, 9, corrupt, Stop::kLaterModule},
        {"last module's pads past its section", long_last, 9, corrupt, Stop::kLaterModule},
    };
    if (!good.texts.empty()) {
        std::size_t last_text = module_end;
        for (std::size_t t = 0; t + 1 < good.texts.size(); ++t)
            last_text += TextRecord::size + good.texts[t].chars.size();
        const auto length = static_cast<std::uint8_t>(good.texts.back().chars.size() + 1);
        bad.push_back({"last text past its section", changed(last_text + TextRecord::kLength, length), 9, corrupt,
                       Stop::kTexts});
        bad.push_back({"cut inside the first text", cut(module_end + 10), 9, corrupt, Stop::kTexts});
    }
    bad.push_back({"cut inside the last track", cut(bytes.size() - 3), 9, corrupt, Stop::kTracks});
    return bad;
}

}  // namespace fixture
