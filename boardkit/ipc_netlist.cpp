/*
 * Writes a board's pads and vias as an IPC-D-356A netlist in fixed columns. Net names are first
 * made to fit their field without clashing, then each pad is matched to its net through the nets'
 * pad lists. Pads and vias are both turned into a Record, and write_record() alone knows the
 * column layout. Pads come first in module order, then the vias, then the end record.
 */
#include "boardkit/ipc_netlist.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace boardkit {

namespace {

constexpr std::size_t kNetField = 14, kReferenceField = 6, kPinField = 4;
constexpr int kUnitsPerMil = 10;
constexpr long kLargestSize = 9999, kLargestPosition = 999999;  // the fields' digits
constexpr char kNoNet[] = "N/C";
// Access: 00 from both sides (through a hole), 01 from the top.
constexpr int kBothSides = 0, kTopSide = 1;
// Solder mask: 0 open on both sides, 2 open on the top only.
constexpr int kOpenBothSides = 0, kOpenTop = 2;

// Converts mils to tenths of a mil and clamps to what the field can hold: a size of 62 gives 620,
// one of 1200 gives 9999 instead of a fifth digit that would shift the columns.
long units(long mils, long largest) { return std::clamp(mils * kUnitsPerMil, -largest, largest); }

struct Record {
    bool through = false;
    std::string_view net, reference, pin;
    bool via = false;
    int hole = 0;  // mils, 0: none
    int x = 0, y = 0, size_x = 0, size_y = 0;  // size_y 0 for a round pad
};

// Every field has a fixed width after cutting, padding and clamping, so a line is 74 bytes with
// its line break. That keeps it inside the buffer, which matters because n, the length snprintf
// reports, is used both as the next offset and as the count to write.
void write_record(const Record& r, ByteWriter& out) {
    char line[128];
    // The pieces are copied to strings because %s needs a terminating zero, which a string_view
    // does not promise.
    int n = std::snprintf(line, sizeof line, "%s%-14.14s   %-6.6s%c%-4.4s%c", r.through ? "317" : "327",
                          std::string(r.net.substr(0, kNetField)).c_str(),
                          std::string(r.reference.substr(0, kReferenceField)).c_str(), r.pin.empty() ? ' ' : '-',
                          std::string(r.pin.substr(0, kPinField)).c_str(), r.via ? 'M' : ' ');
    // A hole of 35 mils gives D0350P; without a hole six blanks hold the same columns.
    if (r.hole > 0) n += std::snprintf(line + n, sizeof line - n, "D%04ldP", units(r.hole, kLargestSize));
    else n += std::snprintf(line + n, sizeof line - n, "      ");
    // The sign takes one of the seven places, so x = 1250 mils is written X+012500. Negative sizes
    // become 0.
    n += std::snprintf(line + n, sizeof line - n, "A%02dX%+07ldY%+07ldX%04ldY%04ldR000S%d\n",
                       r.through ? kBothSides : kTopSide, units(r.x, kLargestPosition), units(r.y, kLargestPosition),
                       units(std::max(r.size_x, 0), kLargestSize), units(std::max(r.size_y, 0), kLargestSize),
                       r.through ? kOpenBothSides : kOpenTop);
    out.write(line, static_cast<std::size_t>(n));
}

}  // namespace

// Answers one name per net, at the net's own index. Names that fit are claimed in a first pass, so
// a shortened name gives way to them wherever they stand in the list.
std::vector<std::string> ipc_net_names(const BoardModel& board) {
    std::vector<std::string> names(board.nets.size());
    std::set<std::string> taken;
    for (std::size_t i = 0; i < board.nets.size(); ++i)
        if (board.nets[i].name.size() <= kNetField) taken.insert(names[i] = board.nets[i].name);
    for (std::size_t i = 0; i < board.nets.size(); ++i) {
        const std::string& name = board.nets[i].name;
        if (name.size() <= kNetField) continue;
        std::string cut = name.substr(0, kNetField);
        for (unsigned n = 1; taken.count(cut) != 0; ++n) {
            const std::string number = std::to_string(n);
            // The number eats into the name so that the result stays at 14 characters: a taken
            // ADDRESS_BUS_LI becomes ADDRESS_BUS_~1, and the tenth try ADDRESS_BUS~10.
            cut.assign(name, 0, kNetField - 1 - number.size());
            cut += '~';
            cut += number;
        }
        taken.insert(names[i] = cut);
    }
    return names;
}

void write_ipc_netlist(const BoardModel& board, const std::vector<IpcVia>& vias, std::string_view job, ByteWriter& out) {
    const std::vector<std::string> nets = ipc_net_names(board);
    std::string head = "C  IPC-D-356A netlist\nC  written by boardkit from the board file\nC\nP  JOB   ";
    head += job;
    head += "\nP  CODE  00\nP  UNITS CUST 0\nP  DIM   N\nP  VER   IPC-D-356A\nP  IMAGE PRIMARY\nC\n";
    out.write(head.data(), head.size());
    // The net of each pad, found through the nets' pad lists.
    std::vector<std::vector<int>> pad_net(board.modules.size());
    // Pads that no net lists keep -1, which net_name() turns into N/C.
    for (std::size_t m = 0; m < board.modules.size(); ++m) pad_net[m].assign(board.modules[m].pads.size(), -1);
    for (std::size_t n = 0; n < board.nets.size(); ++n)
        for (const ModelNetPad& p : board.nets[n].pads)
            pad_net[static_cast<std::size_t>(p.module)][static_cast<std::size_t>(p.pad)] = static_cast<int>(n);
    // The views point into nets, which must therefore outlive each Record.
    auto net_name = [&](int n) -> std::string_view { return n < 0 ? std::string_view(kNoNet) : nets[static_cast<std::size_t>(n)]; };
    for (std::size_t m = 0; m < board.modules.size(); ++m) {
        const ModelModule& module = board.modules[m];
        const std::string_view reference = module.names.empty() ? std::string_view() : module.names[0].text;
        for (std::size_t i = 0; i < module.pads.size(); ++i) {
            const ModelPad& p = module.pads[i];
            // A round pad of 60 by 60 is written X0600Y0000; one of 60 by 90 is no circle and
            // keeps both sizes.
            const bool circle = p.shape == PadShape::round && p.size_x == p.size_y;
            Record r;
            r.through = p.plated_hole();
            r.net = net_name(pad_net[m][i]);
            r.reference = reference;
            r.pin = p.name;
            r.hole = r.through ? p.drill : 0;
            r.x = p.x;
            r.y = p.y;
            r.size_x = p.size_x;
            r.size_y = circle ? 0 : p.size_y;
            write_record(r, out);
        }
    }
    // The pin stays empty, which also blanks the dash before it, and size_y stays 0 because a via
    // is round. A negative net gives N/C.
    for (const IpcVia& v : vias) {
        Record r;
        r.through = true;
        r.via = true;
        r.net = net_name(v.net);
        r.reference = "VIA";
        r.hole = v.hole;
        r.x = v.x;
        r.y = v.y;
        r.size_x = v.width;
        write_record(r, out);
    }
    out.write("999\n", 4);
}

}  // namespace boardkit
