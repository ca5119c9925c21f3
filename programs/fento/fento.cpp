// FENTO: clears one net from a board. Pads of the net lose their net name,
// and every track record naming one of those pads gets `net` 0.
#include "boardkit/console/console.h"
#include "boardkit/format/section_walk.h"

using namespace boardkit;

namespace {

constexpr char kTitle[] = "OrCAD/PCB Net Clear Utility 1.10\n";
constexpr char kUsage[] =
    "Usage: FENTO <InFile> <OutFile> <Net> \n"
    " <InFile>   The OrCADPCB board file to be changed\n"
    " <OutFile>  The changed OrCADPCB board file\n"
    " <Netname>  All routes/pads with this netname will be cleared to NULL\n";
// The precision in %.8s stops the output after eight characters, so a name that fills its field
// needs no terminating zero.
constexpr char kDescription[] = "All routes/pads with Netname [%.8s] will be cleared to NULL\n";
constexpr Ending kEnding{.report = CodeReport::none, .walk = {kNotABoard, 1, 1}};

// One pass is enough because the modules are walked before the tracks: on_pad has collected the
// ids of the net's pads by the time on_track looks them up. A track holds no net name, only such
// an id.
class NetClear : public SectionWalk {
public:
    NetClear(ByteReader& in, ByteWriter& output, NameField net) : SectionWalk(in, output, kEnding.walk), net_(net) {}

private:
    int on_section(Section s) override {
        if (s == Section::modules) screen().text("\nScanning for pads in target net...\n");
        if (s == Section::tracks) screen().text("Scanning for track sites in target net...\n");
        return 0;
    }

    int on_section_end(Section s) override {
        if (s == Section::modules) screen().text("\n").dec(pads_cleared_).text(" pads found and cleared\n");
        return 0;
    }

    // The id is kept after the name is gone, as it is the link to the tracks: once the pad with id
    // 0120 has matched, a track whose net is 0120 loses it later.
    void on_pad(PadRecord& pad, NetId id, const ModuleHeader&) override {
        if (!same_name(pad.net_name(), net_)) return;
        pad.set_net_name(NameField{});
        pads_.add(id);
        ++pads_cleared_;
        screen().hex(id, 4).ch(' ');
    }

    bool on_track(TrackRecord& track) override {
        if (pads_.contains(track.net())) {
            track.set_net(0);
            screen().ch('*');
        }
        // True keeps the record in the output; a cleared track stays in its place, so the header's
        // track count still holds.
        return true;
    }

    NameField net_;
    NetIdList pads_;
    std::uint16_t pads_cleared_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Console con(kTitle, kEnding);
    con.require_args(argc, argv, exactly(3), kUsage);
    con.ask_overwrite(2);
    const NameField net = name_argument(con.arg(3));
    con.confirm(format(kDescription, net.chars.data()));
    ByteReader& in = con.open_records(1);
    ByteWriter& output = con.create_records(2);
    con.working();
    con.finish(con.walk(NetClear(in, output, net)));
}
