// SOVIK: brings the reference designators and values of a board's modules in
// line with a netlist. Each module is looked up by its timestamp; the
// matching component's reference designator goes into name 1, its value
// into name 2. Modules without a match are copied byte for byte.
#include <cstring>

#include "boardkit/console/console.h"
#include "boardkit/format/section_walk.h"
#include "netlist/netlist.h"

using namespace boardkit;

namespace {

constexpr char kTitle[] = "OrCAD/PCB Reference Repair Utility 1.10\n";
constexpr char kUsage[] =
    "Usage: SOVIK <InFile> <OutFile> <Netlist>\n"
    " <InFile>   The OrCADPCB board file to be repaired\n"
    " <OutFile>  The repaired OrCADPCB board file\n"
    " <Netlist>  The OrCADPCB netlist containing the new reference\n"
    "            designators\n";
constexpr Ending kEnding{.report_text = "\nERROR, CODE = %d"};

// The module's timestamp, all 8 bytes; a zero byte ends it early.
std::string_view timestamp_key(const ModuleHeader& module) {
    return {module.timestamp(), ::strnlen(module.timestamp(), kNameLength)};
}

class ReferenceRepair : public SectionWalk {
public:
    ReferenceRepair(ByteReader& in, ByteWriter& output, const NetlistTable& netlist)
        : SectionWalk(in, output), netlist_(netlist) {}

private:
    void on_module(ModuleHeader& module, const BlockCounts&) override { match_ = netlist_.find(timestamp_key(module)); }

    void on_name(NameRecord& name, int number, ModuleHeader&) override {
        if (!match_) return;
        // The token's characters, then blanks to the end of the name.
        if (number == 1) name.set_text(match_->reference.text());
        if (number == 2) name.set_text(match_->value.text());
    }

    const NetlistTable& netlist_;
    const NetlistEntry* match_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    Console con(kTitle, kEnding);
    con.require_args(argc, argv, exactly(3), kUsage);
    con.ask_overwrite(2);
    const NetlistTable netlist = load_netlist(con, 3, &NetlistEntry::timestamp);
    ByteReader& in = con.open_records(1);
    ByteWriter& output = con.create_records(2);
    con.working();
    con.finish(con.walk(ReferenceRepair(in, output, netlist)));
}
