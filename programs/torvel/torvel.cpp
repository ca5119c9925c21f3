// TORVEL: gives every module of a board the timestamp that a netlist holds
// for the component with the module's reference designator (its name 1).
// Modules without a match, and every name record, are copied unchanged.
#include <cstring>

#include "boardkit/console/console.h"
#include "boardkit/format/section_walk.h"
#include "netlist/netlist.h"

using namespace boardkit;

namespace {

constexpr char kTitle[] = "OrCAD/PCB Timestamp Repair Utility 1.10\n";
constexpr char kUsage[] =
    "Usage: TORVEL <InFile> <OutFile> <Netlist>\n"
    " <InFile>   The OrCADPCB board file to be repaired\n"
    " <OutFile>  The repaired OrCADPCB board file\n"
    " <Netlist>  The OrCADPCB netlist containing the new timestamps\n";
constexpr Ending kEnding{};
constexpr FileTexts kInput{kInOpenFailed, "Unable to close INPUT file...\n"};
constexpr FileTexts kOutput{kOutOpenFailed, "Unable to close OUTPUT file...\n"};

// The reference designator of name 1: its text up to the first blank (or
// zero byte), at most 8 characters.
std::string_view reference_key(const NameRecord& name) {
    const char* text = name.text();
    std::size_t n = 0;
    while (n < kNameLength && text[n] != ' ' && text[n] != '\0') ++n;
    return {text, n};
}

// The walk writes a module block only after its name change points, so the
// header taken here is still unwritten and goes out with the new timestamp.
class TimestampRepair : public SectionWalk {
public:
    TimestampRepair(ByteReader& in, ByteWriter& output, const NetlistTable& netlist)
        : SectionWalk(in, output), netlist_(netlist) {}

private:
    void on_name(NameRecord& name, int number, ModuleHeader& module) override {
        if (number != 1) return;
        if (const NetlistEntry* match = netlist_.find(reference_key(name))) module.set_timestamp(match->timestamp.text());
    }

    const NetlistTable& netlist_;
};

}  // namespace

int main(int argc, char** argv) {
    Console con(kTitle, kEnding);
    con.require_args(argc, argv, exactly(3), kUsage);
    con.ask_overwrite(2);
    const NetlistTable netlist = load_netlist(con, 3, &NetlistEntry::reference);
    ByteReader& in = con.open_records(1, kInput);
    ByteWriter& output = con.create_records(2, kOutput);
    con.working();
    con.finish(con.walk(TimestampRepair(in, output, netlist)));
}
