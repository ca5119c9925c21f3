/*
 * Builds the demo board in memory and writes it as demo.brd. The pad and module helpers fill
 * single records, which demo_board gathers into modules before it asks the board for the net
 * numbers its tracks carry. The other example writers share these helpers, and the route and
 * photoplot examples derive their data from the same board.
 */
#include "examples/demo_board.h"

#include <cstdio>

namespace examples {

using fixture::Board;
using fixture::Bytes;
using fixture::Module;
using fixture::Pad;

bool write_file(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first, so the file is closed even after a short write, and a failure to flush
    // the last buffered bytes counts too.
    return std::fclose(f) == 0 && ok;
}

// The text goes out byte for byte in binary mode, so a caller that wants CR LF must put it in.
bool write_file(const std::string& path, const std::string& text) {
    return write_file(path, Bytes(text.begin(), text.end()));
}

Pad pad(const char* name, const char* net, int x, int y, std::uint8_t shape, std::uint16_t size) {
    Pad p;
    p.name = name;
    p.net = net;
    p.shape = shape;
    p.size_x = p.size_y = size;
    p.drill = 35;
    // Coordinates are narrowed to 16 bits and must lie within -32768 to 32767.
    p.x = static_cast<std::int16_t>(x);
    p.y = static_cast<std::int16_t>(y);
    return p;
}

Module module(const char* timestamp, const char* type, const char* ref, const char* value, int x, int y) {
    Module m;
    m.timestamp = timestamp;
    m.filename = type;
    m.x = static_cast<std::int16_t>(x);
    m.y = static_cast<std::int16_t>(y);
    m.outlines = 4;
    m.names = {{ref, 60, 50, 0}, {value, 50, 40, 0}};
    return m;
}

Board demo_board() {
    Board b;
    b.name = "DEMO";
    b.name_ext = ".PCB";
    b.layer_top = 1;

    Module u1 = module("2F3A1B00", "DIP14", "U1", "74HC14", 1500, 1500);
    const char* u1_nets[14] = {"CLK", "OUT", "", "", "", "", "GND", "", "", "", "", "", "", "VCC"};
    for (int i = 0; i < 14; ++i) {
        // Pins 1 to 7 run to the right and pins 8 to 14 run back: pin 7 (i = 6) and pin 8 (i = 7)
        // both get x 1800, and pin 14 returns to 1200.
        int x = i < 7 ? 1200 + 100 * i : 1200 + 100 * (13 - i);
        int y = i < 7 ? 1350 : 1650;
        u1.pads.push_back(pad(std::to_string(i + 1).c_str(), u1_nets[i], x, y, i == 0 ? 2 : 1));
    }
    Module c1 = module("2F3A1B01", "CK05", "C1", "100NF", 2400, 1500);
    c1.pads = {pad("1", "VCC", 2400, 1400), pad("2", "GND", 2400, 1600)};
    Module r1 = module("2F3A1B02", "RC04", "R1", "10K", 1500, 900);
    r1.pads = {pad("1", "VCC", 1300, 900, 3), pad("2", "CLK", 1700, 900, 3)};
    Module j1 = module("2F3A1B03", "CONN4", "J1", "HEADER4", 600, 1500);
    j1.pads = {pad("1", "VCC", 600, 1350, 2, 70), pad("2", "CLK", 600, 1450, 1, 70), pad("3", "OUT", 600, 1550, 1, 70),
               pad("4", "GND", 600, 1650, 1, 70)};
    Module tp1 = module("2F3A1B04", "TESTPT", "TP1", "", 2400, 900);
    // Drops the value, which module puts second, and leaves the reference.
    tp1.names.pop_back();
    tp1.outlines = 2;
    tp1.pads = {pad("1", "OUT", 2400, 900, 4, 80)};
    b.modules = {u1, c1, r1, j1, tp1};

    auto id = [&b](std::size_t m, std::size_t p) { return b.net_id(m, p); };
    // Indices count from 0: module 3 is J1, whose pads carry VCC, CLK, OUT and GND in this order.
    // Reordering the modules or these pads would give the tracks other nets.
    const std::uint16_t vcc = id(3, 0), clk = id(3, 1), out = id(3, 2), gnd = id(3, 3);
    // Order matters: a code ending in 0 or 8 starts a run at its point, and one ending in 1 or 9
    // continues from the record before.
    b.tracks = {
        // VCC on layer 1: connector to the pull-up, the capacitor and U1 pin 14.
        {0x00, 25, 600, 1350, vcc},
        {0x01, 25, 900, 1050, vcc},
        {0x01, 25, 1300, 900, vcc},
        {0x00, 25, 2400, 1400, vcc},
        {0x01, 25, 1500, 1650, vcc},
        // CLK on layer 2 with a via: connector, pull-up, U1 pin 1.
        {0x10, 12, 600, 1450, clk},
        {0x11, 12, 1000, 1450, clk},
        {0x11, 12, 1200, 1350, clk},
        {0x10, 12, 1700, 900, clk},
        {0x11, 12, 1200, 1350, clk},
        // OUT on layer 1: U1 pin 2 to the connector and the test point.
        {0x00, 12, 1300, 1350, out},
        {0x01, 12, 1300, 1200, out},
        {0x01, 12, 700, 1550, out},
        {0x00, 12, 1300, 1200, out},
        {0x01, 12, 2400, 900, out},
        // Ground zone on layer 2 under the capacitor and the connector.
        {0x18, 10, 300, 1800, gnd},
        {0x19, 10, 2700, 1800, gnd},
        {0x19, 10, 2700, 1700, gnd},
        {0x19, 10, 300, 1700, gnd},
        // A GND track on layer 2 joining the zone to C1 pin 2.
        {0x10, 25, 2400, 1600, gnd},
        {0x11, 25, 2400, 1700, gnd},
    };
    b.texts = {
        {"BOARDKIT DEMO", 0x00, 80, 100, 0, 0x01, 300, 2100, 0},
        {"REV A 2026-12 MADE FOR PHOTOPLOT", 0x10, 50, 60, 0, 0x00, 300, 2250, 0},
        {"J1", 0x00, 50, 60, 1, 0x02, 450, 1500, 0},
    };
    // A leading 0 starts a line and 1 draws on to the next point, so the outline returns to 0, 0
    // before a separate stroke from x 2800 to 2900.
    b.edges = {
        {0, 0, 0, 0}, {1, 3000, 0, 0}, {1, 3000, 2400, 0}, {1, 0, 2400, 0}, {1, 0, 0, 0},
        {0, 2800, 200, 0}, {1, 2900, 200, 0},
    };
    return b;
}


bool write_board_examples(const std::string& dir) { return write_file(dir + "/demo.brd", demo_board().bytes()); }

}  // namespace examples
