// ZEMTA: writes the track section of a board, all layers or one, into a
// route file with every net removed. A track's net is a pad's place in this
// board's module section, so it would mean nothing in another board.
#include <optional>

#include "boardkit/console/console.h"
#include "boardkit/format/section_walk.h"

using namespace boardkit;

namespace {

constexpr char kTitle[] = "OrCAD/PCB Route Export Utility 1.10\n";
constexpr char kUsage[] =
    "\nUsage: ZEMTA <InFile> <OutFile> {Layer}\n"
    " <InFile>   The PCB layout from which to extract routes\n"
    " <OutFile>  Routes ONLY, extracted from <InFile>\n"
    " <Layer>    Optional: Only extract from this layer (default=ALL layers)\n";
constexpr Ending kEnding{.report = CodeReport::none, .final_only_when_done = true};
constexpr FileTexts kInFileTexts{"\nERROR: Cannot open InFile [%s]", "\nUnable to close InFile..."};
constexpr FileTexts kOutFileTexts{"\nERROR: Cannot open OutFile [%s]", "\nUnable to close OutFile..."};
constexpr char kLayerRange[] = "Layer must be in range 1..16";
constexpr char kNotABoardFile[] = "\nERROR: Not an OrCAD/PCB v2.xx file.";
constexpr char kWriting[] = "\nWriting routes to output file...";
constexpr int kLayerArgs = 3;  // the layer filter is on with exactly three arguments

// Reads the header, checks the board's real length against it, and copies
// the track records (of one layer code, when given) with `net` cleared.
// Answers 0, or 1 for a file that is not a board or disagrees with its header.
int export_routes(ByteReader& in, ByteWriter& routes, std::optional<std::uint8_t> layer) {
    BoardHeader header;
    if (!in.read(header.data(), header.size) || !header.is_board()) {
        screen().text(kNotABoardFile);
        return 1;
    }
    // A length that cannot be told (a pipe) cannot vouch for the header.
    const SectionEnds ends = header.section_ends();
    if (in.length() != static_cast<long long>(ends.tracks) || !in.seek(ends.edges)) {
        screen().text(kCorrupt);
        return 1;
    }
    screen().text(kWriting);
    TrackRecord track;
    for (std::uint32_t i = 0; i < header.track_count(); ++i) {
        if (!in.read(track.data(), track.size)) {
            screen().text(kCorrupt);
            return 1;
        }
        if (layer && !on_layer_code(track.ltc(), *layer)) continue;
        track.set_net(0);
        routes.write(track.data(), track.size);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Console con(kTitle, kEnding);
    con.require_args(argc, argv, at_least(2), kUsage);
    con.ask_overwrite(2);
    ByteReader& in = con.open_records(1, kInFileTexts);
    ByteWriter& routes = con.create_records(2, kOutFileTexts);
    std::optional<std::uint8_t> layer;
    if (con.arg_count() == kLayerArgs) layer = layer_code(con.ranged_argument(3, 1, kCopperLayers, kLayerRange));
    const int code = export_routes(in, routes, layer);
    con.finish(code);
}
