// ORVA: the report of every record of a board, with the file position of
// each module, pad, text, edge polyline and track, and the NetId of every
// pad, so the `net` words of tracks can be matched with their pads.
#include <unistd.h>

#include <cstring>

#include "boardkit/console/console.h"
#include "boardkit/format/decimal_text.h"
#include "boardkit/format/section_walk.h"

using namespace boardkit;

namespace {

constexpr char kTitle[] = "OrCAD/PCB Information Dump Utility 1.10\n";
constexpr char kUsage[] =
    "Usage: ORVA <InFile>\n"
    " <InFile>   An OrCAD/PCB board layout file\n";
// The report ends with an empty line; a bad board ends it at once.
constexpr Ending kEnding{.report = CodeReport::none, .final_text = "\n", .stops_at_error = true};
constexpr FileTexts kInFileTexts{"ERROR: Cannot open InFile [%s]\n", kInCloseFailed};

constexpr char kRule[] = "===============================================================================\n";
constexpr char kHeaderHeading[] = "---HEADER---   Length   Layers      Module     Text      Edge      Track \n";
constexpr char kModuleHeading[] = "--MODULE--  X---Pos---Y  Otl Pad Nam  Timestmp  Filename  Name 1   Name 2\n";
constexpr char kTextHeading[] = "---TEXT---  X---Pos---Y  Char Orient Lyr   H---Size---V  Text              >>\n";
constexpr char kEdgeHeading[] = "---EDGE---  X---From---Y    X----To----Y    X----To----Y    X----To----Y  \n";
constexpr char kTrackHeading[] = "--TRACK---  X---From---Y   LTC  Net  Size     X----To----Y   LTC  Net  Size\n";
// The edge heading has room for one From point and three To points, so a row holds four points
// before it continues on the next line.
constexpr int kEdgeRowPoints = 4;
// Four ordinal digits and a blank, five position digits and a blank make 11 columns; two measures
// of 7 and the two blanks before the next point bring it to 27. A change to any of these widths
// must be carried over here.
constexpr int kFurtherPointIndent = 27;  // under an edge row's second point
// The same 11 columns, then 30 from track_point and two blanks from the start point plus two from
// the first continuation: 45.
constexpr int kFurtherTrackIndent = 45;  // under a track row's "To" columns
// Indexed by shape number minus 1. Each entry is four characters wide, like the number printed for
// other shapes.
constexpr const char* kShapes[] = {"CIR ", "REC ", "OVL ", "SMD ", "CON "};

// ".000" to ".999": the thousandths of an inch of every measure, one copy
// each.
struct Thousandths {
    // Four characters without a terminating zero, so entries have to be copied by length and not
    // as C strings.
    char text[1000][4];
    constexpr Thousandths() : text{} {
        for (int i = 0; i < 1000; ++i) {
            text[i][0] = '.';
            text[i][1] = static_cast<char>('0' + i / 100);
            text[i][2] = static_cast<char>('0' + i / 10 % 10);
            text[i][3] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr Thousandths kThousandths;

// Mils as inches with three decimals, "%2d.%03d " for 0..32767; a negative
// value shows its sign with the integer part: -1500 is "-1.500 ". Formed
// at `p`; answers the end.
char* measure_at(char* p, std::int16_t v) {
    // The negation is done in int, so -32768 gives 32768 and prints as "-32.768 ".
    const int magnitude = v < 0 ? -v : v;
    const int inches = magnitude / 1000, thousandths = magnitude % 1000;
    // Below 10 inches the sign takes the column of the padding blank and the width stays 7; from
    // -10.000 down the text is 8 wide and shifts the rest of its row by one.
    if (v < 0) *p++ = '-';
    if (inches >= 10) {
        std::memcpy(p, decimal::kDigitPairs + 2 * inches, 2);
        p += 2;
    } else {
        if (v >= 0) *p++ = ' ';  // right-aligned in two columns
        *p++ = static_cast<char>('0' + inches);
    }
    std::memcpy(p, kThousandths.text[thousandths], 4);
    p[4] = ' ';
    return p + 5;
}

// Two measures (a point's X and Y, a pad's sizes), formed in place together.
void measures(std::int16_t a, std::int16_t b) { screen().wrote(measure_at(measure_at(screen().room(), a), b)); }

void position(std::uint32_t at) { screen().hex(at, 5).ch(' '); }

// Rows are built up over several callbacks, so the members below remember what the last record
// left on the current line: each callback must know whether a row is still open before it prints.
class Report : public SectionWalk {
public:
    using SectionWalk::SectionWalk;

private:
    // A start leaves its row open for a To point, a continuation has ended its row, and none holds
    // until the first track record.
    enum class LastTrack { none, start, continuation };

    void on_header(BoardHeader& h) override {
        const SectionEnds e = ends();
        // Length is the end of the track section as ends() gives it.
        screen().text(kHeaderHeading).text(kRule);
        screen().field(h.board_name(), kNameLength).field(h.board_name_ext(), BoardHeader::kBoardNameExtLength).text("  ");
        screen().dec(e.tracks, 6).text("     ").dec(h.layer_top() + 1, 2).text("        ");
        // All four sizes are shown in bytes: module words count double, and edges and tracks take
        // 8 bytes a record, so 100 track points show as 800.
        screen().dec(2L * h.module_words(), 6).text("   ").dec(h.text_bytes(), 6).text("    ");
        screen().dec(8L * h.edge_count(), 6).text("     ").dec(8L * h.track_count(), 6).text("    \n\n");
    }

    int on_section(Section s) override {
        switch (s) {
        // No rule follows this heading because on_module prints one ahead of every module.
        case Section::modules: screen().text(kModuleHeading); break;
        case Section::texts: screen().text("\n").text(kTextHeading).text(kRule); break;
        case Section::edges: screen().text("\n").text(kEdgeHeading).text(kRule); break;
        // Edge rows are left open, so the first newline ends the last one and the second leaves an
        // empty line.
        case Section::tracks: screen().text("\n\n").text(kTrackHeading).text(kRule); break;
        }
        return 0;
    }

    void on_module(ModuleHeader& m, const BlockCounts& c) override {
        screen().text(kRule).dec(++module_ordinal_, 4).ch(' ');
        position(record_position());
        measures(m.x(), m.y());
        screen().dec(c.outlines, 3).ch(' ').dec(c.pads, 3).ch(' ').dec(c.names, 3).text("  ");
        screen().field(m.timestamp(), kNameLength).text("  ").field(m.filename(), kNameLength).text("  ");
        // The row stays open for names 1 and 2, which on_name appends.
        row_ended_ = false;
    }

    void on_name(NameRecord& n, int number, ModuleHeader&) override {
        if (number <= 2) screen().field(n.text(), kNameLength).ch(' ');
    }

    // Called for each pad and again at the module's end; the flag lets only the first call after a
    // module row print the newline, so modules without pads are closed too.
    void end_module_row() {
        if (!row_ended_) screen().ch('\n');
        row_ended_ = true;
    }

    void on_pad(PadRecord& p, NetId id, const ModuleHeader&) override {
        end_module_row();
        // Each pad row begins with its newline and is left open; the next pad or on_module_end
        // closes it.
        screen().text("\n     ");
        position(record_position());
        measures(p.x(), p.y());
        screen().text(" [").field(p.pad_name(), PadRecord::kPadNameLength).text("][").field(p.net_name(), kNameLength);
        screen().text("]=").hex(id, 4).ch(' ');
        // Shapes outside 1 to 5 have no table entry and print as a number, 7 as "007 ".
        if (p.shape() >= 1 && p.shape() <= 5)
            screen().text(kShapes[p.shape() - 1]);
        else
            screen().dec(p.shape(), 3, '0').ch(' ');
        measures(static_cast<std::int16_t>(p.size_x()), static_cast<std::int16_t>(p.size_y()));
        screen().text(" .").dec(p.drill(), 3, '0');
    }

    void on_module_end(const ModuleHeader&) override {
        end_module_row();
        screen().text("\n\n");
    }

    void on_text(TextRecord& t, std::uint8_t* chars) override {
        screen().dec(++text_ordinal_, 4).ch(' ');
        position(record_position());
        measures(t.x(), t.y());
        // Orientation is stored in quarter turns: 3 prints as 270.
        screen().ch(' ').dec(t.length(), 2).ch(' ').ch(' ').dec(t.orient() * 90, 3).ch(' ');
        screen().hex(t.text_flags(), 2, ' ').text("  ").hex(t.text_layer(), 2, ' ').text("  ");
        measures(static_cast<std::int16_t>(t.size_h()), static_cast<std::int16_t>(t.size_v()));
        screen().ch(' ').field(reinterpret_cast<const char*>(chars), t.length());
        if (t.length() > 16) screen().text("  >>");
        screen().ch('\n');
    }

    void on_edge(EdgeRecord& e) override {
        // Counts points, not polylines: after a first polyline of three points the next row is
        // numbered 4.
        ++edge_ordinal_;
        if (e.starts_polyline()) {
            edge_row_points_ = 1;
            if (edge_ordinal_ != 1) screen().ch('\n');
            screen().dec(edge_ordinal_, 4).ch(' ');
            position(record_position());
        } else if (edge_row_points_ == kEdgeRowPoints) {
            // The new line starts under the second point, so its first column counts as used. A
            // six-point polyline puts points 1 to 4 on one row and 5 and 6 in columns two and
            // three of the next.
            edge_row_points_ = 2;
            screen().text("  >>\n").blanks(kFurtherPointIndent);
        } else {
            ++edge_row_points_;
            screen().text("  ");
        }
        measures(e.x(), e.y());
    }

    // A track point's columns: where it is, its LTC, net and width, formed
    // in place at once (a report is mostly these).
    static void track_point(const TrackRecord& t) {
        // The text is formed directly in the printer's room and handed over by wrote(), so nothing
        // else may print in between.
        char* p = measure_at(measure_at(screen().room(), t.x()), t.y());
        std::memcpy(p, "  ", 2);
        p = Printer::put_hex_at(p + 2, t.ltc(), 2);
        std::memcpy(p, "  ", 2);
        p = Printer::put_hex_at(p + 2, t.net(), 4);
        std::memcpy(p, "  .", 3);
        screen().wrote(Printer::put_dec_at(p + 3, t.width(), 3, '0'));
    }

    bool on_track(TrackRecord& t) override {
        if (!t.is_continuation()) {
            // A start directly after a start had no To point, so its row is still open and must be
            // ended here.
            if (last_track_ == LastTrack::start) screen().ch('\n');
            last_track_ = LastTrack::start;
            screen().dec(++track_ordinal_, 4).ch(' ');
            position(record_position());
            track_point(t);
            screen().text("  ");
        } else {
            // Only the first continuation shares the start's row. For a start and two
            // continuations, the second continuation gets its own line, indented to the To
            // columns.
            if (last_track_ == LastTrack::continuation)
                screen().blanks(kFurtherTrackIndent);
            else
                screen().text("  ");
            last_track_ = LastTrack::continuation;
            track_point(t);
            screen().ch('\n');
        }
        return true;
    }

    // Ordinals are 16-bit counters, shown unsigned.
    std::uint16_t module_ordinal_ = 0, text_ordinal_ = 0, edge_ordinal_ = 0, track_ordinal_ = 0;
    bool row_ended_ = true;
    int edge_row_points_ = kEdgeRowPoints;
    LastTrack last_track_ = LastTrack::none;
};

}  // namespace

int main(int argc, char** argv) {
    Console con(kTitle, kEnding);
    con.require_args(argc, argv, exactly(1), kUsage);
    ByteReader& in = con.open_records(1, kInFileTexts);
    // The walk takes a writer, but this program produces no board; the report goes out through
    // screen().
    ByteWriter nowhere(-1);
    con.finish(con.walk(Report(in, nowhere)));
}
