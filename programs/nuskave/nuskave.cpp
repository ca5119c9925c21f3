// NUSKAVE: folds a board of up to 16 layers onto two. Free texts and track
// points on odd layers go to layer 1, those on even layers to layer 2, and
// the header is marked as a two-layer board; the modules and the edges stay
// as they are. Running it on its own output changes nothing more.
#include "boardkit/console/console.h"
#include "boardkit/format/layer_remap.h"

using namespace boardkit;

namespace {

constexpr char kTitle[] = "OrCAD/PCB Board Flatten Utility v1.10\n";
constexpr char kUsage[] =
    "Usage: NUSKAVE <InFile> <OutFile>\n"
    " <InFile>   The OrCADPCB board file to be flattened to 2 layers\n"
    " <OutFile>  The flattened OrCADPCB board file\n";
constexpr Ending kEnding{.report = CodeReport::none, .stops_at_error = true, .walk = kLayerRemapRules};
constexpr std::uint8_t kTwoLayers = 1;  // layer_top: number of layers - 1

// Layer L goes to layer 1 when L is odd and to layer 2 when it is even: of
// the layer nibble only its lowest bit stays; the low nibble is kept.
std::uint8_t fold_to_two_layers(std::uint8_t layer_byte) { return layer_byte & 0x1F; }

}  // namespace

int main(int argc, char** argv) {
    Console con(kTitle, kEnding);
    con.require_args(argc, argv, exactly(2), kUsage);
    con.ask_overwrite(2);
    ByteReader& in = con.open_records(1);
    ByteWriter& output = con.create_records(2);
    con.working();
    con.finish(con.walk(LayerRemap(in, output, fold_to_two_layers, kTwoLayers)));
}
