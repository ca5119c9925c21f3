// WILSOF: turns the zone points of one layer, all of them or those of one
// net, back into plain track points on a chosen layer. Records are changed
// in place: nothing is added, removed or moved, so the header is copied as
// it is. Every run of a zone becomes a track run of its own.
#include "boardkit/console/console.h"
#include "boardkit/format/section_walk.h"

using namespace boardkit;

namespace {

constexpr char kTitle[] = "OrCAD/PCB Zone to Track Conversion Utility 1.10\n";
constexpr char kUsage[] =
    "Usage: WILSOF <InFile> <OutFile> <FrLayer> <ToLayer> {FrNet}\n"
    " <InFile>   The OrCADPCB board file to be modified\n"
    " <OutFile>  The modified OrCADPCB board file\n"
    " <FrLayer>  The current layer of the zones to be converted\n"
    " <ToLayer>  The desired layer for the converted tracks\n"
    " {FrNet}    Optional: only convert zones in FrNet (default=ALL zones)\n";
constexpr char kFromLayerRange[] = "From Layer must be in range 1..16";
constexpr char kToLayerRange[] = "TO Layer must be in range 1..16";
constexpr char kDescriptionWithNet[] = "Changing ALL ZONES on layer [%d] Net [%.8s], to tracks on layer [%d], \n";
constexpr char kDescription[] = "Changing ALL ZONES on layer [%d] to tracks on layer [%d], \n";

constexpr char kScanningPads[] = "\nScanning for pads in target net...\n";
constexpr char kPadsFound[] = "\n%d pads found\n\n";
constexpr char kScanningTracks[] = "Scanning tracks... ";

constexpr Ending kEnding{.report = CodeReport::always, .report_text = "\nReturn code = %d", .final_text = "Done.\n", .walk = {kNotABoard, 1, 1}};

// Bits 0 to 2 of a zone point survive its conversion; the zone bit does not.
constexpr std::uint8_t kKeptBits = 0x07;

class ZoneToTrack : public SectionWalk {
public:
    // `net` is empty when every zone point of the layer is converted.
    ZoneToTrack(ByteReader& in, ByteWriter& output, int from_layer, int to_layer, std::optional<NameField> net)
        : SectionWalk(in, output, kEnding.walk), from_(layer_code(from_layer)), to_(layer_code(to_layer)), net_(net) {}

private:
    int on_section(Section s) override {
        if (s == Section::modules && net_) screen().text(kScanningPads);
        if (s == Section::tracks) screen().text(kScanningTracks);
        return 0;
    }

    int on_section_end(Section s) override {
        if (s == Section::modules && net_) screen().format(kPadsFound, static_cast<int>(pads_.count()));
        return 0;
    }

    void on_pad(PadRecord& pad, NetId id, const ModuleHeader&) override {
        if (!net_ || !same_name(pad.net_name(), *net_)) return;
        pads_.add(id);
        screen().hex(id, 4).ch(' ');
    }

    bool on_track(TrackRecord& track) override {
        if (net_ && !pads_.contains(track.net())) return true;
        if (!track.is_zone() || !on_layer_code(track.ltc(), from_)) return true;
        track.set_ltc(static_cast<std::uint8_t>(to_ | (track.ltc() & kKeptBits)));
        track.set_net(0);
        screen().ch('*');
        return true;
    }

    const std::uint8_t from_, to_;
    const std::optional<NameField> net_;
    NetIdList pads_;
};

}  // namespace

int main(int argc, char** argv) {
    Console con(kTitle, kEnding);
    con.require_args(argc, argv, at_least(4), kUsage);
    con.ask_overwrite(2);
    const int from_layer = con.ranged_argument(3, 1, kCopperLayers, kFromLayerRange);
    const int to_layer = con.ranged_argument(4, 1, kCopperLayers, kToLayerRange);
    // The net is read only from a run of exactly five arguments.
    std::optional<NameField> net;
    if (con.arg_count() == 5) net = name_argument(con.arg(5));
    con.confirm(net ? format(kDescriptionWithNet, from_layer, net->chars.data(), to_layer)
                    : format(kDescription, from_layer, to_layer));
    ByteReader& in = con.open_records(1);
    ByteWriter& output = con.create_records(2);
    con.working();
    const int code = con.walk(ZoneToTrack(in, output, from_layer, to_layer, net));
    con.finish(code);
}
