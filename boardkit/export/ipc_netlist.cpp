#include "boardkit/export/ipc_netlist.h"

#include "boardkit/export/fab_checks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace boardkit {

namespace {

constexpr std::size_t kNetField = 14, kReferenceField = 6, kPinField = 4;
constexpr int kUnitsPerMil = 10;
constexpr long kLargestSize = 9999, kLargestPosition = 999999;  // the fields' digits
constexpr char kNoNet[] = "N/C";
// Access: 00 from both sides (through a hole), 01 from the top.
constexpr int kBothSides = 0, kTopSide = 1;
// Solder mask: 0 open on both sides, 2 covered on the bottom (open on the
// top only), 3 covered on both sides (a tented via).
constexpr int kOpenBothSides = 0, kOpenTop = 2, kCoveredBothSides = 3;

// A board's text as a field of the netlist holds it: a record is one line
// of printable ASCII, so a control byte (a line break, a zero byte of a
// net name) or a byte from 0x7F up stands as '?', as the pictures draw it.
std::string ipc_text(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    return s;
}

// Mils become tenths of a mil and are held to what the field can show: 1234 mils gives 12340, but
// a size of 1200 mils gives 9999, not 12000. Without the clamp, digits() would drop the leading
// digit.
long units(long mils, long largest) { return std::clamp(mils * kUnitsPerMil, -largest, largest); }

struct Record {
    bool through = false;
    std::string_view net, reference, pin;
    bool via = false, tented = false, plated = true;
    int hole = 0;  // mils, 0: none
    int x = 0, y = 0, size_x = 0, size_y = 0;  // size_y 0 for a round pad
};

// `text` cut or padded with blanks to `width` characters.
char* field(char* at, std::string_view text, std::size_t width) {
    const std::size_t n = std::min(text.size(), width);
    if (n != 0) std::memcpy(at, text.data(), n);  // an empty view may hold no pointer
    std::memset(at + n, ' ', width - n);
    return at + width;
}

// `value` (at least 0) in `digits` digits, leading zeros kept.
char* digits(char* at, long value, int count) {
    // Fills from the right, so 125 in four digits becomes "0125".
    for (int i = count - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
    return at + count;
}

char* letter_value(char* at, char letter, long value, int count) {
    *at++ = letter;
    return digits(at, value, count);
}

char* signed_value(char* at, char letter, long value) {
    *at++ = letter;
    *at++ = value < 0 ? '-' : '+';
    // The sign has its own column, so -12340 after 'X' reads "X-012340".
    return digits(at, value < 0 ? -value : value, 6);
}

// One record in its columns: 1-3 the kind, 4-17 the net, 21-26 the
// reference, 27 '-', 28-31 the pin, 32 'M' for a via, 33-38 the hole, 39-41
// the access side, 42-57 the place, 58-67 the size, 68-71 the rotation, 72
// blank, 73-74 the solder mask.
void write_record(const Record& r, ByteWriter& out) {
    char line[96];
    char* at = line;
    at = field(at, r.through ? "317" : "327", 3);
    at = field(at, r.net, kNetField);
    at = field(at, "", 3);
    at = field(at, r.reference, kReferenceField);
    *at++ = r.reference.empty() ? ' ' : '-';  // a via's "VIA" too: readers take the record by it
    at = field(at, r.pin, kPinField);
    *at++ = r.via ? 'M' : ' ';
    if (r.hole > 0) {
        at = letter_value(at, 'D', units(r.hole, kLargestSize), 4);
        *at++ = r.plated ? 'P' : 'U';
    } else {
        at = field(at, "", 6);
    }
    at = letter_value(at, 'A', r.through ? kBothSides : kTopSide, 2);
    at = signed_value(at, 'X', units(r.x, kLargestPosition));
    at = signed_value(at, 'Y', units(r.y, kLargestPosition));
    at = letter_value(at, 'X', units(std::max(r.size_x, 0), kLargestSize), 4);
    at = letter_value(at, 'Y', units(std::max(r.size_y, 0), kLargestSize), 4);
    at = field(at, "R000", 4);
    *at++ = ' ';
    at = letter_value(at, 'S', r.tented ? kCoveredBothSides : r.through ? kOpenBothSides : kOpenTop, 1);
    *at++ = '\n';
    out.write(line, static_cast<std::size_t>(at - line));
}

}  // namespace

std::vector<std::string> ipc_net_names(const BoardModel& board) {
    std::vector<std::string> names(board.nets.size()), shown(board.nets.size());
    for (std::size_t i = 0; i < board.nets.size(); ++i) shown[i] = ipc_text(board.nets[i].name);
    std::set<std::string> taken;
    for (std::size_t i = 0; i < board.nets.size(); ++i)
        if (shown[i].size() <= kNetField && taken.insert(shown[i]).second) names[i] = shown[i];
    for (std::size_t i = 0; i < board.nets.size(); ++i) {
        const std::string& name = shown[i];
        if (!names[i].empty() || name.empty()) continue;
        // A cut that meets another name, or a name that reads as another
        // once made printable, takes a number.
        std::string cut = name.substr(0, kNetField);
        for (unsigned n = 1; taken.count(cut) != 0; ++n) {
            const std::string number = std::to_string(n);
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
    head += ipc_text(job);
    head += "\nP  CODE  00\nP  UNITS CUST 0\nP  DIM   N\nP  VER   IPC-D-356A\nP  IMAGE PRIMARY\nC\n";
    out.write(head.data(), head.size());
    // The net of each pad, found through the nets' pad lists.
    std::vector<std::vector<int>> pad_net(board.modules.size());
    for (std::size_t m = 0; m < board.modules.size(); ++m) pad_net[m].assign(board.modules[m].pads.size(), -1);
    for (std::size_t n = 0; n < board.nets.size(); ++n)
        for (const ModelNetPad& p : board.nets[n].pads)
            pad_net[static_cast<std::size_t>(p.module)][static_cast<std::size_t>(p.pad)] = static_cast<int>(n);
    auto net_name = [&](int n) -> std::string_view { return n < 0 ? std::string_view(kNoNet) : nets[static_cast<std::size_t>(n)]; };
    for (std::size_t m = 0; m < board.modules.size(); ++m) {
        const ModelModule& module = board.modules[m];
        const std::string reference = module.names.empty() ? std::string() : ipc_text(module.names[0].text);
        for (std::size_t i = 0; i < module.pads.size(); ++i) {
            const ModelPad& p = module.pads[i];
            const bool circle = p.shape == PadShape::round && p.size_x == p.size_y;
            Record r;
            r.through = p.plated_hole();
            r.net = net_name(pad_net[m][i]);
            r.reference = reference;
            const std::string pin = ipc_text(p.name);
            r.pin = pin;
            r.hole = r.through ? p.drill : 0;
            r.plated = plated_pad_hole(p);
            r.x = p.x;
            r.y = p.y;
            r.size_x = p.size_x;
            r.size_y = circle ? 0 : p.size_y;
            write_record(r, out);
        }
    }
    for (const IpcVia& v : vias) {
        Record r;
        r.through = true;
        r.via = true;
        r.tented = v.tented;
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
