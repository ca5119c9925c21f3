// JENDUR: gives every track point of one width a new width. Plain track
// points, zone points and vias on every layer are changed alike; pads,
// texts, edges and the header are copied unchanged.
#include "boardkit/console/console.h"
#include "boardkit/format/section_walk.h"

using namespace boardkit;

namespace {

constexpr char kTitle[] = "OrCAD/PCB Route Width Adjust Utility 1.10\n";
constexpr char kUsage[] =
    "Usage: JENDUR <InFile> <OutFile> <FrWidth> <ToWidth>\n"
    " <InFile>   The OrCADPCB board file to be adjusted\n"
    " <OutFile>  The adjusted OrCADPCB board file\n"
    " <FrWidth>  (mils) All route/via segments at this width will be adjusted\n"
    " <ToWidth>  (mils) The new width of the adjusted routes/vias\n";
constexpr char kFromRange[] = "FROM Width must be in range 1..255";
constexpr char kToRange[] = "TO Width must be in range 1..255";
constexpr char kDescription[] = "Changing ALL tracks of width [%d] to width [%d]\n";
constexpr int kMinWidth = 1, kMaxWidth = 255;  // mils, the range of a track's width byte
constexpr Ending kEnding{.report = CodeReport::always, .report_text = "\nReturn code=%d", .walk = {kNotABoard, 1, 1}};

class WidthAdjust : public SectionWalk {
public:
    WidthAdjust(ByteReader& in, ByteWriter& output, std::uint8_t from, std::uint8_t to)
        : SectionWalk(in, output, kEnding.walk), from_(from), to_(to) {}

private:
    bool on_track(TrackRecord& track) override {
        if (track.width() == from_) track.set_width(to_);
        return true;
    }

    std::uint8_t from_, to_;
};

}  // namespace

int main(int argc, char** argv) {
    Console con(kTitle, kEnding);
    con.require_args(argc, argv, exactly(4), kUsage);
    con.ask_overwrite(2);
    const int from = con.ranged_argument(3, kMinWidth, kMaxWidth, kFromRange);
    const int to = con.ranged_argument(4, kMinWidth, kMaxWidth, kToRange);
    con.confirm(format(kDescription, from, to));
    ByteReader& in = con.open_records(1);
    ByteWriter& output = con.create_records(2);
    con.working();
    const int code = con.walk(WidthAdjust(in, output, static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to)));
    con.finish(code);
}
