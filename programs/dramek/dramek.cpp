// DRAMEK: turns every track point of one layer into a zone on a chosen layer,
// optionally bound to a net. The points are taken out of the track section
// while the board is copied, parked in a scratch file, and appended at the
// end of the track section as one zone; the header's track count is then
// corrected for the units the zone gained.
#include "boardkit/console/console.h"
#include "boardkit/format/scratch_file.h"
#include "boardkit/format/section_walk.h"

using namespace boardkit;

namespace {

constexpr char kTitle[] = "OrCAD/PCB Track to Zone Conversion Utility 1.10\n";
constexpr char kUsage[] =
    "Usage: DRAMEK <InFile> <OutFile> <FrLayer> <ToLayer> <ToNet> \n"
    " <InFile>   The OrCADPCB board file to be modified\n"
    " <OutFile>  The modified OrCADPCB board file\n"
    " <FrLayer>  The current layer of the tracks to be converted\n"
    " <ToLayer>  The desired layer for the converted zone\n"
    " {ToNet}    Optional NETNAME for the converted zone (default=NULL)\n";
constexpr char kFromLayerRange[] = "From Layer must be in range 1..16";
constexpr char kToLayerRange[] = "TO Layer must be in range 1..16";
constexpr char kDescription[] = "Changing ALL tracks on layer [%d] to ZONE on layer [%d], Net [%.8s]\n";

constexpr char kScanningPads[] = "\nScanning for pads in target net... ";
constexpr char kNoPads[] = "\nERROR: No pads with netname [%.8s] were found.";
constexpr char kPadsFound[] = "%d pads found.\n\n";
constexpr char kExtracting[] = "Extracting tracks for zone... ";
constexpr char kNoScratch[] = "\nERROR: Cannot open TEMP file \n";
constexpr char kNoEligible[] = "\nNo eligible tracks were found.";
constexpr char kPointsFound[] = " %d track points found.";
constexpr char kSecondPad[] = " [p2]";
constexpr char kTooManyPoints[] = "\nERROR: The board would hold more than 65535 track points.";
constexpr char kAdding[] = "\n\nAdding zone to end of file... ";
constexpr char kNoReadBack[] = "ERROR: Cannot re-open TEMP file \n";
constexpr char kUnitsAdded[] = "%u units added.\n";

constexpr Ending kEnding{.walk = {kNotABoard, 1, 2}};
constexpr int kNoPadsResult = 3, kScratchResult = 4, kTooManyResult = 8;
constexpr unsigned kMaxTrackPoints = 65535;

const NameField kNoNetMark{{'/', '0', ' ', ' ', ' ', ' ', ' ', ' '}};
const NameField kNullName{{'*', '*', 'N', 'U', 'L', 'L', '*', '*'}};

// A zone continuation point with bits 1 and 2 clear: the low nibble is 9.
bool plain_zone_continuation(const TrackRecord& t) { return (t.ltc() & 0x0F) == 0x09; }

// A segment after a chain's first one becomes a unit of its own: a point
// that continues a plain zone continuation point is written as a run start,
// followed by the point it continued.
bool starts_unit(const TrackRecord& point, const TrackRecord& previous) {
    return plain_zone_continuation(point) && plain_zone_continuation(previous);
}

struct ZoneNet {
    bool used = false;  // false: the zone gets no net
    NameField name = kNullName;
};

// The fifth argument names the zone's net; without it, or with "/0", the
// zone has none. The no-net mark has no letters, so letter case cannot matter.
ZoneNet zone_net_argument(const Console& con) {
    ZoneNet zone;
    if (con.arg_count() < 5) return zone;
    NameField name = name_argument(con.arg(5));
    if (name == kNoNetMark) return zone;
    zone.used = true;
    zone.name = name;
    return zone;
}

class TrackToZone : public SectionWalk {
public:
    TrackToZone(ByteReader& in, ByteWriter& output, int from_layer, int to_layer, ZoneNet net)
        : SectionWalk(in, output, kEnding.walk), from_(layer_code(from_layer)), to_(layer_code(to_layer)), net_(net) {}

private:
    int on_section(Section s) override {
        if (s == Section::modules && net_.used) screen().text(kScanningPads);
        if (s == Section::tracks) {
            screen().text(kExtracting);
            scratch_ = ScratchFile::create();
            if (!scratch_) {
                screen().text(kNoScratch);
                return kScratchResult;
            }
        }
        return 0;
    }

    int on_section_end(Section s) override {
        if (s != Section::modules || !net_.used) return 0;
        if (pads_.count() == 0) {
            screen().format(kNoPads, net_.name.chars.data());
            return kNoPadsResult;
        }
        zone_net_ = pads_.first();
        screen().format(kPadsFound, static_cast<int>(pads_.count()));
        return 0;
    }

    void on_pad(PadRecord& pad, NetId id, const ModuleHeader&) override {
        if (net_.used && same_name(pad.net_name(), net_.name)) pads_.add(id);
    }

    // Every point of the source layer, whatever its kind, leaves the track
    // section as a zone point of the target layer without a net.
    bool on_track(TrackRecord& track) override {
        if (!on_layer_code(track.ltc(), from_)) {
            last_copied_ = track;
            return true;
        }
        track.set_ltc(static_cast<std::uint8_t>(to_ | kZonePoint | (track.ltc() & 0x0F)));
        track.set_net(0);
        scratch_->writer().write(track.data(), track.size);
        ++points_;
        if (starts_unit(track, last_extracted_)) ++units_;
        last_extracted_ = track;
        return false;
    }

    int on_end() override {
        if (points_ == 0) {
            screen().text(kNoEligible);
            return 0;
        }
        screen().format(kPointsFound, static_cast<int>(points_));
        second_pad_rule();
        if (header().track_count() + units_ > kMaxTrackPoints) {
            screen().text(kTooManyPoints);
            return kTooManyResult;
        }
        screen().text(kAdding);
        if (int r = append_zone()) return r;
        screen().format(kUnitsAdded, units_);
        patch_track_count(output_, static_cast<std::uint16_t>(header().track_count() + units_));
        return 0;
    }

    // Two zones of the same layer and net must not stand side by side: when
    // the record the zone will follow is a plain zone point of the target
    // layer on the zone's pad, the zone takes the net's second pad. A net of
    // one pad has no second pad and keeps its first.
    void second_pad_rule() {
        if (!net_.used || pads_.count() < 2) return;
        if (!on_layer_code(last_copied_.ltc(), to_)) return;
        if ((last_copied_.ltc() & 0x0E) != kZonePoint || last_copied_.net() != zone_net_) return;
        zone_net_ = pads_.second();
        screen().text(kSecondPad);
    }

    // The parked points, on the zone's net, with every chain split into units.
    int append_zone() {
        ByteReader* parked = scratch_->read_back();
        if (!parked) {
            screen().text(kNoReadBack);
            return kScratchResult;
        }
        TrackRecord previous;
        for (unsigned i = 0; i < points_; ++i) {
            TrackRecord point;
            if (!parked->read(point.data(), point.size)) {
                screen().text(kNoReadBack);
                return kScratchResult;
            }
            point.set_net(zone_net_);
            if (starts_unit(point, previous)) {
                TrackRecord start = point;
                start.set_ltc(static_cast<std::uint8_t>(point.ltc() & ~0x07));
                output_.write(start.data(), start.size);
                output_.write(previous.data(), previous.size);
            } else {
                output_.write(point.data(), point.size);
            }
            previous = point;
        }
        scratch_.reset();
        return 0;
    }

    const std::uint8_t from_, to_;
    const ZoneNet net_;
    NetIdList pads_;
    NetId zone_net_ = 0;
    std::unique_ptr<ScratchFile> scratch_;
    unsigned points_ = 0;
    unsigned units_ = 0;
    TrackRecord last_copied_;     // all zero until a record is copied
    TrackRecord last_extracted_;  // all zero before the first point
};

}  // namespace

int main(int argc, char** argv) {
    Console con(kTitle, kEnding);
    con.require_args(argc, argv, at_least(4), kUsage);
    con.ask_overwrite(2);
    const int from_layer = con.ranged_argument(3, 1, kCopperLayers, kFromLayerRange);
    const int to_layer = con.ranged_argument(4, 1, kCopperLayers, kToLayerRange);
    const ZoneNet net = zone_net_argument(con);
    con.confirm(format(kDescription, from_layer, to_layer, net.name.chars.data()));
    ByteReader& in = con.open_records(1);
    ByteWriter& output = con.create_records(2);
    con.working();
    const int code = con.walk(TrackToZone(in, output, from_layer, to_layer, net));
    con.finish(code);
}
