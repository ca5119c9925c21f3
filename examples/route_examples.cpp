// Example files: the second example board and the route file.
//
// second.brd is an LED add-on for the demo board: a connector J2 that mates
// with the demo's J1, a series resistor R2 and an LED D1 lit by the demo's
// OUT signal. It lies beside the demo board (x from 3200 mils), so the two
// merge into one panel. demo.rte holds the demo board's track section with
// every net cleared, as the route export writes it.
#include "examples/demo_board.h"

namespace examples {

using fixture::Board;
using fixture::Module;
using fixture::Track;

namespace {

Board second_board() {
    Board b;
    b.name = "DEMOLED";
    b.name_ext = ".PCB";
    b.layer_top = 1;

    Module j2 = module("2F3A1C00", "CONN4", "J2", "HEADER4", 3400, 1500);
    j2.pads = {pad("1", "VCC", 3400, 1350, 2, 70), pad("2", "CLK", 3400, 1450, 1, 70), pad("3", "OUT", 3400, 1550, 1, 70),
               pad("4", "GND", 3400, 1650, 1, 70)};
    Module r2 = module("2F3A1C01", "RC04", "R2", "330R", 4000, 1200);
    r2.pads = {pad("1", "OUT", 3800, 1200, 3), pad("2", "LED", 4200, 1200, 3)};
    Module d1 = module("2F3A1C02", "LED3MM", "D1", "RED", 4400, 1500);
    d1.outlines = 3;
    d1.pads = {pad("A", "LED", 4400, 1400, 2), pad("K", "GND", 4400, 1600)};
    b.modules = {j2, r2, d1};

    auto id = [&b](std::size_t m, std::size_t p) { return b.net_id(m, p); };
    const std::uint16_t out = id(0, 2), gnd = id(0, 3), led = id(1, 1);
    b.tracks = {
        // OUT on layer 1: J2 pin 3 to the resistor.
        {0x00, 12, 3400, 1550, out},
        {0x01, 12, 3800, 1550, out},
        {0x01, 12, 3800, 1200, out},
        // LED on layer 1: the resistor to the anode.
        {0x00, 12, 4200, 1200, led},
        {0x01, 12, 4400, 1400, led},
        // GND on layer 2: the cathode back to J2 pin 4.
        {0x10, 25, 4400, 1600, gnd},
        {0x11, 25, 4400, 1650, gnd},
        {0x11, 25, 3400, 1650, gnd},
    };
    b.texts = {
        {"LED ADD-ON", 0x00, 80, 100, 0, 0x01, 3400, 2100, 0},
        {"J2", 0x00, 50, 60, 1, 0x02, 3250, 1500, 0},
    };
    b.edges = {{0, 3200, 0, 0}, {1, 4800, 0, 0}, {1, 4800, 2400, 0}, {1, 3200, 2400, 0}, {1, 3200, 0, 0}};
    return b;
}

// The demo board's track section as a route file: every record, net 0.
fixture::Bytes demo_routes() {
    std::vector<Track> routes = demo_board().tracks;
    for (Track& t : routes) t.net = 0;
    return fixture::track_bytes(routes);
}

}  // namespace

bool write_route_examples(const std::string& dir) {
    return write_file(dir + "/second.brd", second_board().bytes()) && write_file(dir + "/demo.rte", demo_routes());
}

}  // namespace examples
