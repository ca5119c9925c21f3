// libFuzzer target for what the boardkit command writes of a board: the
// fuzz data is a board file, and a board the model takes goes through the
// board page with and without the check's findings, the JSON text, the SVG
// picture and the KiCad board, written into a sink, and the fabrication set, written into a folder of
// its own. None may crash, hang or read outside what the model holds; a
// warning or a set that fails says why.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "boardkit/export/board_json.h"
#include "boardkit/export/board_page.h"
#include "boardkit/export/board_svg.h"
#include "boardkit/export/fab_set.h"
#include "boardkit/export/kicad_board.h"
#include "boardkit/format/file_stream.h"
#include "boardkit/model/board_check.h"
#include "fuzz/board_input.h"

using namespace boardkit;

namespace {

// A folder for the fabrication sets, made once a process, written over by
// every input and removed when the process ends.
struct FabFolder {
    std::string path;
    FabFolder() {
        char name[] = "/tmp/boardkit-fuzz-fab.XXXXXX";
        if (::mkdtemp(name) != nullptr) path = name;
    }
    ~FabFolder() {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
};

const std::string& fab_folder() {
    static const FabFolder folder;
    return folder.path;
}

void said(const Diagnostic& d) {
    if (d.text.empty()) fuzz_fault("a warning without a text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> warnings;
    Expected<BoardModel> read = read_fuzz_board(data, size, warnings);
    if (!read) return 0;
    const BoardModel board = std::move(*read);
    const BoardHoles holes = one_point_vias(board);
    ByteWriter sink(-1);
    try {
        // The page marks and lights every finding: open nets with parts of
        // copper alone, loose ends, shorts of pads without a net.
        const BoardCheck check = check_board(board, holes.vias);
        write_board_page(board, &check, sink);
    } catch (const TooDenseBoard&) {
        // Refused with its message: copper packed beyond the check's bound.
    }
    write_board_page(board, nullptr, sink);
    write_board_json(board, warnings, sink);
    SvgOptions options;
    options.mirror = size % 2 == 1;
    options.net_marks = size % 3 == 1;
    write_board_svg(board, options, sink);
    write_kicad_board(board, size % 2 == 0 ? &holes : nullptr, sink, said);

    if (fab_folder().empty()) return 0;
    FabSetOptions fab;
    fab.dir = fab_folder() + "/set";
    fab.base = "board";
    fab.x2_blocks = size % 2 == 0;
    const Expected<std::vector<std::string>> files = write_fab_set(board, fab, said);
    if (!files && files.error().text.empty()) fuzz_fault("a fabrication set failed without a message");
    return 0;
}
