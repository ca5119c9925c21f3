// KALIDOTH: merges two boards into one. Each section of the new board is the
// first board's section followed by the second's. The second board's pads
// move behind the first board's module section, so every net of its tracks
// moves by the first board's `module_words`.
#include "boardkit/console/console.h"
#include "boardkit/format/section_walk.h"

using namespace boardkit;

namespace {

constexpr char kTitle[] = "OrCAD/PCB Board Merge Utility 1.10\n";
constexpr char kUsage[] =
    "Usage: KALIDOTH <InFile1> <InFile2> <OutFile>\n"
    " <InFile1>  First OrCADPCB board file\n"
    " <InFile2>  Second OrCADPCB board file\n"
    " <OutFile>  A new OrCADPCB board file containing all of the elements\n"
    "            of both input files\n";
constexpr Ending kEnding{};
constexpr FileTexts kInFile1Texts{"ERROR: Cannot open INFILE1 [%s]\n", "Unable to close InFile1...\n"};
constexpr FileTexts kInFile2Texts{"ERROR: Cannot open INFILE2 [%s]\n", "Unable to close InFile2...\n"};
constexpr FileTexts kOutFileTexts{kOutOpenFailed, "Unable to close OutFile...\n"};
// Both rule sets use the same numbers; the text tells the user which of the two files was refused.
constexpr WalkRules kRules1{"ERROR: InFile1 is not an OrCAD/PCB v2.0x file.", 1, 2};
constexpr WalkRules kRules2{"ERROR: InFile2 is not an OrCAD/PCB v2.0x file.", 1, 2};
constexpr char kTooLarge[] = "ERROR: The merged board would be too large.";
constexpr int kTooLargeResult = 8;
constexpr std::uint32_t kMaxCount = 65535;  // the header counts are 16-bit words

// The second board: its tracks name pads that now lie `shift` words further
// into the module section.
class ShiftedWalk : public SectionWalk {
public:
    using SectionWalk::SectionWalk;
    // Has to be called before walk_tracks: until then the shift is 0, and the nets would keep
    // values that lie in the first board's modules.
    void set_shift(std::uint16_t shift) { shift_ = shift; }

private:
    bool on_track(TrackRecord& track) override {
        // Net 0 means no net and must stay 0, or the track would be tied to a place in the module
        // section. With a shift of 500, net 120 becomes 620. The sum fits 16 bits for a net inside
        // the second board's module section, since merge has checked the combined length.
        if (track.net() != 0) track.set_net(static_cast<NetId>(track.net() + shift_));
        return true;
    }

    std::uint16_t shift_ = 0;
};

// Both walks write to the same output, so the order of the calls below is the layout of the new
// file. The first non-zero result ends the merge and goes back to the caller.
int merge(SectionWalk& first, ShiftedWalk& second, ByteWriter& output) {
    if (int r = first.read_header()) return r;
    if (int r = second.read_header()) return r;

    const BoardHeader& a = first.header();
    const BoardHeader& b = second.header();
    // The sums are formed in more than 16 bits, so that an overflow still shows in the check
    // below: 40000 and 30000 give 70000, not 4464.
    const std::uint32_t module_words = a.module_words() + b.module_words(), text_bytes = a.text_bytes() + b.text_bytes(),
                        edge_count = a.edge_count() + b.edge_count(), track_count = a.track_count() + b.track_count();
    if (module_words > kMaxCount || text_bytes > kMaxCount || edge_count > kMaxCount || track_count > kMaxCount) {
        boardkit::screen().text(kTooLarge);
        return kTooLargeResult;
    }
    // Whatever is not set below, such as the board name and the layer count, is the first board's.
    BoardHeader merged = a;
    merged.set_module_words(static_cast<std::uint16_t>(module_words));
    merged.set_text_bytes(static_cast<std::uint16_t>(text_bytes));
    merged.set_edge_count(static_cast<std::uint16_t>(edge_count));
    merged.set_track_count(static_cast<std::uint16_t>(track_count));
    output.write(merged.data(), merged.size);
    // The second board's modules start where the first board's end, and a NetId counts in the same
    // words as module_words.
    second.set_shift(a.module_words());

    if (int r = first.walk_modules()) return r;
    if (int r = second.walk_modules()) return r;
    if (int r = first.walk_texts()) return r;
    if (int r = second.walk_texts()) return r;
    if (int r = first.walk_edges()) return r;
    if (int r = second.walk_edges()) return r;
    if (int r = first.walk_tracks()) return r;
    return second.walk_tracks();
}

}  // namespace

int main(int argc, char** argv) {
    Console con(kTitle, kEnding);
    con.require_args(argc, argv, exactly(3), kUsage);
    con.ask_overwrite(3);
    ByteReader& in1 = con.open_records(1, kInFile1Texts);
    ByteReader& in2 = con.open_records(2, kInFile2Texts);
    ByteWriter& output = con.create_records(3, kOutFileTexts);
    con.working();
    SectionWalk first(in1, output, kRules1);
    ShiftedWalk second(in2, output, kRules2);
    const int code = merge(first, second, output);
    // The code alone does not tell which walk failed, so both are handed over.
    con.show_error(first);
    con.show_error(second);
    con.finish(code);
}
