// QUELTA: gives pads a new size. Every pad whose x size equals the old size
// (every pad, for old size 0) becomes new size by new size, optionally only
// in modules of one module type.
#include "boardkit/console/console.h"
#include "boardkit/console/module_filter.h"
#include "boardkit/format/section_walk.h"

using namespace boardkit;

namespace {

// Checks the sizes given on the command line, has a description of the change confirmed, then
// sends the board from input to output through a section walk. The walk hands pads to on_pad along
// with the header of their module. Pads that pass the module filter and the size test are edited
// in place and counted, and the count is printed when the modules section ends.
constexpr char kTitle[] = "OrCAD/PCB Pad Size Change Utility 1.10\n";
constexpr char kUsage[] =
    "Usage: QUELTA <InFile> <OutFile> <OldSize> <NewSize> {Module}\n"
    " <InFile>   The OrCADPCB board file to be adjusted\n"
    " <OutFile>  The adjusted OrCADPCB board file\n"
    " <OldSize>  (mils) All pads CURRENTLY at this size will be adjusted\n"
    " <NewSize>  (mils) This will be the new size of the adjusted pads\n"
    " {Module}   Optional parameter: specifies that only occurrences\n"
    "            of pads in this MODULE TYPE will be adjusted\n";
constexpr Ending kEnding{};
constexpr char kOldRange[] = "Old Diameter must be 0 (ALL) or in range 1..4096";
constexpr char kNewRange[] = "New Diameter must be in range 1..4096";
constexpr int kAllPads = 0;
// The range messages above spell this limit out by hand, so all three must change together. It
// also keeps the new size within the 16 bits of new_size_.
constexpr int kMaxSize = 4096;
constexpr int kModuleArg = 5;

constexpr char kChanging[] = "Changing ALL ROUND or SQUARE pads ";
constexpr char kFrom[] = "from 0.%03d ";
constexpr char kTo[] = "to 0.%03d";
constexpr char kOnModules[] = " on modules [%.8s] only";
constexpr char kPadsChanged[] = "\n%d pads changed.\n";

class PadSizeChange : public SectionWalk {
public:
    PadSizeChange(ByteReader& in, ByteWriter& output, int old_size, int new_size, const ModuleFilter& filter)
        : SectionWalk(in, output), old_size_(old_size), new_size_(static_cast<std::uint16_t>(new_size)), filter_(filter) {}

private:
    int on_section_end(Section s) override {
        if (s == Section::modules) screen().format(kPadsChanged, changed_);
        return 0;
    }

    void on_pad(PadRecord& pad, NetId, const ModuleHeader& module) override {
        if (!filter_.takes(module)) return;
        // Only the x size is tested, but both sizes are written: with old size 60 and new size 70,
        // a 60 by 100 pad becomes 70 by 70, while a 100 by 60 pad stays as it is.
        if (old_size_ != kAllPads && pad.size_x() != old_size_) return;
        pad.set_size_x(new_size_);
        pad.set_size_y(new_size_);
        ++changed_;
    }

    int old_size_;
    std::uint16_t new_size_;
    // Held by reference, so the filter must outlive the walk; the local in main does.
    const ModuleFilter& filter_;
    int changed_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Console con(kTitle, kEnding);
    con.require_args(argc, argv, at_least(4), kUsage);
    con.ask_overwrite(2);
    const int old_size = con.ranged_argument(3, kAllPads, kMaxSize, kOldRange);
    const int new_size = con.ranged_argument(4, 1, kMaxSize, kNewRange);
    const ModuleFilter filter(con, kModuleArg);
    std::string description = kChanging;
    // Old size 0 leaves this part out. Sizes 50 and 60 give "from 0.050 to 0.060".
    if (old_size != kAllPads) description += format(kFrom, old_size);
    description += format(kTo, new_size) + filter.described(kOnModules) + "\n";
    con.confirm(description);
    ByteReader& in = con.open_records(1);
    ByteWriter& output = con.create_records(2);
    con.working();
    con.finish(con.walk(PadSizeChange(in, output, old_size, new_size, filter)));
}
