// HAXOLI: gives one name of every module (1 the reference, 2 the value, and
// so on) a new vertical and horizontal text size.
#include "boardkit/console/console.h"
#include "boardkit/format/section_walk.h"

using namespace boardkit;

namespace {

constexpr char kTitle[] = "OrCAD/PCB Change Name Size Utility 1.10\n";
constexpr char kUsage[] =
    "Usage: HAXOLI <InFile> <OutFile> <Name#> <VSize> <HSize>\n"
    " <InFile>   The OrCADPCB board file to be modified\n"
    " <OutFile>  The modified OrCADPCB board file\n"
    " <Name#>    Which module name number to modify\n"
    "            1=Reference  2=Value  3..8=valid if they exist\n"
    " <VSize>    (mils) The desired vertical text size for the names\n"
    " <HSize>    (mils) The desired horizontal text size for the names\n";
constexpr Ending kEnding{.final_text = "\nDone."};
constexpr char kNameRange[] = "Name# must be in range 1..255";
constexpr char kVSizeRange[] = "VSize must be in range 1..255";
constexpr char kHSizeRange[] = "HSize must be in range 1..255";
// One limit serves all three arguments. Name numbers above 8 are accepted too and match only in a
// module with that many names.
constexpr int kMax = 255;
constexpr char kDescription[] = "Changing ALL Module Name #%d Text sizes to V=%d, H=%d\n";

// Only on_name is overridden, so other records are left to the base class's own handling. A name
// is picked by its number within the module, not by its text.
class NameSizeChange : public SectionWalk {
public:
    NameSizeChange(ByteReader& in, ByteWriter& output, int name_number, int size_v, int size_h)
        : SectionWalk(in, output),
          name_number_(name_number),
          size_v_(static_cast<std::uint16_t>(size_v)),
          size_h_(static_cast<std::uint16_t>(size_h)) {}

private:
    // A module with fewer names than the number keeps its names as they are.
    void on_name(NameRecord& name, int number, ModuleHeader&) override {
        // With name number 2, VSize 60 and HSize 40, the second name of a module gets 60 and 40,
        // while its first and third names leave here untouched.
        if (number != name_number_) return;
        name.set_size_v(size_v_);
        name.set_size_h(size_h_);
    }

    int name_number_;
    // The constructor's casts from int to these 16-bit fields lose nothing, as main admits only
    // 1..255.
    std::uint16_t size_v_, size_h_;
};

}  // namespace

int main(int argc, char** argv) {
    Console con(kTitle, kEnding);
    con.require_args(argc, argv, exactly(5), kUsage);
    con.ask_overwrite(2);
    const int name_number = con.ranged_argument(3, 1, kMax, kNameRange);
    const int size_v = con.ranged_argument(4, 1, kMax, kVSizeRange);
    const int size_h = con.ranged_argument(5, 1, kMax, kHSizeRange);
    con.confirm(format(kDescription, name_number, size_v, size_h));
    ByteReader& in = con.open_records(1);
    ByteWriter& output = con.create_records(2);
    con.working();
    // The three numbers are all plain int, so the compiler would accept them in a wrong order: the
    // constructor expects name number, vertical size, horizontal size.
    con.finish(con.walk(NameSizeChange(in, output, name_number, size_v, size_h)));
}
