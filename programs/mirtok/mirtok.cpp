// MIRTOK: swaps layers 1 and 2 of a board. Free texts and track points on
// layer 1 move to layer 2 and those on layer 2 to layer 1; everything on
// layers 3 to 16, the header, the modules and the edges stay as they are.
// Running it on its own output gives back the input.
#include "boardkit/console/console.h"
#include "boardkit/format/layer_remap.h"

using namespace boardkit;

namespace {

constexpr char kTitle[] = "OrCAD/PCB Swap Layer 1/2 Utility v1.10\n";
constexpr char kUsage[] =
    "Usage: MIRTOK <InFile> <OutFile>\n"
    " <InFile>   The OrCADPCB board file to be modified\n"
    " <OutFile>  The modified OrCADPCB board file\n";
constexpr Ending kEnding{.report = CodeReport::none, .stops_at_error = true, .walk = kLayerRemapRules};

// Layer 1 becomes layer 2 and layer 2 layer 1; the low nibble (zone and
// continuation bits of a track point) is kept.
std::uint8_t swap_layers_1_2(std::uint8_t layer_byte) {
    if (on_layer_code(layer_byte, layer_code(1))) return static_cast<std::uint8_t>(layer_byte | layer_code(2));
    if (on_layer_code(layer_byte, layer_code(2))) return static_cast<std::uint8_t>(layer_byte & ~kLayerMask);
    return layer_byte;
}

}  // namespace

int main(int argc, char** argv) {
    Console con(kTitle, kEnding);
    con.require_args(argc, argv, exactly(2), kUsage);
    con.ask_overwrite(2);
    ByteReader& in = con.open_records(1);
    ByteWriter& output = con.create_records(2);
    con.working();
    con.finish(con.walk(LayerRemap(in, output, swap_layers_1_2)));
}
