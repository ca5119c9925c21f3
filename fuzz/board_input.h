// The fuzz data as a board, for the targets that take the board model and
// what the boardkit command writes of it.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "boardkit/format/diagnostics.h"
#include "boardkit/model/board_model.h"
#include "boardkit/model/board_vias.h"
#include "fuzz/memory_file.h"

// Stops the fuzzing run with what broke a rule.
[[noreturn]] inline void fuzz_fault(const char* what) {
    std::fprintf(stderr, "board model: %s\n", what);
    __builtin_trap();
}

// The unnamed file in memory that holds each input in turn: made once a
// process and written over, so that an input costs no file made and
// closed. fd is -1 when it cannot be made.
struct BoardFile {
    int fd = -1;
    std::string path;  // /proc/self/fd/N, for the reader
};

inline const BoardFile& board_file() {
    static const BoardFile file = [] {
        BoardFile f;
        f.fd = ::memfd_create("board", MFD_CLOEXEC);
        f.path = "/proc/self/fd/" + std::to_string(f.fd);
        return f;
    }();
    return file;
}

// Reads the fuzz data as a board file, its warnings' texts into
// `warnings`. A refused board, and every warning, must say why. An error
// without a text also stands for data that cannot be handed to the reader.
inline boardkit::Expected<boardkit::BoardModel> read_fuzz_board(const std::uint8_t* data, std::size_t size,
                                                                std::vector<std::string>& warnings) {
    const BoardFile& file = board_file();
    if (file.fd < 0 || !write_over(file.fd, data, size)) return boardkit::Unexpected{boardkit::Diagnostic{}};
    boardkit::Expected<boardkit::BoardModel> read = boardkit::read_board_model(file.path.c_str(), [&](const boardkit::Diagnostic& d) {
        if (d.text.empty()) fuzz_fault("a warning without a text");
        warnings.push_back(d.text);
    });
    if (!read && read.error().text.empty()) fuzz_fault("a board refused without a message");
    return read;
}

// The one-point runs stand on holes of a drill file: vias, for the check
// and for KiCad.
inline boardkit::BoardHoles one_point_vias(const boardkit::BoardModel& board) {
    std::vector<boardkit::ViaHole> drilled;
    for (const boardkit::ModelRun& run : board.runs)
        if (run.points.size() == 1) drilled.push_back({run.points[0].x, run.points[0].y, 0.035});
    return boardkit::sort_holes(board, drilled);
}
