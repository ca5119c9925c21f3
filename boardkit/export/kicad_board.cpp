#include "boardkit/export/kicad_board.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "boardkit/model/board_copper.h"
#include "boardkit/model/board_check.h"
#include "boardkit/model/design_rules.h"
#include "boardkit/model/hole_edge_gaps.h"
#include "boardkit/model/item_grid.h"
#include "boardkit/model/name_place.h"
#include "boardkit/format/decimal_text.h"
#include "boardkit/export/text_blocks.h"

namespace boardkit {

namespace {

// 1 mil = 0.0254 mm: lengths are written in units of 0.0001 mm, 254 a mil,
// so every board length has an exact decimal.
constexpr long long kUnitsPerMil = 254;
using decimal::kUnitsPerMm;
constexpr double kUnitsPerInch = 1000.0 * kUnitsPerMil;
// KiCad's numbers of its copper layers: F.Cu 0, In1.Cu 1 ..., B.Cu 31.
constexpr int kKicadBackCopper = 31;
// Strokes the board file does not give: the outline's line is 0.1 mm
// (written where the lines are), the texts' pen an eighth of their height
// as in the board's picture.
constexpr int kTextPenDivisor = 8;

// The board's box stands this many mils in from the page's edges.
constexpr long long kSheetMargin = 1000;
struct PageSize {
    const char* name;
    long long across, down;  // mm, lying across
};
constexpr PageSize kPages[] = {{"A4", 297, 210}, {"A3", 420, 297}, {"A2", 594, 420}, {"A1", 841, 594}, {"A0", 1189, 841}};

// KiCad 6's own defaults for a new board, in units: the board's measured
// rules never go above them. A gap is measured up to kMeasuredReach mils,
// above every default.
constexpr long long kDefaultTrackMin = 2000, kDefaultViaMin = 4000, kDefaultAnnulusMin = 500,
                    kDefaultHoleMin = 3000, kDefaultHoleToHoleMin = 2500, kDefaultClearance = 2000,
                    kDefaultTrackWidth = 2500, kDefaultHoleClearance = 2500;
// The gap from copper to the outline is the board's up to the reach: a
// board with none nearer keeps 0.5 mm.
constexpr long long kMostEdgeClearance = 5000;
constexpr double kOutlineHalfWidth = 500 / 254.0;  // mils, half the outline's 0.1 mm
constexpr double kMeasuredReach = 20;
// The smallest minimum track width, via size, ring and hole KiCad keeps
// through a save: on reading its project back it puts its own default in
// place of anything below.
constexpr long long kLeastKeptRule = 100;
constexpr double kRuleStep = 100;  // rules are whole hundredths of a millimetre
// Open edges and narrow vias are named one by one up to this many.
constexpr std::size_t kNamedMost = 10;

// The layers KiCad lists after the copper layers, as it writes them itself.
constexpr char kOtherLayers[] =
    "    (32 \"B.Adhes\" user \"B.Adhesive\")\n"
    "    (33 \"F.Adhes\" user \"F.Adhesive\")\n"
    "    (34 \"B.Paste\" user)\n"
    "    (35 \"F.Paste\" user)\n"
    "    (36 \"B.SilkS\" user \"B.Silkscreen\")\n"
    "    (37 \"F.SilkS\" user \"F.Silkscreen\")\n"
    "    (38 \"B.Mask\" user)\n"
    "    (39 \"F.Mask\" user)\n"
    "    (40 \"Dwgs.User\" user \"User.Drawings\")\n"
    "    (41 \"Cmts.User\" user \"User.Comments\")\n"
    "    (42 \"Eco1.User\" user \"User.Eco1\")\n"
    "    (43 \"Eco2.User\" user \"User.Eco2\")\n"
    "    (44 \"Edge.Cuts\" user)\n"
    "    (45 \"Margin\" user)\n"
    "    (46 \"B.CrtYd\" user \"B.Courtyard\")\n"
    "    (47 \"F.CrtYd\" user \"F.Courtyard\")\n"
    "    (48 \"B.Fab\" user)\n"
    "    (49 \"F.Fab\" user)\n";

// Code page 437, the DOS character set, from 0x80 up.
constexpr char16_t kCodePage437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

char* put_utf8(char* at, char16_t c) {
    if (c < 0x800) {
        *at++ = static_cast<char>(0xC0 | (c >> 6));
    } else {
        *at++ = static_cast<char>(0xE0 | (c >> 12));
        *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    *at++ = static_cast<char>(0x80 | (c & 0x3F));
    return at;
}

// The most a character of the board takes in a quoted KiCad text: "\xHH".
constexpr std::size_t kMostQuotedPerChar = 4;

// The text quoted for KiCad at `at`, at most kMostQuotedPerChar bytes a
// character and the two quotes; answers the end.
char* put_quoted(char* at, std::string_view text) {
    *at++ = '"';
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            at = put_utf8(at, kCodePage437[c - 0x80]);
        } else if (c == '"' || c == '\\') {
            *at++ = '\\';
            *at++ = ch;
        } else if (c < 0x20 || c == 0x7F) {
            *at++ = '\\', *at++ = 'x';
            *at++ = "0123456789abcdef"[c >> 4];
            *at++ = "0123456789abcdef"[c & 0xF];
        } else {
            *at++ = ch;
        }
    }
    *at++ = '"';
    return at;
}

// KiCad mends a footprint name holding one of these into '_'; ':' would
// split it into a library and a name.
bool refused_in_footprint_name(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '"' || c == '/' || c == ':' || c == '<' || c == '>' || c == '\\';
}

// KiCad's names of copper layers 1 to 16.
constexpr const char* kLayerNames[kCopperLayers + 1] = {
    "", "F.Cu", "B.Cu", "In1.Cu", "In2.Cu", "In3.Cu", "In4.Cu", "In5.Cu", "In6.Cu", "In7.Cu", "In8.Cu", "In9.Cu",
    "In10.Cu", "In11.Cu", "In12.Cu", "In13.Cu", "In14.Cu"};
const char* layer_name(int layer) { return kLayerNames[std::clamp(layer, 1, kCopperLayers)]; }

// The middle of a segment's line for each copper layer, from its width to
// its net: `) (layer "F.Cu") (net `.
struct LayerPiece {
    char chars[32] = {};
    std::size_t length = 0;
};
constexpr std::array<LayerPiece, kCopperLayers + 1> kSegmentLayers = [] {
    std::array<LayerPiece, kCopperLayers + 1> pieces{};
    for (std::size_t layer = 1; layer <= kCopperLayers; ++layer) {
        LayerPiece& piece = pieces[layer];
        auto add = [&piece](const char* s) {
            while (*s) piece.chars[piece.length++] = *s++;
        };
        add(") (layer \"");
        add(kLayerNames[layer]);
        add("\") (net ");
    }
    return pieces;
}();
const LayerPiece& segment_layer(int layer) {
    return kSegmentLayers[static_cast<std::size_t>(std::clamp(layer, 1, kCopperLayers))];
}

// Copper layers KiCad is given: the board's, made even, as KiCad takes
// only an even count of copper layers (a board of three gets a fourth,
// empty one).
int copper_layers(const BoardModel& board) {
    const int count = copper::board_copper_layers(board);
    return count + count % 2;
}

struct Position {
    int x = 0, y = 0;
    auto operator<=>(const Position&) const = default;
};

// A length in units of 0.0001 mm at `at`, as millimetres with no trailing
// zeros; answers the end. At most 12 characters.
char* put_units(char* at, long long v) { return decimal::put_mm(at, v); }

// 5000 mils are 127 mm exactly, so the places of a length in whole mils
// repeat every 5000 mils: each of those 5000 lengths is held as its point
// and four places, with how many of those are written (none for a whole
// length), and its whole millimetres. The eight bytes of an entry are
// copied at once: the three past the places are written over by what
// follows, so the room for a length takes three more.
constexpr long long kMilsPerRound = 5000;
constexpr long long kMmPerRound = kMilsPerRound * kUnitsPerMil / kUnitsPerMm;
struct MilText {
    char places[5] = {};
    std::uint8_t length = 0, whole = 0, unused = 0;
};
static_assert(sizeof(MilText) == 8);
constexpr std::size_t kMilSlack = sizeof(MilText) - sizeof MilText::places;
constexpr std::array<MilText, kMilsPerRound> kMilTexts = [] {
    std::array<MilText, kMilsPerRound> texts{};
    for (long long m = 0; m < kMilsPerRound; ++m) {
        MilText& t = texts[static_cast<std::size_t>(m)];
        const long long units = m * kUnitsPerMil, frac = units % kUnitsPerMm;
        t.whole = static_cast<std::uint8_t>(units / kUnitsPerMm);
        t.places[0] = '.';
        for (long long k = 4, f = frac; k >= 1; --k, f /= 10) t.places[k] = static_cast<char>('0' + f % 10);
        t.length = frac == 0 ? 0 : frac % 10 != 0 ? 5 : frac % 100 != 0 ? 4 : frac % 1000 != 0 ? 3 : 2;
    }
    return texts;
}();

// The digits of the whole millimetres of a board's 16-bit coordinates and
// sizes (up to 65535 mils, 1664 mm), each padded to four with its length.
struct WholeText {
    char digits[4] = {};
    std::uint8_t length = 0;
};
constexpr std::size_t kWholeTexts = 65535 * kUnitsPerMil / kUnitsPerMm + 1;
constexpr std::array<WholeText, kWholeTexts> kWholeMm = [] {
    std::array<WholeText, kWholeTexts> texts{};
    for (std::size_t v = 0; v < kWholeTexts; ++v) {
        WholeText& t = texts[v];
        t.length = v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : 4;
        for (std::size_t k = t.length, u = v; k-- > 0; u /= 10) t.digits[k] = static_cast<char>('0' + u % 10);
    }
    return texts;
}();

// The most put_mils() writes, with the room its last copy takes past that.
constexpr std::size_t kMilsRoom = decimal::kLongestMm + kMilSlack;

// A length beyond the table's whole millimetres: their digits formed, out
// of line, as no board coordinate or size takes this way.
[[gnu::noinline]] char* put_far_mils(char* at, std::uint64_t whole, const MilText& t) {
    at = decimal::put_unsigned(at, whole);
    std::memcpy(at, &t, sizeof t);
    return at + t.length;
}

// A length in whole mils at `at`, as put_units() writes it in millimetres
// (the same digits), from the tables: the millions of a board's
// coordinates and widths take no division into digits and places. Takes
// kMilsRoom bytes of room.
inline char* put_mils(char* at, long long mils) {
    if (mils < 0) *at++ = '-';
    const std::uint64_t m = static_cast<std::uint64_t>(mils < 0 ? -mils : mils);
    const MilText& t = kMilTexts[m % kMilsPerRound];
    const std::uint64_t whole = m / kMilsPerRound * kMmPerRound + t.whole;
    if (whole >= kWholeTexts) [[unlikely]]
        return put_far_mils(at, whole, t);
    std::memcpy(at, kWholeMm[whole].digits, sizeof kWholeMm[whole].digits);
    at += kWholeMm[whole].length;
    std::memcpy(at, &t, sizeof t);
    return at + t.length;
}

// A board point in mils as the file's "X Y": X as it is, Y turned down.
// Formed once for the two segments or lines that meet there, and copied
// whole into each (its bytes past the point written over after).
struct PointText {
    PointText(long long x, long long y) {
        char* end = put_mils(chars, x);
        *end++ = ' ';
        length = static_cast<std::size_t>(put_mils(end, -y) - chars);
    }
    char chars[32];
    std::size_t length = 0;
};
static_assert(2 * kMilsRoom + 1 <= sizeof PointText::chars);

// A line of the file formed in one room of the output's buffer: the room
// is checked once for the whole line, and each piece is a copy of a few
// fixed moves, some of which write past the piece's end (written over by
// the next piece, and within the line's room).
class Line {
public:
    explicit Line(char* at) : at_(at) {}
    // A piece of the format itself.
    template <std::size_t N>
    Line& text(const char (&s)[N]) {
        std::memcpy(at_, s, N - 1);
        at_ += N - 1;
        return *this;
    }
    Line& mils(long long v) {
        at_ = put_mils(at_, v);
        return *this;
    }
    Line& point(const PointText& p) {
        std::memcpy(at_, p.chars, sizeof p.chars);
        at_ += p.length;
        return *this;
    }
    Line& units(long long v) {
        at_ = put_units(at_, v);
        return *this;
    }
    Line& integer(long long v) {
        at_ = decimal::put_signed(at_, v);
        return *this;
    }
    // A piece of the format chosen as the line is written: copied whole,
    // its bytes past its length written over after.
    template <std::size_t N>
    Line& piece(const char (&chars)[N], std::size_t length) {
        std::memcpy(at_, chars, N);
        at_ += length;
        return *this;
    }
    // A group member's id, a number in the last twelve hex digits of a
    // UUID.
    Line& id(long long n) {
        text("00000000-0000-0000-0000-");
        for (int i = 11; i >= 0; --i, n >>= 4) at_[i] = "0123456789abcdef"[n & 0xF];
        at_ += 12;
        return *this;
    }
    char* end() const { return at_; }

private:
    char* at_;
};

// The file's text, formed in blocks for the output: a board of 150,000
// items is millions of small pieces.
class KicadWriter {
public:
    explicit KicadWriter(ByteWriter& out) : out_(out) {}

    KicadWriter& text(std::string_view s) {
        out_.text(s);
        return *this;
    }
    // A piece of the format itself: its length known where it is written.
    template <std::size_t N>
    KicadWriter& text(const char (&s)[N]) {
        out_.text(s);
        return *this;
    }
    // Formed in place, or past a block's room (a text of a hostile
    // length) through a string.
    KicadWriter& quoted(std::string_view s) {
        if (s.size() > (TextBlocks::kBlock - 2) / kMostQuotedPerChar) return text(kicad_quoted(s));
        out_.wrote(put_quoted(out_.room(kMostQuotedPerChar * s.size() + 2), s));
        return *this;
    }
    // A count or a number (a net's, a layer's, an angle), its digits as a
    // length of that many whole millimetres would be written.
    KicadWriter& integer(long long v) {
        out_.wrote(decimal::put_signed(out_.room(kLongestNumber), v));
        return *this;
    }
    KicadWriter& units(long long v) {
        out_.wrote(put_units(out_.room(kLongestNumber), v));
        return *this;
    }
    KicadWriter& mils(long long v) {
        out_.wrote(put_mils(out_.room(kLongestNumber), v));
        return *this;
    }
    KicadWriter& point(const PointText& p) {
        return line([&](Line& l) { l.point(p); });
    }
    KicadWriter& id(long long n) {
        return line([&](Line& l) { l.id(n); });
    }
    // A line formed by `form` in one room of kLongestLine bytes: a line
    // of numbers and the format's own pieces, none of the board's texts.
    template <class Form>
    KicadWriter& line(Form&& form) {
        Line l(out_.room(kLongestLine));
        form(l);
        out_.wrote(l.end());
        return *this;
    }

    // The longest line of numbers: a segment of two points, a width, a
    // layer, a net and a group member's id comes to some 200 bytes.
    static constexpr std::size_t kLongestLine = 320;

private:
    static constexpr std::size_t kLongestNumber = 24;
    TextBlocks out_;
};

// size_v is the text's height, size_h its width. A text stands on its
// lower left corner, as seen from the component side; a mirrored text
// grows the other way from its anchor, so there the anchor is its right
// end, mirrored.
enum class Justify { left_bottom, mirrored, centre };
void write_font(KicadWriter& out, int size_v, int size_h, Justify justify) {
    const long long pen = (size_v * kUnitsPerMil + kTextPenDivisor / 2) / kTextPenDivisor;
    out.text("(effects (font (size ").mils(size_v).text(" ").mils(size_h).text(") (thickness ").units(pen);
    out.text(justify == Justify::mirrored ? ")) (justify right bottom mirror))"
              : justify == Justify::left_bottom ? ")) (justify left bottom))" : ")))");
}

// A module's names where `places` puts them: the reference on the
// silkscreen, the value and names 3..8 on the fabrication layer.
void write_names(KicadWriter& out, const ModelModule& m, const std::vector<std::string>& texts,
        const std::vector<NamePlace>& places) {
    for (std::size_t n = 0; n < texts.size(); ++n) {
        const char* kind = n == 0 ? "reference" : n == 1 ? "value" : "user";
        const NamePlace& place = places[n];
        out.text("    (fp_text ").text(kind).text(" ").quoted(texts[n]).text(" (at ").mils(place.x - m.x);
        out.text(" ").mils(m.y - place.y).text(") (layer ").text(n == 0 ? "\"F.SilkS\"" : "\"F.Fab\"").text(")\n      ");
        write_font(out, place.height, place.width, Justify::centre);
        out.text("\n    )\n");
    }
}

// The board file does not say a module's outline: its fabrication drawing
// and its courtyard are the box of its pads (no room round it: a board
// packs its modules as tight as their pads allow, and a courtyard of the
// export's making must not overlap another).
constexpr int kCourtyardRoom = 0;  // mils
constexpr char kFabLine[] = "0.1", kCourtyardLine[] = "0.05";  // mm
void write_outlines(KicadWriter& out, const ModelModule& m) {
    const PadExtent e = pad_extent(m);
    if (e.empty) return;
    auto box = [&](int grow, const char* layer, const char* width) {
        const long long x0 = e.x0 - grow - m.x, x1 = e.x1 + grow - m.x, y0 = m.y - e.y1 - grow, y1 = m.y - e.y0 + grow;
        const long long corners[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
        for (int i = 0; i < 4; ++i) {
            out.text("    (fp_line (start ").mils(corners[i][0]).text(" ").mils(corners[i][1]).text(") (end ");
            out.mils(corners[i + 1][0]).text(" ").mils(corners[i + 1][1]).text(") (layer ").text(layer);
            out.text(") (width ").text(width).text("))\n");
        }
    };
    box(0, "\"F.Fab\"", kFabLine);
    box(kCourtyardRoom, "\"F.CrtYd\"", kCourtyardLine);
}

// A pad of `m`, at its place from the module's; `net` 0 is none, else
// `quoted_net` is its name.
void write_pad(KicadWriter& out, const ModelModule& m, const ModelPad& p, int net, std::string_view quoted_net) {
    out.text("    (pad ").quoted(p.name);
    const bool round = p.shape == PadShape::round && p.size_x == p.size_y;
    const bool oval = p.shape == PadShape::obround || (p.shape == PadShape::round && !round);
    out.line([&](Line& l) {
        if (p.plated_hole())
            l.text(" thru_hole ");
        else
            l.text(" smd ");
        if (round)
            l.text("circle");
        else if (oval)
            l.text("oval");
        else
            l.text("rect");
        l.text(" (at ").mils(p.x - m.x).text(" ").mils(m.y - p.y).text(") (size ").mils(p.size_x).text(" ");
        l.mils(round ? p.size_x : p.size_y).text(")");
        if (p.plated_hole())
            l.text(" (drill ").mils(p.drill).text(") (layers *.Cu *.Mask)");
        else if (p.takes_paste())
            l.text(" (layers \"F.Cu\" \"F.Paste\" \"F.Mask\")");
        else
            l.text(" (layers \"F.Cu\" \"F.Mask\")");
        if (net != 0) l.text(" (net ").integer(net).text(" ");
    });
    if (net != 0) out.text(quoted_net).text(")");
    out.text(")\n");
}

// A module type as a footprint name: the characters KiCad refuses there
// as '_' (`renamed` set when there were any), and no name as "_".
std::string footprint_name(const std::string& type, bool& renamed) {
    std::string name = type.empty() ? "_" : type;
    auto refused = [](char c) { return refused_in_footprint_name(static_cast<unsigned char>(c)); };
    renamed = std::any_of(name.begin(), name.end(), refused);
    std::replace_if(name.begin(), name.end(), refused, '_');
    return name;
}

// Zone segments are kept together in a group for each layer and net.
struct ZoneGroup {
    int layer = 1, net = -1;
    std::vector<long long> members;
};

class BoardExport {
public:
    BoardExport(const BoardModel& board, const BoardHoles* holes, ByteWriter& out,
            std::vector<std::string>& warnings, const LibraryLink& library)
        : board_(board), out_(out), warnings_(warnings), with_holes_(holes != nullptr), library_(library),
          vias_(holes ? holes->vias : no_vias()) {
        // The design rules build copper of their own: measured before the
        // names' grid is made, so that the two are never held side by side.
        measure_design_rules();
        copper_ = copper_grid(board);
        names_at_ = place_names(board, *copper_);
        place_on_sheet();
    }

    void run() {
        measure_gaps();
        out_.text("(kicad_pcb (version 20211014) (generator boardkit)\n\n");
        out_.text("  (general\n    (thickness 1.6)\n  )\n\n  (paper ").text(paper_).text(")\n");
        layers();
        setup();
        nets();
        for (const ModelModule& m : board_.modules) footprint(m);
        for (std::size_t e = 0; e < board_.edges.size(); ++e) edge(board_.edges[e], e);
        for (const ModelText& t : board_.texts) text(t);
        for (std::size_t r = 0; r < board_.runs.size(); ++r) run(board_.runs[r], r);
        groups();
        out_.text(")\n");
        report();
    }

private:
    // The box of everything the board draws, in mils: pads, names, tracks,
    // the outline and the texts.
    struct Box {
        long long left = 0, bottom = 0, right = 0, top = 0;
        bool empty = true;
        void add(long long x0, long long y0, long long x1, long long y1) {
            if (empty) {
                *this = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1), false};
                return;
            }
            left = std::min({left, x0, x1}), right = std::max({right, x0, x1});
            bottom = std::min({bottom, y0, y1}), top = std::max({top, y0, y1});
        }
    };

    Box drawn_box() const {
        Box box;
        for (std::size_t mi = 0; mi < board_.modules.size(); ++mi) {
            const ModelModule& m = board_.modules[mi];
            box.add(m.x, m.y, m.x, m.y);
            for (const ModelPad& p : m.pads)
                box.add(p.x - p.size_x / 2, p.y - p.size_y / 2, p.x + (p.size_x + 1) / 2, p.y + (p.size_y + 1) / 2);
            for (std::size_t n = 0; n < m.names.size(); ++n) {
                // Its full cells, as KiCad's font fills them.
                const NamePlace& at = names_at_.at(mi, n);
                const long long half = static_cast<long long>(m.names[n].text.size()) * at.width / 2;
                box.add(at.x - half, at.y - at.height / 2, at.x + half, at.y + (at.height + 1) / 2);
            }
        }
        // The outline's and the tracks' points, a board's most, in one plain
        // pass each before they widen the box.
        if (!board_.edge_points.empty()) {
            int x0 = board_.edge_points[0].x, x1 = x0, y0 = board_.edge_points[0].y, y1 = y0;
            for (const ModelEdgePoint& p : board_.edge_points)
                x0 = std::min<int>(x0, p.x), x1 = std::max<int>(x1, p.x), y0 = std::min<int>(y0, p.y), y1 = std::max<int>(y1, p.y);
            box.add(x0, y0, x1, y1);
        }
        if (!board_.track_points.empty()) {
            int x0 = std::numeric_limits<int>::max(), y0 = x0, x1 = std::numeric_limits<int>::min(), y1 = x1;
            for (const ModelTrackPoint& p : board_.track_points) {
                // Either side of the point, the same both ways (a width
                // below zero turns them round).
                const int down = p.width / 2, up = (p.width + 1) / 2;
                const int below = std::min(-down, up), above = std::max(-down, up);
                x0 = std::min(x0, p.x + below), x1 = std::max(x1, p.x + above);
                y0 = std::min(y0, p.y + below), y1 = std::max(y1, p.y + above);
            }
            box.add(x0, y0, x1, y1);
        }
        for (const ModelText& t : board_.texts) {
            // Its cells from its corner along its turn (a bottom-layer text
            // is mirrored within them), its height across.
            static constexpr int kAlong[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
            const int* d = kAlong[t.orient % 4];
            const long long length = static_cast<long long>(t.text.size()) * std::max(t.size_h, 0);
            const long long height = std::max(t.size_v, 0);
            const long long ex = t.x + d[0] * length, ey = t.y + d[1] * length;
            box.add(t.x, t.y, ex, ey);
            box.add(t.x - d[1] * height, t.y + d[0] * height, ex - d[1] * height, ey + d[0] * height);
        }
        return box;
    }

    // The page: the smallest of A4 to A0 (across or upright) that holds the
    // drawn box with a margin all round, else a page of the box's own size;
    // the box's top left corner a margin in from the page's.
    void place_on_sheet() {
        const Box box = drawn_box();
        const long long width = box.right - box.left + 2 * kSheetMargin, height = box.top - box.bottom + 2 * kSheetMargin;
        shift_x_ = kSheetMargin - box.left;
        shift_y_ = -(box.top + kSheetMargin);
        for (const PageSize& page : kPages) {
            if (width * kUnitsPerMil <= page.across * kUnitsPerMm && height * kUnitsPerMil <= page.down * kUnitsPerMm) {
                paper_ = std::string("\"") + page.name + "\"";
                return;
            }
            if (width * kUnitsPerMil <= page.down * kUnitsPerMm && height * kUnitsPerMil <= page.across * kUnitsPerMm) {
                paper_ = std::string("\"") + page.name + "\" portrait";
                return;
            }
        }
        char size[48];
        char* end = put_units(size, width * kUnitsPerMil);
        *end++ = ' ';
        end = put_units(end, height * kUnitsPerMil);
        paper_ = "\"User\" " + std::string(size, end);
    }

    // A board point as the file's "X Y" on the sheet.
    PointText at(long long x, long long y) const { return PointText(x + shift_x_, y + shift_y_); }

    // The board's own rules, never above KiCad's defaults. Measured before
    // the file's first byte is written, so that the output's buffers are
    // not held beside the names' grid and the design rules' copper.
    void measure_design_rules() {
        const DesignRules measured = boardkit::measure_design_rules(board_, vias_, kMeasuredReach);
        nets_apart_ = measured.nets_apart;
        rules_.track_min = kept_rule(measured.track_width, kDefaultTrackMin);
        rules_.via_min = kept_rule(measured.via_width, kDefaultViaMin);
        rules_.annulus_min = kept_rule(measured.annular_ring, kDefaultAnnulusMin);
        rules_.hole_min = kept_rule(measured.hole, kDefaultHoleMin);
        rules_.hole_to_hole_min = rule(measured.hole_to_hole, kDefaultHoleToHoleMin);
        rules_.clearance = rule(measured.clearance, kDefaultClearance);
        rules_.track_width = rule(measured.track_width, kDefaultTrackWidth);
    }

    // The gaps to the holes and the outline, on the names' grid, which is
    // let go of then.
    void measure_gaps() {
        const HoleEdgeGaps gaps = measure_hole_edge_gaps(board_, vias_, kMeasuredReach, *copper_);
        copper_.reset();
        // The outline's line is drawn 0.1 mm wide: the gap to it is half
        // that less than to its middle.
        const std::optional<double> edge =
                gaps.copper_to_edge ? std::optional<double>(*gaps.copper_to_edge - kOutlineHalfWidth) : std::nullopt;
        rules_.edge_clearance = rule(edge, kMostEdgeClearance);
        rules_.hole_clearance = rule(gaps.copper_to_hole, kDefaultHoleClearance);
    }

    // The board's rules and its origins.
    void setup() {
        out_.text("\n  (setup\n    (pad_to_mask_clearance 0)\n");
        // A board of a project leaves its rules to the project file: KiCad
        // takes a board's own rules before its project's.
        if (!library_.entries) {
            out_.text("    (trace_min ").units(rules_.track_min).text(")\n");
            out_.text("    (via_min_size ").units(rules_.via_min).text(")\n");
            out_.text("    (via_min_annulus ").units(rules_.annulus_min).text(")\n");
            out_.text("    (through_hole_min ").units(rules_.hole_min).text(")\n");
            out_.text("    (hole_to_hole_min ").units(rules_.hole_to_hole_min).text(")\n");
        }
        const PointText origin = at(0, 0);
        out_.text("    (aux_axis_origin ").point(origin).text(")\n    (grid_origin ").point(origin).text(")\n  )\n\n");
    }

public:
    const KicadRules& rules() const { return rules_; }

private:
    // A measured figure in units, rounded down to a hundredth of a
    // millimetre and never below 0 nor above `most`.
    static long long rule(const std::optional<double>& mils, long long most) {
        if (!mils) return most;
        // A tenth of a micrometre off first, so that a gap KiCad measures
        // a rounding below the board's figure still passes.
        const double units = std::floor((*mils * kUnitsPerMil - 1) / kRuleStep) * kRuleStep;
        return std::clamp(static_cast<long long>(units), 0LL, most);
    }

    // A rule KiCad replaces with its default when it is below the least it
    // keeps: that least, so the board's DRC stays the same after a save.
    static long long kept_rule(const std::optional<double>& mils, long long most) {
        return std::max(rule(mils, most), kLeastKeptRule);
    }

    void net_class() {
        out_.text("  (net_class \"Default\" \"This is the default net class.\"\n    (clearance ").units(rules_.clearance);
        out_.text(") (trace_width ").units(rules_.track_width).text(") (via_dia 0.8) (via_drill 0.4) (uvia_dia 0.3) (uvia_drill 0.1)\n  )\n\n");
    }

    void layers() {
        const int copper = copper_layers(board_);
        out_.text("  (layers\n    (0 \"F.Cu\" signal)\n");
        for (int inner = 1; inner <= copper - 2; ++inner)
            out_.text("    (").integer(inner).text(" \"In").integer(inner).text(".Cu\" signal)\n");
        out_.text("    (").integer(kKicadBackCopper).text(" \"B.Cu\" signal)\n").text(kOtherLayers).text("  )\n");
    }

    // Net 0 is no net; then the pad nets in the order the board holds them.
    void nets() {
        out_.text("  (net 0 \"\")\n");
        std::size_t pads = 0;
        for (const ModelModule& m : board_.modules) {
            first_pad_.push_back(pads);
            pads += m.pads.size();
        }
        pad_net_.assign(pads, 0);
        for (std::size_t n = 0; n < board_.nets.size(); ++n) {
            quoted_nets_.push_back(kicad_quoted(board_.nets[n].name));
            out_.text("  (net ").integer(static_cast<long long>(n + 1)).text(" ").text(quoted_nets_.back()).text(")\n");
            for (const ModelNetPad& p : board_.nets[n].pads)
                pad_net_[first_pad_[static_cast<std::size_t>(p.module)] + static_cast<std::size_t>(p.pad)] =
                        static_cast<int>(n + 1);
        }
        out_.text("\n");
        if (!library_.entries) net_class();
    }

    void footprint(const ModelModule& m) {
        bool renamed = false;
        std::string name = footprint_name(m.type, renamed);
        if (library_.entries) {
            name = library_.nickname + ":" + library_.entries->names[library_.entries->entry_of[module_]];
        } else if (m.type.empty()) {
            name.clear();
        }
        renamed_types_ += renamed;
        out_.text("  (footprint ").quoted(name).text(" (layer \"F.Cu\")\n    (at ").point(at(m.x, m.y)).text(")\n");
        out_.text("    (property \"Timestamp\" ").quoted(m.timestamp).text(")\n");
        std::vector<std::string> texts;
        for (const ModelName& n : m.names) texts.push_back(n.text);
        write_names(out_, m, texts, names_at_.places[module_]);
        names_ += static_cast<long long>(m.names.size());
        outlines_ += m.outlines;
        write_outlines(out_, m);
        const std::size_t first = first_pad_[module_++];
        for (std::size_t p = 0; p < m.pads.size(); ++p) {
            const int net = pad_net_[first + p];
            write_pad(out_, m, m.pads[p], net, net == 0 ? "" : quoted_nets_[static_cast<std::size_t>(net - 1)]);
        }
        out_.text("  )\n");
    }

    // A closed polyline (its last point on its first) is part of the board
    // outline; an open one is a drawing, on Dwgs.User, named in a warning.
    void edge(const ModelEdge& e, std::size_t index) {
        if (e.points.size() < 2) ++lone_edge_points_;
        if (e.points.empty()) return;
        const ModelEdgePoint &first = e.points.front(), &last = e.points.back();
        const bool closed = e.points.size() > 2 && first.x == last.x && first.y == last.y;
        if (!closed && e.points.size() >= 2) open_edges_.push_back(index);
        PointText from = at(e.points[0].x, e.points[0].y);
        for (std::size_t i = 1; i < e.points.size(); ++i) {
            const PointText to = at(e.points[i].x, e.points[i].y);
            out_.line([&](Line& l) {
                l.text("  (gr_line (start ").point(from).text(") (end ").point(to);
                if (closed)
                    l.text(") (layer \"Edge.Cuts\") (width 0.1))\n");
                else
                    l.text(") (layer \"Dwgs.User\") (width 0.1))\n");
            });
            from = to;
        }
    }

    void text(const ModelText& t) {
        out_.text("  (gr_text ").quoted(t.text).text(" (at ").point(at(t.x, t.y));
        if (t.orient % 4 != 0) out_.text(" ").integer(t.orient % 4 * 90);
        out_.text(") (layer \"").text(layer_name(t.layer)).text("\")\n    ");
        write_font(out_, t.size_v, t.size_h, t.layer == 2 ? Justify::mirrored : Justify::left_bottom);
        out_.text("\n  )\n");
    }

    // A segment is drawn, and its net taken, from its far end.
    void run(const ModelRun& r, std::size_t index) {
        if (r.points.size() == 1) return dot(r.points[0], via_hole(index));
        PointText from = at(r.points[0].x, r.points[0].y);
        for (std::size_t i = 1; i < r.points.size(); ++i) {
            const PointText to = at(r.points[i].x, r.points[i].y);
            segment(from, to, r.points[i]);
            from = to;
        }
    }

    // The hole of run `index`'s via in units, 0 for none (the last via
    // listed for the run gives it). The runs are written in order and the
    // vias are listed in run order, so one pass over them serves all the
    // runs, with no table of the runs' holes.
    long long via_hole(std::size_t index) {
        long long hole = 0;
        for (; next_via_ < vias_.size() && static_cast<std::size_t>(vias_[next_via_].run) <= index; ++next_via_)
            if (static_cast<std::size_t>(vias_[next_via_].run) == index)
                hole = std::llround(vias_[next_via_].hole.inches * kUnitsPerInch);
        return hole;
    }

    // A run of one point: a via of a hole of `hole` units, else (0) a dot
    // of copper.
    void dot(const ModelTrackPoint& p, long long hole) {
        const PointText spot = at(p.x, p.y);
        if (hole == 0) {
            ++dots_;
            return segment(spot, spot, p);
        }
        out_.line([&](Line& l) {
            l.text("  (via (at ").point(spot).text(") (size ").mils(p.width).text(") (drill ").units(hole);
            l.text(") (layers \"F.Cu\" \"B.Cu\") (net ").integer(p.net_index + 1).text("))\n");
        });
    }

    // A segment from `from` to `to`, the far point `to` giving its width,
    // layer, net and zone.
    void segment(const PointText& from, const PointText& end, const ModelTrackPoint& to) {
        const long long member = to.zone ? zone_member(to.layer, to.net_index) : 0;
        const LayerPiece& layer = segment_layer(to.layer);
        out_.line([&](Line& l) {
            l.text("  (segment (start ").point(from).text(") (end ").point(end).text(") (width ").mils(to.width);
            l.piece(layer.chars, layer.length).integer(to.net_index + 1);
            if (member != 0) l.text(") (tstamp ").id(member);
            l.text("))\n");
        });
    }

    long long zone_member(int layer, int net) {
        auto [group, added] = zone_index_.try_emplace({layer, net}, zones_.size());
        if (added) zones_.push_back({layer, net, {}});
        zones_[group->second].members.push_back(++ids_);
        return ids_;
    }

    void groups() {
        for (const ZoneGroup& z : zones_) {
            std::string name = std::string("zone ") + layer_name(z.layer);
            if (z.net >= 0) name += " " + board_.nets[static_cast<std::size_t>(z.net)].name;
            out_.text("\n  (group ").quoted(name).text(" (id ").id(++ids_).text(")\n    (members\n");
            for (long long m : z.members) out_.text("      ").id(m).text("\n");
            out_.text("    )\n  )\n");
        }
    }

    void report() {
        auto count = [](long long n, const char* one, const char* many) {
            return std::to_string(n) + " " + (n == 1 ? one : many);
        };
        if (names_ > 0)
            warnings_.push_back(count(names_, "module name", "module names") +
                                " placed by the name rule (each clear of every pad, track and other name where it can "
                                "be): the board file does not say where names stand");
        for (std::string& w : crowded_name_warnings(board_, names_at_)) warnings_.push_back(std::move(w));
        if (outlines_ > 0)
            warnings_.push_back(count(outlines_, "module outline record", "module outline records") +
                                " not carried: their shapes are not decoded");
        if (renamed_types_ > 0)
            warnings_.push_back(count(renamed_types_, "module type name", "module type names") +
                                " with characters KiCad refuses in a footprint name: written with '_'");
        if (lone_edge_points_ > 0)
            warnings_.push_back(count(lone_edge_points_, "board edge of one point", "board edges of one point") +
                                " not drawn");
        for (std::size_t n = 0; n < open_edges_.size() && n < kNamedMost; ++n) {
            const ModelEdge& e = board_.edges[open_edges_[n]];
            warnings_.push_back("board edge " + std::to_string(open_edges_[n] + 1) + " from " + point_text(e.points.front()) +
                                " to " + point_text(e.points.back()) +
                                " is open (its last point is not its first): drawn on Dwgs.User, not on the outline");
        }
        if (open_edges_.size() > kNamedMost)
            warnings_.push_back(count(static_cast<long long>(open_edges_.size() - kNamedMost), "further open board edge",
                                      "further open board edges") + " drawn on Dwgs.User");
        for (std::string& w : narrow_via_warnings(board_, vias_)) warnings_.push_back(std::move(w));
        net_renames();
        if (dots_ > 0)
            warnings_.push_back(count(dots_, "one-point run", "one-point runs") + " written as zero-length segments: " +
                                (with_holes_ ? "the drill file has no hole of their own under them"
                                             : "without --drill no via hole is known"));
    }

    // KiCad gives the copper of a track the net of the pads it reaches as
    // it loads the board, when those pads are of one net: a run whose NetId
    // names another net is renamed without a word there, so it is told here.
    void net_renames() {
        // Where the design rules saw every touching copper of one net, and
        // each NetId names pads of one net, every island of copper is of
        // one net, its tracks' NetIds naming it: no track is renamed.
        if (nets_apart_ && net_ids_name_one_net()) return;
        std::vector<MismatchFinding> mismatches;
        try {
            mismatches = track_net_mismatches(board_, vias_);
        } catch (const TooDenseBoard&) {
            warnings_.push_back("copper too dense to find the tracks KiCad will give the net of the pads they reach");
            return;
        }
        std::size_t renamed = 0;
        for (const MismatchFinding& f : mismatches) {
            if (f.island_nets.size() != 1 || f.island_nets[0].empty() || renamed++ >= kNamedMost) continue;
            const ModelPad& named = board_.modules[static_cast<std::size_t>(f.named.module)].pads[static_cast<std::size_t>(f.named.pad)];
            warnings_.push_back("run " + std::to_string(f.piece.run + 1) + " is written as net " + named.net +
                                ", but its copper reaches pads of " + f.island_nets[0] +
                                " only: KiCad gives it net " + f.island_nets[0] + " as it loads the board");
        }
        if (renamed > kNamedMost)
            warnings_.push_back(std::to_string(renamed - kNamedMost) + (renamed - kNamedMost == 1 ? " further run" : " further runs") +
                                " KiCad gives the net of the pads it reaches");
    }

    // No NetId is held by pads of two nets (the model takes a track's net
    // from the last pad of its NetId, the check from the first).
    bool net_ids_name_one_net() const {
        std::vector<std::pair<NetId, int>> held;  // each pad's NetId and net, by NetId
        held.reserve(pad_net_.size());
        std::size_t pad = 0;
        for (const ModelModule& m : board_.modules)
            for (const ModelPad& p : m.pads) held.emplace_back(p.id, pad_net_[pad++]);
        std::sort(held.begin(), held.end());
        for (std::size_t i = 1; i < held.size(); ++i)
            if (held[i].first == held[i - 1].first && held[i].second != held[i - 1].second) return false;
        return true;
    }

    template <class P>
    static std::string point_text(const P& p) {
        return std::to_string(p.x) + "," + std::to_string(p.y);
    }

    const BoardModel& board_;
    KicadWriter out_;
    std::vector<std::string>& warnings_;
    const bool with_holes_;
    std::optional<ItemGrid> copper_;  // the pads and tracks, and the names placed among them, until the gaps are measured
    BoardNames names_at_;
    const LibraryLink library_;
    // The holes' vias, read where they are (not copied: 0.25 MB on a large board).
    static const std::vector<Via>& no_vias() {
        static const std::vector<Via> none;
        return none;
    }
    const std::vector<Via>& vias_;
    std::size_t next_via_ = 0;  // the first via of a run not yet written
    long long shift_x_ = 0, shift_y_ = 0;  // board mils to sheet mils (Y still up)
    std::string paper_;
    KicadRules rules_;
    std::vector<std::size_t> open_edges_;
    std::vector<std::size_t> first_pad_;  // index of each module's first pad in pad_net_
    std::vector<int> pad_net_;           // KiCad net number of every pad, 0 none
    std::vector<std::string> quoted_nets_;
    std::size_t module_ = 0;
    std::map<std::pair<int, int>, std::size_t> zone_index_;
    std::vector<ZoneGroup> zones_;
    long long ids_ = 0;
    bool nets_apart_ = false;  // the design rules saw no copper of two nets touch
    long long names_ = 0, outlines_ = 0, renamed_types_ = 0, lone_edge_points_ = 0, dots_ = 0;
};

}  // namespace

std::string kicad_quoted(std::string_view text) {
    std::string out(kMostQuotedPerChar * text.size() + 2, '\0');
    out.resize(static_cast<std::size_t>(put_quoted(out.data(), text) - out.data()));
    return out;
}

void write_kicad_board(const BoardModel& board, const BoardHoles* holes, ByteWriter& out, const WarningSink& warn,
        const LibraryLink& library, KicadRules* rules) {
    std::vector<std::string> warnings;
    BoardExport board_export(board, holes, out, warnings, library);
    board_export.run();
    if (rules) *rules = board_export.rules();
    for (std::string& w : warnings) warn({"", 0, std::move(w)});
}

std::string kicad_name(const std::string& name) {
    bool renamed = false;
    return footprint_name(name, renamed);
}

std::string kicad_mm(long long units) {
    char text[32];
    return std::string(text, put_units(text, units));
}

namespace {

// A module's shape as a key of the library: its type, then each pad's name
// and what is drawn of it; each name led by its length and each number its
// four bytes, so that two modules share a key only when all of these are
// the same.
std::string shape_key(const ModelModule& m) {
    std::string key;
    const auto add_number = [&key](std::int32_t v) {
        char bytes[sizeof v];
        std::memcpy(bytes, &v, sizeof v);
        key.append(bytes, sizeof bytes);
    };
    const auto add_name = [&](const std::string& name) {
        add_number(static_cast<std::int32_t>(name.size()));
        key += name;
    };
    // Room for pad names of up to four characters.
    key.reserve(sizeof(std::int32_t) * (1 + 8 * m.pads.size()) + m.type.size() + 4 * m.pads.size());
    add_name(m.type);
    for (const ModelPad& p : m.pads) {
        add_name(p.name);
        for (const int v : {static_cast<int>(p.shape), p.size_x, p.size_y, p.drill, p.x - m.x, p.y - m.y,
                            static_cast<int>(p.plated_hole())})
            add_number(v);
    }
    return key;
}

}  // namespace

FootprintLibrary footprint_library(const BoardModel& board) {
    FootprintLibrary library;
    std::map<std::string, std::size_t> by_shape;
    std::set<std::string> used;          // the names given
    std::map<std::string, int> suffix;   // by type name: the suffixes tried
    for (std::size_t mi = 0; mi < board.modules.size(); ++mi) {
        const ModelModule& m = board.modules[mi];
        const auto [at, added] = by_shape.try_emplace(shape_key(m), library.names.size());
        library.entry_of.push_back(at->second);
        if (!added) continue;
        bool renamed = false;
        const std::string base = footprint_name(m.type, renamed);
        std::string name = base;
        for (int& n = suffix[base]; !used.insert(name).second;) name = base + "_" + std::to_string(++n + 1);
        library.names.push_back(name);
        library.first.push_back(mi);
    }
    return library;
}

void write_kicad_footprint(const ModelModule& module, const std::string& name, ByteWriter& out) {
    KicadWriter w(out);
    w.text("(footprint ").quoted(name).text(" (version 20211014) (generator boardkit)\n  (layer \"F.Cu\")\n");
    w.text(std::any_of(module.pads.begin(), module.pads.end(), [](const ModelPad& p) { return p.plated_hole(); })
                   ? "  (attr through_hole)\n" : "  (attr smd)\n");
    BoardModel alone;
    alone.modules = {module};
    alone.modules[0].names.resize(std::max<std::size_t>(module.names.size(), 2));
    alone.modules[0].names[0].text = "REF**";
    alone.modules[0].names[1].text = name;
    std::vector<std::string> texts;
    for (const ModelName& n : alone.modules[0].names) texts.push_back(n.text);
    write_names(w, module, texts, place_names(alone).places[0]);
    write_outlines(w, module);
    for (const ModelPad& p : module.pads) write_pad(w, module, p, 0, "");
    w.text(")\n");
}

}  // namespace boardkit
