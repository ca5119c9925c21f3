// LIRAXO: clears one name of every module (1 the reference, 2 the value, and
// so on) to blanks; the name record keeps its sizes and place.
#include "boardkit/console/console.h"
#include "boardkit/format/section_walk.h"

using namespace boardkit;

namespace {

constexpr char kTitle[] = "OrCAD/PCB Module Name Wipe Utility 1.10\n";
constexpr char kUsage[] =
    "Usage: LIRAXO <InFile> <OutFile> <Name#> \n"
    " <InFile>   The OrCADPCB board file to be modified\n"
    " <OutFile>  The modified OrCADPCB board file\n"
    " <Name#>    Which module name number to wipe (clear to blanks)\n"
    "            1=Reference  2=Value  3..8=valid if they exist\n";
constexpr Ending kEnding{};
constexpr char kNameRange[] = "Module Name number must be in range 1..8";
constexpr int kMaxName = 8;
constexpr char kDescription[] = "CLEARING ALL Module Name [%d] Text\n";

class NameWipe : public SectionWalk {
public:
    NameWipe(ByteReader& in, ByteWriter& output, int name_number) : SectionWalk(in, output), name_number_(name_number) {}

private:
    // A module with fewer names than the number keeps its names as they are.
    void on_name(NameRecord& name, int number, ModuleHeader&) override {
        if (number == name_number_) name.set_text("");
    }

    int name_number_;
};

}  // namespace

int main(int argc, char** argv) {
    Console con(kTitle, kEnding);
    con.require_args(argc, argv, exactly(3), kUsage);
    con.ask_overwrite(2);
    const int name_number = con.ranged_argument(3, 1, kMaxName, kNameRange);
    con.confirm(format(kDescription, name_number));
    ByteReader& in = con.open_records(1);
    ByteWriter& output = con.create_records(2);
    con.working();
    con.finish(con.walk(NameWipe(in, output, name_number)));
}
