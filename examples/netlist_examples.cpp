// Example files: the netlist that fits the demo board.
//
// The schematic has moved on since the board was laid out: the pull-up R1 is
// now 4K7 instead of 10K, and the decoupling capacitor C1 was deleted and
// placed again, so it carries a new timestamp. SOVIK brings R1's value onto
// the board (found by its timestamp); TORVEL gives C1 its new timestamp
// (found by its reference designator).
#include "examples/demo_board.h"

namespace examples {

namespace {

constexpr char kDemoNetlist[] =
    "( { OrCAD/SDT PCB netlist of DEMO.SCH, 2026-12 }\n"
    " ( 2F3A1B00 DIP14 U1 74HC14\n"
    "  ( 1 CLK )\n"
    "  ( 2 OUT )\n"
    "  ( 7 GND )\n"
    "  ( 14 VCC )\n"
    " )\n"
    " ( 2F3A1B05 CK05 C1 100NF\n"
    "  ( 1 VCC )\n"
    "  ( 2 GND )\n"
    " )\n"
    " ( 2F3A1B02 RC04 R1 4K7\n"
    "  ( 1 VCC )\n"
    "  ( 2 CLK )\n"
    " )\n"
    " ( 2F3A1B03 CONN4 J1 HEADER4\n"
    "  ( 1 VCC )\n"
    "  ( 2 CLK )\n"
    "  ( 3 OUT )\n"
    "  ( 4 GND )\n"
    " )\n"
    " ( 2F3A1B04 TESTPT TP1 TESTPT\n"
    "  ( 1 OUT )\n"
    " )\n"
    ")\n";

// A DOS text file: every line break is CR LF.
std::string dos_text(const char* text) {
    std::string s;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') s.push_back('\r');
        s.push_back(*p);
    }
    return s;
}

}  // namespace

bool write_netlist_examples(const std::string& dir) { return write_file(dir + "/demo.net", dos_text(kDemoNetlist)); }

}  // namespace examples
