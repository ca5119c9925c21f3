// An IPC-D-356A netlist, the file a board house's electrical test is
// programmed from: one fixed-column record a pad (317 through a hole, 327 on
// the surface) and one a via, with the net, the reference and pin, the hole,
// the side a probe reaches it from, its place and its size, in tenths of a
// mil (inches to four decimals, "UNITS CUST 0"), X right, Y up.
#pragma once

#include <string>
#include <vector>

#include "boardkit/model/board_model.h"
#include "boardkit/photoplot/drill_file.h"
#include "boardkit/format/file_stream.h"

namespace boardkit {

// The record's net field holds 14 printable characters: a control byte of a
// name stands as '?', and a longer name is cut to 14; a name that would
// then meet another net's ends in "~N" instead, the lowest N that keeps
// every net apart. One name a net of `board.nets`, in order.
std::vector<std::string> ipc_net_names(const BoardModel& board);

// A via of the netlist: a one-point run standing on a hole of its own.
struct IpcVia {
    int x = 0, y = 0;
    int width = 0;  // mils
    int hole = 0;   // mils
    int net = -1;   // index into the board's nets, -1 none
    bool tented = true;  // the masks cover it on both sides
};

// Writes the netlist of `board` (`job`: the name the header gives it).
void write_ipc_netlist(const BoardModel& board, const std::vector<IpcVia>& vias, std::string_view job, ByteWriter& out);

}  // namespace boardkit
