// WOMBIL: gives pads a new drill size. Every pad whose drill equals the old
// size gets the new one, optionally only in modules of one module type.
#include "boardkit/console/console.h"
#include "boardkit/console/module_filter.h"
#include "boardkit/format/section_walk.h"

using namespace boardkit;

namespace {

// Reads two drill sizes, has the change confirmed, and runs the board through a section walk that
// takes the input and the output. During the walk, on_pad replaces the drill of matching pads in
// modules the filter accepts and keeps a running count, which is shown after the modules section.
// The sizes must pass their range checks before the walk object is built, because its constructor
// narrows them to one byte without a test of its own.
constexpr char kTitle[] = "OrCAD/PCB Drill Size Change Utility 1.10\n";
constexpr char kUsage[] =
    "Usage: WOMBIL <InFile> <OutFile> <OldSize> <NewSize> {Module}\n"
    " <InFile>   The OrCADPCB board file to be adjusted\n"
    " <OutFile>  The adjusted OrCADPCB board file\n"
    " <OldSize>  (mils) All holes CURRENTLY at this size will be adjusted\n"
    " <NewSize>  (mils) This will be the new size of the adjusted holes\n"
    " {Module}   Optional parameter: specifies that only occurrences\n"
    "            of holes in this MODULE TYPE will be adjusted\n";
constexpr Ending kEnding{};
constexpr char kOldRange[] = "Old Size must be in range 1..255";
constexpr char kNewRange[] = "New Size must be in range 1..255";
// The largest value that fits the one-byte drill members; the range messages repeat it as text and
// must change with it.
constexpr int kMaxDrill = 255;
constexpr int kModuleArg = 5;

// Mils shown as inches: padding to three digits turns 32 into 0.032, and the largest size, 255,
// still fits.
constexpr char kChanging[] = "Changing ALL holes 0.%03d to 0.%03d";
constexpr char kOnModules[] = " on modules [%.8s] only";
constexpr char kHolesChanged[] = "\n%d holes changed.\n";

class DrillSizeChange : public SectionWalk {
public:
    DrillSizeChange(ByteReader& in, ByteWriter& output, int old_drill, int new_drill, const ModuleFilter& filter)
        : SectionWalk(in, output),
          old_drill_(static_cast<std::uint8_t>(old_drill)),
          new_drill_(static_cast<std::uint8_t>(new_drill)),
          filter_(filter) {}

private:
    int on_section_end(Section s) override {
        if (s == Section::modules) screen().format(kHolesChanged, changed_);
        return 0;
    }

    // A pad without a hole (drill 0) never matches: the old size is at least 1.
    void on_pad(PadRecord& pad, NetId, const ModuleHeader& module) override {
        if (!filter_.takes(module) || pad.drill() != old_drill_) return;
        pad.set_drill(new_drill_);
        // Counts matches, not differences: with equal old and new sizes the drill stays the same
        // but the pad is still counted.
        ++changed_;
    }

    std::uint8_t old_drill_, new_drill_;
    const ModuleFilter& filter_;
    int changed_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Console con(kTitle, kEnding);
    con.require_args(argc, argv, at_least(4), kUsage);
    con.ask_overwrite(2);
    const int old_drill = con.ranged_argument(3, 1, kMaxDrill, kOldRange);
    const int new_drill = con.ranged_argument(4, 1, kMaxDrill, kNewRange);
    // Must stay alive until the walk is over, since DrillSizeChange keeps only a reference to it.
    const ModuleFilter filter(con, kModuleArg);
    con.confirm(format(kChanging, old_drill, new_drill) + filter.described(kOnModules) + "\n");
    ByteReader& in = con.open_records(1);
    ByteWriter& output = con.create_records(2);
    con.working();
    con.finish(con.walk(DrillSizeChange(in, output, old_drill, new_drill, filter)));
}
