#include "boardkit/export/board_svg.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>

#include "boardkit/format/decimal_text.h"
#include "boardkit/export/stroke_font.h"
#include "boardkit/export/text_blocks.h"
#include "boardkit/model/board_copper.h"
#include "boardkit/model/name_place.h"

namespace boardkit {

namespace {

constexpr const char* kLayerColours[kCopperLayers] = {
    "#d23c3c", "#3c6edc", "#3cb45a", "#c8a028", "#a050c8", "#28b4b4", "#e07828", "#8c8c3c",
    "#dc5a96", "#5a8c28", "#6464f0", "#b46e46", "#46a08c", "#b4b4b4", "#963c64", "#78a0e6",
};
constexpr int kNameStroke = 5;
constexpr int kCrossSize = 18;  // mils, the cross of a module without a reference
// Each module's pads' extent, a thin faint box under the copper.
constexpr int kExtentStroke = 3;
constexpr char kExtentOpacity[] = ".35";
constexpr int kOutlineStroke = 8;
// A glyph a text shows this many times or more is drawn once and repeated.
constexpr int kRepeatedGlyph = 4;

// One byte of a name as XML text, written to `to`: markup characters as
// entities, bytes above 0x7F as the characters of the same number, control
// bytes as U+FFFD. Answers the length, at most 8.
std::size_t xml_escape(unsigned char c, char* to) {
    const auto copy = [to](std::string_view s) {
        std::memcpy(to, s.data(), s.size());
        return s.size();
    };
    switch (c) {
        case '&': return copy("&amp;");
        case '<': return copy("&lt;");
        case '>': return copy("&gt;");
        case '"': return copy("&quot;");
        default: break;
    }
    if (c < 0x20 || c == 0x7F) return copy("&#xFFFD;");
    if (c < 0x80) {
        *to = static_cast<char>(c);
        return 1;
    }
    constexpr char kHex[] = "0123456789ABCDEF";
    const char ref[] = {'&', '#', 'x', kHex[c >> 4], kHex[c & 15], ';'};
    return copy(std::string_view(ref, sizeof ref));
}

// A name as XML text.
std::string xml_text(std::string_view name) {
    std::string text;
    char escaped[8];
    for (const char c : name) text.append(escaped, xml_escape(static_cast<unsigned char>(c), escaped));
    return text;
}

// Numbers and names gathered in blocks for the output: a picture is mostly
// short numbers.
class SvgOut {
public:
    explicit SvgOut(ByteWriter& out) : out_(out) {}

    SvgOut& operator<<(std::string_view s) {
        out_.text(s);
        return *this;
    }
    template <std::size_t N>
    SvgOut& operator<<(const char (&literal)[N]) {
        out_.text(literal);
        return *this;
    }
    SvgOut& operator<<(char c) {
        out_.put(c);
        return *this;
    }
    // A number in place: those of a picture are coordinates, sizes and
    // steps, below 100,000 either way, their digits a few comparisons.
    SvgOut& operator<<(long v) {
        out_.wrote(put_number(out_.room(decimal::kLongestSigned), v));
        return *this;
    }
    SvgOut& operator<<(int v) { return *this << static_cast<long>(v); }
    // One more point of a path, relative to the one before: "l" first, and a
    // blank only where a sign does not part two numbers. A picture is mostly
    // steps, so a step's whole text is formed in one room of the buffer.
    SvgOut& step(long dx, long dy, bool first) {
        char* at = out_.room(kStepRoom);
        if (first)
            *at++ = 'l';
        else if (dx >= 0)
            *at++ = ' ';
        at = put_number(at, dx);
        if (dy >= 0) *at++ = ' ';
        out_.wrote(put_number(at, dy));
        return *this;
    }
    // A move to a point relative to the one before.
    SvgOut& move(long dx, long dy) {
        char* at = out_.room(kStepRoom);
        *at++ = 'm';
        at = put_number(at, dx);
        if (dy >= 0) *at++ = ' ';
        out_.wrote(put_number(at, dy));
        return *this;
    }
    // Half of `v`: whole, or with ".5".
    SvgOut& half(long v) {
        if (v < 0) *this << '-';
        const long u = v < 0 ? -v : v;
        *this << u / 2;
        if (u % 2 != 0) *this << ".5";
        return *this;
    }
    // Names are mostly plain: those go in as they are.
    SvgOut& text(std::string_view s) {
        if (std::all_of(s.begin(), s.end(), plain)) return *this << s;
        for (const char c : s) {
            char* at = out_.room(kLongestEscape);
            out_.wrote(at + xml_escape(static_cast<unsigned char>(c), at));
        }
        return *this;
    }
    void flush() { out_.flush(); }

private:
    // A number below 100,000 either way (a board's coordinates and sizes,
    // the difference of two) by comparisons; longer ones whole.
    static char* put_number(char* at, long v) {
        if (v > -100000 && v < 100000) return decimal::put_short(at, static_cast<std::int32_t>(v));
        return decimal::put_signed(at, v);
    }
    // A letter or blank and two numbers.
    static constexpr std::size_t kStepRoom = 2 + 2 * decimal::kLongestSigned;
    static bool plain(char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"';
    }
    static constexpr std::size_t kLongestEscape = 8;
    TextBlocks out_;
};

struct Bounds {
    long min_x = LONG_MAX, min_y = LONG_MAX, max_x = LONG_MIN, max_y = LONG_MIN;
    void add(long x, long y, long reach = 0) {
        min_x = std::min(min_x, x - reach);
        max_x = std::max(max_x, x + reach);
        min_y = std::min(min_y, y - reach);
        max_y = std::max(max_y, y + reach);
    }
    bool empty() const { return min_x > max_x; }
};

// What a board covers: its outline, or everything when it has none.
Bounds board_bounds(const BoardModel& board) {
    Bounds b;
    for (const ModelEdge& e : board.edges)
        for (const ModelEdgePoint& p : e.points) b.add(p.x, p.y);
    if (!b.empty()) return b;
    for (const ModelModule& m : board.modules) {
        b.add(m.x, m.y);
        for (const ModelPad& p : m.pads) b.add(p.x, p.y, std::max(p.size_x, p.size_y) / 2);
    }
    for (const ModelRun& r : board.runs)
        for (const ModelTrackPoint& p : r.points) b.add(p.x, p.y, p.width / 2);
    for (const ModelText& t : board.texts) {
        const long reach = std::max(static_cast<long>(t.text.size()) * t.size_h, static_cast<long>(t.size_v));
        b.add(t.x, t.y, reach);
    }
    if (b.empty()) b.add(0, 0);
    return b;
}

// The scale bar's length: the longest of these at most a third of the
// board's width; its text's height, and the room below the board it takes
// (the bar, its ticks and one line of text).
constexpr long kScaleBarLengths[] = {50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
constexpr int kLeastScaleBarText = 30;
long scale_bar_length(long board_width) {
    long length = kScaleBarLengths[0];
    for (const long l : kScaleBarLengths)
        if (l * 3 <= board_width) length = l;
    return length;
}
int scale_bar_text_height(long length) { return static_cast<int>(std::max<long>(kLeastScaleBarText, length / 15)); }
long scale_bar_room(long board_width) { return 3L * scale_bar_text_height(scale_bar_length(board_width)); }

// A glyph of the free texts at one size and turn.
struct SizedGlyph {
    int size_h = 0, size_v = 0;
    int quarter_turns = 0;
    bool mirrored = false;
    unsigned char character = 0;
    auto operator<=>(const SizedGlyph&) const = default;
};

// A copper layer's bit in a set of layers.
constexpr std::uint16_t layer_bit(int layer) { return static_cast<std::uint16_t>(1u << (layer - 1)); }

class Picture {
public:
    Picture(const BoardModel& board, const SvgOptions& options, ByteWriter& out)
        : board_(board), options_(options), out_(out), theme_(options.light ? kLightTheme : kDarkTheme) {
        net_of_pad_.reserve(board.modules.size());
        first_pad_.reserve(board.modules.size());
        int pads = 0;
        for (const ModelModule& m : board.modules) {
            net_of_pad_.emplace_back(m.pads.size(), -1);
            first_pad_.push_back(pads);
            pads += static_cast<int>(m.pads.size());
        }
        for (std::size_t n = 0; n < board.nets.size(); ++n)
            for (const ModelNetPad& p : board.nets[n].pads)
                net_of_pad_[static_cast<std::size_t>(p.module)][static_cast<std::size_t>(p.pad)] = static_cast<int>(n);
        // Each net's name as titles show it, made once: a board has far
        // more pads and runs than nets.
        net_names_.reserve(board.nets.size() + 1);
        net_names_.emplace_back("no net");
        for (const ModelNet& n : board.nets) net_names_.push_back("net " + xml_text(n.name));
        for (const char* kind : {"<title>track ", "<title>zone "})
            for (const std::string& name : net_names_) run_titles_.push_back(kind + name + "</title>");
        // Which layers each run has segments on, found once: each layer's
        // pass then visits only its own runs, not every point of the board.
        run_layers_.reserve(board.runs.size());
        for (std::size_t r = 0; r < board.runs.size(); ++r) {
            const TrackStretch& points = board.runs[r].points;
            if (points.size() == 1) dots_.push_back(r);
            std::uint16_t layers = 0;
            for (std::size_t i = 1; i < points.size(); ++i) layers |= layer_bit(points[i].layer);
            run_layers_.push_back(layers);
        }
    }

    void write() {
        const ViewBox box = view_box(board_, options_);
        out_ << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" << box.x << ' ' << box.y << ' ' << box.width << ' '
             << box.height << "\" width=\"";
        inches(box.width);
        out_ << "\" height=\"";
        inches(box.height);
        out_ << "\">\n<title>";
        out_.text(board_.label) << "</title>\n<rect x=\"" << box.x << "\" y=\"" << box.y << "\" width=\"" << box.width
                                << "\" height=\"" << box.height << "\" fill=\"" << theme_.background << "\"/>\n";
        out_ << "<g transform=\"scale(" << (options_.mirror ? "-1" : "1") << ",-1)\">\n";
        outline();
        extents();
        std::array<int, kCopperLayers> order{};
        const int count = drawing_order(board_, options_, order);
        for (int i = 0; i < count; ++i) {
            layer(order[static_cast<std::size_t>(i)]);
            drawn_layers_ |= layer_bit(order[static_cast<std::size_t>(i)]);
        }
        pads();
        holes();
        references();
        out_ << "</g>\n";
        if (options_.scale_bar) scale_bar(box);
        out_ << "</svg>\n";
    }

private:
    // A length in mils as inches, for the picture's natural size.
    void inches(long mils) {
        out_ << mils / 1000;
        long rest = mils % 1000;
        if (rest == 0) {
            out_ << "in";
            return;
        }
        out_ << '.' << static_cast<char>('0' + rest / 100);
        rest %= 100;
        if (rest != 0) out_ << static_cast<char>('0' + rest / 10);
        if (rest % 10 != 0) out_ << static_cast<char>('0' + rest % 10);
        out_ << "in";
    }

    // All polylines of the outline in one path, each starting where the one
    // before ended.
    void outline() {
        out_ << "<g id=\"outline\" fill=\"none\" stroke=\"" << theme_.outline << "\" stroke-width=\"" << kOutlineStroke
             << "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n<path d=\"M0 0";
        ModelEdgePoint pen;
        for (const ModelEdge& e : board_.edges) {
            if (e.points.empty()) continue;
            out_.move(e.points[0].x - pen.x, e.points[0].y - pen.y);
            if (e.points.size() == 1) out_ << "h0";
            for (std::size_t i = 1; i < e.points.size(); ++i)
                out_.step(e.points[i].x - e.points[i - 1].x, e.points[i].y - e.points[i - 1].y, i == 1);
            pen = e.points.back();
        }
        out_ << "\"/>\n</g>\n";
    }

    void net_mark(int net) {
        if (options_.net_marks) out_ << " data-net=\"" << net << '"';
    }

    // A pad's number among all pads of the board, and a run's, for the page.
    void pad_mark(std::size_t module, std::size_t pad) {
        if (options_.net_marks) out_ << " data-pad=\"" << first_pad_[module] + static_cast<int>(pad) << '"';
    }
    void run_mark(const ModelRun& r) {
        if (options_.net_marks) out_ << " data-run=\"" << static_cast<long>(&r - board_.runs.data()) << '"';
    }

    void net_name(int net) { out_ << net_names_[static_cast<std::size_t>(net + 1)]; }

    std::string_view reference(const ModelModule& m) const {
        return m.names.empty() ? std::string_view() : std::string_view(m.names[0].text);
    }

    void pad_title(const ModelModule& m, const ModelPad& p, int net) {
        out_ << "<title>";
        out_.text(reference(m)) << " pad ";
        out_.text(p.name) << ' ';
        net_name(net);
        out_ << "</title>";
    }

    // Filled shapes (pads but obround ones, dots) and stroked ones (tracks,
    // zones, obround pads, texts) in two groups of a layer.
    void layer(int number) {
        out_ << "<g id=\"layer-" << number << "\" color=\"" << layer_colour(number) << "\" opacity=\"" << kLayerOpacity
             << '"';
        if (options_.net_marks) out_ << " data-layer=\"" << number << '"';
        out_ << ">\n<g fill=\"currentColor\">\n";
        for (std::size_t mi = 0; mi < board_.modules.size(); ++mi) {
            const ModelModule& m = board_.modules[mi];
            for (std::size_t pi = 0; pi < m.pads.size(); ++pi) {
                const ModelPad& p = m.pads[pi];
                if (p.shape != PadShape::obround && copper::pad_on_layer(p, number)) filled_pad(m, p, net_of_pad_[mi][pi], mi, pi);
            }
        }
        for (const std::size_t r : dots_)
            if (board_.runs[r].points[0].layer == number) dot(board_.runs[r]);
        out_ << "</g>\n<g fill=\"none\" stroke=\"currentColor\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
        for (std::size_t mi = 0; mi < board_.modules.size(); ++mi) {
            const ModelModule& m = board_.modules[mi];
            for (std::size_t pi = 0; pi < m.pads.size(); ++pi) {
                const ModelPad& p = m.pads[pi];
                if (p.shape == PadShape::obround && copper::pad_on_layer(p, number)) obround_pad(m, p, net_of_pad_[mi][pi], mi, pi);
            }
        }
        for (std::size_t r = 0; r < board_.runs.size(); ++r)
            if ((run_layers_[r] & layer_bit(number)) != 0) run(board_.runs[r], number);
        for (const ModelText& t : board_.texts)
            if (t.layer == number) text(t);
        if (line_width_ >= 0) out_ << "</g>\n";
        line_width_ = -1;
        markers_.clear();
        out_ << "</g>\n</g>\n";
    }

    // Each layer holds the copper of its pads, as a film of it would; over
    // the layers every pad is drawn once more, opaque, in the pads' copper
    // colour, when one of its layers is drawn, so that a pad reads as copper
    // whatever layers it covers. Filled shapes first, then the obround ones
    // stroked.
    bool pad_drawn(const ModelPad& p) const {
        for (int l = 1; l <= kCopperLayers; ++l)
            if ((drawn_layers_ & layer_bit(l)) != 0 && copper::pad_on_layer(p, l)) return true;
        return false;
    }
    void pads() {
        out_ << "<g id=\"pads\" color=\"" << kPadCopper << "\">\n<g fill=\"currentColor\">\n";
        for (std::size_t mi = 0; mi < board_.modules.size(); ++mi) {
            const ModelModule& m = board_.modules[mi];
            for (std::size_t pi = 0; pi < m.pads.size(); ++pi) {
                const ModelPad& p = m.pads[pi];
                if (p.shape != PadShape::obround && pad_drawn(p)) filled_pad(m, p, net_of_pad_[mi][pi], mi, pi);
            }
        }
        out_ << "</g>\n<g fill=\"none\" stroke=\"currentColor\" stroke-linecap=\"round\">\n";
        for (std::size_t mi = 0; mi < board_.modules.size(); ++mi) {
            const ModelModule& m = board_.modules[mi];
            for (std::size_t pi = 0; pi < m.pads.size(); ++pi) {
                const ModelPad& p = m.pads[pi];
                if (p.shape == PadShape::obround && pad_drawn(p)) obround_pad(m, p, net_of_pad_[mi][pi], mi, pi);
            }
        }
        if (line_width_ >= 0) out_ << "</g>\n";
        line_width_ = -1;
        out_ << "</g>\n</g>\n";
    }

    // Stroked items of one width share a group that sets it.
    void line_width(int width) {
        if (width == line_width_) return;
        if (line_width_ >= 0) out_ << "</g>\n";
        out_ << "<g stroke-width=\"" << width << "\">\n";
        line_width_ = width;
    }

    void filled_pad(const ModelModule& m, const ModelPad& p, int net, std::size_t module, std::size_t pad) {
        if (p.shape == PadShape::round && p.size_x == p.size_y) {
            out_ << "<circle cx=\"" << p.x << "\" cy=\"" << p.y << "\" r=\"";
            out_.half(p.size_x) << '"';
        } else if (p.shape == PadShape::round) {
            out_ << "<ellipse cx=\"" << p.x << "\" cy=\"" << p.y << "\" rx=\"";
            out_.half(p.size_x) << "\" ry=\"";
            out_.half(p.size_y) << '"';
        } else {
            out_ << "<rect x=\"";
            out_.half(2L * p.x - p.size_x) << "\" y=\"";
            out_.half(2L * p.y - p.size_y) << "\" width=\"" << p.size_x << "\" height=\"" << p.size_y << '"';
        }
        net_mark(net);
        pad_mark(module, pad);
        out_ << '>';
        pad_title(m, p, net);
        out_ << (p.shape == PadShape::round ? (p.size_x == p.size_y ? "</circle>\n" : "</ellipse>\n") : "</rect>\n");
    }

    // A stadium: a line along the longer side with round ends as wide as the
    // shorter side.
    void obround_pad(const ModelModule& m, const ModelPad& p, int net, std::size_t module, std::size_t pad) {
        const int width = std::min(p.size_x, p.size_y);
        line_width(width);
        out_ << "<path d=\"M";
        if (p.size_x >= p.size_y) {
            out_.half(2L * p.x - (p.size_x - width)) << ' ' << p.y << 'h' << (p.size_x - width);
        } else {
            out_ << p.x << ' ';
            out_.half(2L * p.y - (p.size_y - width)) << 'v' << (p.size_y - width);
        }
        out_ << '"';
        net_mark(net);
        pad_mark(module, pad);
        out_ << '>';
        pad_title(m, p, net);
        out_ << "</path>\n";
    }

    void run_title(const ModelRun& r) {
        const std::size_t zone = r.points[0].zone ? net_names_.size() : 0;
        out_ << run_titles_[zone + static_cast<std::size_t>(r.net + 1)];
    }

    void dot(const ModelRun& r) {
        const ModelTrackPoint& p = r.points[0];
        out_ << "<circle cx=\"" << p.x << "\" cy=\"" << p.y << "\" r=\"";
        out_.half(p.width) << '"';
        net_mark(r.net);
        run_mark(r);
        out_ << '>';
        run_title(r);
        out_ << "</circle>\n";
    }

    // The segments of a run on layer `number`, one path for each stretch of
    // them with the same width: a segment takes the layer and width of its
    // far point.
    void run(const ModelRun& r, int number) {
        const std::span<const ModelTrackPoint> pts = r.points;
        std::size_t i = 1;
        while (i < pts.size()) {
            if (pts[i].layer != number) {
                ++i;
                continue;
            }
            const int width = pts[i].width;
            line_width(width);
            out_ << "<path d=\"M" << pts[i - 1].x << ' ' << pts[i - 1].y;
            out_.step(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y, true);
            for (++i; i < pts.size() && pts[i].layer == number && pts[i].width == width; ++i)
                out_.step(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y, false);
            out_ << '"';
            if (pts[0].zone) out_ << " class=\"zone\"";
            net_mark(r.net);
            run_mark(r);
            out_ << '>';
            run_title(r);
            out_ << "</path>\n";
        }
    }

    void strokes(std::string_view s, const TextPlace& place) {
        for_each_stroke(s, place, [this](const FontPoint* p, std::size_t n) {
            out_ << 'M' << p[0].x << ' ' << p[0].y;
            if (n == 1) out_ << "h0";
            for (std::size_t k = 1; k < n; ++k) out_.step(p[k].x - p[k - 1].x, p[k].y - p[k - 1].y, k == 1);
        });
    }

    // A bottom-layer text is drawn as the film shows it seen from the top
    // (and as KiCad does): in its own cells, mirrored. A picture seen from
    // the solder side (--mirror) turns it round again, readable.
    static bool mirrored(const ModelText& t) { return t.layer == 2; }

    // A text, turned about its corner. A glyph it shows many times is drawn
    // once, as a marker, and repeated at each of its cells by a path through
    // them (cells are whole mils wide, so every copy lands on the same whole
    // mils as its strokes would); the other glyphs are strokes. Everything
    // is in board mils: Chromium blurs shapes moved by a transform inside
    // the layer's translucent group.
    void text(const ModelText& t) {
        line_width(stroke_width(t.size_v));
        std::array<int, kGlyphCount> shown{};
        for (const char c : t.text) ++shown[drawn_character(static_cast<unsigned char>(c)) - kFirstGlyph];
        shown[' ' - kFirstGlyph] = 0;
        std::array<long, kGlyphCount> marker_id{};
        for (int g = 0; g < kGlyphCount; ++g)
            if (shown[static_cast<std::size_t>(g)] >= kRepeatedGlyph)
                marker_id[static_cast<std::size_t>(g)] = marker(t, static_cast<unsigned char>(kFirstGlyph + g));
        out_ << "<g><title>";
        out_.text(t.text) << "</title>";
        std::string strokes_left(t.text);
        for (char& c : strokes_left)
            if (shown[drawn_character(static_cast<unsigned char>(c)) - kFirstGlyph] >= kRepeatedGlyph) c = ' ';
        if (strokes_left.find_first_not_of(' ') != std::string::npos) {
            out_ << "<path d=\"";
            strokes(strokes_left, {t.x, t.y, t.size_h, t.size_v, t.orient, mirrored(t)});
            out_ << "\"/>";
        }
        for (int g = 0; g < kGlyphCount; ++g)
            if (shown[static_cast<std::size_t>(g)] >= kRepeatedGlyph)
                repeated_glyph(t, static_cast<unsigned char>(kFirstGlyph + g), marker_id[static_cast<std::size_t>(g)]);
        out_ << "</g>\n";
    }

    // The path through the cells of glyph `c` in text `t`, at half the
    // capital height, with the glyph's marker at each point. It draws
    // nothing itself, but a band as high as the capitals along it takes the
    // pointer, for the text's title.
    void repeated_glyph(const ModelText& t, unsigned char c, long id) {
        const int turns = t.orient & 3;
        // The cells run along x when the text is level or upside down, along
        // y when it stands; `sign` says which way.
        const bool along_x = turns % 2 == 0;
        const long sign = turns == 0 || turns == 1 ? 1 : -1;
        long last = 0;
        bool first = true, second = true;
        for (std::size_t i = 0; i < t.text.size(); ++i) {
            if (drawn_character(static_cast<unsigned char>(t.text[i])) != c) continue;
            // A mirrored text's glyph stands in the cell as far from the end.
            const long cell = static_cast<long>(mirrored(t) ? t.text.size() - 1 - i : i);
            const long along = sign * cell * t.size_h;
            if (first) {
                // The first cell's middle: half the height above the
                // baseline as the text reads.
                const long across = turns == 0 || turns == 3 ? t.size_v : -t.size_v;
                out_ << "<path d=\"M";
                if (along_x) {
                    out_ << t.x + along << ' ';
                    out_.half(2L * t.y + across) << 'h';
                } else {
                    out_.half(2L * t.x + across) << ' ' << t.y + along << 'v';
                }
                first = false;
            } else {
                if (!second && along - last >= 0) out_ << ' ';
                out_ << along - last;
                second = false;
            }
            last = along;
        }
        out_ << "\" stroke=\"none\" stroke-width=\"" << t.size_v << "\" pointer-events=\"stroke\" style=\"marker:url(#m"
             << id << ")\"/>";
    }

    // The marker of glyph `c` at the size and turn of `t` in the layer being
    // drawn, written here, in the group of the text's line width (it takes
    // its colour and width from where it stands), the first time the layer
    // needs it.
    long marker(const ModelText& t, unsigned char c) {
        const int turns = t.orient & 3;
        const auto [at, added] = markers_.try_emplace({t.size_h, t.size_v, turns, mirrored(t), c}, next_marker_);
        if (!added) return at->second;
        out_ << "<marker id=\"m" << next_marker_ << "\" markerUnits=\"userSpaceOnUse\" overflow=\"visible\" refY=\"";
        out_.half(t.size_v) << '"';
        if (turns != 0) out_ << " orient=\"" << 90 * turns << '"';
        out_ << "><path d=\"";
        const char glyph = static_cast<char>(c);
        strokes(std::string_view(&glyph, 1), {0, 0, t.size_h, t.size_v, 0, mirrored(t)});
        out_ << "\"/></marker>";
        return next_marker_++;
    }

    // A hole is a dot: a line of no length with round ends as wide as the
    // drill. Holes of one drill in a row share a path.
    void holes() {
        out_ << "<g id=\"holes\" fill=\"none\" stroke=\"" << theme_.background
             << "\" stroke-linecap=\"round\" pointer-events=\"none\">\n";
        int drill = -1;
        const ModelPad* last = nullptr;
        for (const ModelModule& m : board_.modules)
            for (const ModelPad& p : m.pads) {
                if (!p.plated_hole()) continue;
                if (p.drill != drill) {
                    if (last) out_ << "\"/>\n";
                    out_ << "<path stroke-width=\"" << p.drill << "\" d=\"M" << p.x << ' ' << p.y << "h0";
                    drill = p.drill;
                } else {
                    out_.move(p.x - last->x, p.y - last->y) << "h0";
                }
                last = &p;
            }
        if (last) out_ << "\"/>\n";
        out_ << "</g>\n";
    }

    // Each module's reference where the names' rule puts it, clear of the
    // copper and the other names; a module without one is a small cross at
    // its position. Its title names the module.
    void references() {
        out_ << "<g id=\"names\" fill=\"none\" stroke=\"" << theme_.names << "\" stroke-width=\"" << kNameStroke
             << "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
        const BoardNames names = place_names(board_);
        for (std::size_t mi = 0; mi < board_.modules.size(); ++mi) {
            const ModelModule& m = board_.modules[mi];
            const std::string_view ref = reference(m);
            out_ << "<path d=\"";
            if (ref.empty()) {
                out_ << 'M' << m.x - kCrossSize / 2 << ' ' << m.y << 'h' << kCrossSize << 'M' << m.x << ' '
                     << m.y - kCrossSize / 2 << 'v' << kCrossSize;
            } else {
                const NamePlace& place = names.at(mi, 0);
                const NameBox box = name_box(place, ref.size());
                strokes(ref, {box.x0, box.y0, place.width, place.height, 0});
            }
            out_ << "\"><title>";
            out_.text(ref) << ' ';
            out_.text(m.type);
            for (std::size_t i = 1; i < m.names.size(); ++i) out_ << ' ', out_.text(m.names[i].text);
            out_ << "</title></path>\n";
        }
        out_ << "</g>\n";
    }

    // The box of each module's pads, faint, under the copper: which pads
    // belong together.
    void extents() {
        out_ << "<g id=\"modules\" fill=\"none\" stroke=\"" << theme_.names << "\" stroke-width=\"" << kExtentStroke
             << "\" opacity=\"" << kExtentOpacity << "\" pointer-events=\"none\">\n";
        for (const ModelModule& m : board_.modules) {
            const PadExtent e = pad_extent(m);
            if (e.empty) continue;
            out_ << "<rect x=\"" << e.x0 << "\" y=\"" << e.y0 << "\" width=\"" << e.x1 - e.x0 << "\" height=\""
                 << e.y1 - e.y0 << "\"/>\n";
        }
        out_ << "</g>\n";
    }

    // A bar of a round length below the board, its length in mils and mm
    // written under it: the picture's size on a print. Drawn in the view's
    // own X (not mirrored) so that its text reads.
    void scale_bar(const ViewBox& box) {
        const long length = scale_bar_length(box.width - 2 * kPictureMargin);
        const int h = scale_bar_text_height(length);
        const long x0 = box.x + kPictureMargin;
        // Y up, as the board: the bottom of the view is at -(box.y + box.height).
        const long bar_y = -(box.y + box.height) + 2 * h;
        out_ << "<g id=\"scale-bar\" transform=\"scale(1,-1)\" fill=\"none\" stroke=\"" << theme_.names
             << "\" stroke-width=\"" << stroke_width(h) << "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n"
             << "<path d=\"M" << x0 << ' ' << bar_y + h / 2 << 'v' << -h / 2 << 'h' << length << 'v' << h / 2 << 'M'
             << x0 + length / 2 << ' ' << bar_y << 'v' << h / 4 << "\"/>\n<path d=\"";
        // Hundredths of a millimetre: 2.54 a hundred mils.
        const long hundredths = length * 254 / 100;
        std::string label = std::to_string(length) + " mils = " + std::to_string(hundredths / 100);
        if (hundredths % 100 != 0) {
            label += '.' + std::to_string(hundredths % 100 / 10);
            if (hundredths % 10 != 0) label += std::to_string(hundredths % 10);
        }
        label += " mm";
        strokes(label, {static_cast<int>(x0), static_cast<int>(bar_y - h - h / 2), h * 3 / 4, h, 0});
        out_ << "\"/>\n<title>";
        out_ << label << "</title>\n</g>\n";
    }

    const BoardModel& board_;
    const SvgOptions& options_;
    SvgOut out_;
    const SvgTheme& theme_;
    std::uint16_t drawn_layers_ = 0;  // a bit a layer drawn, for the pads
    std::vector<std::vector<int>> net_of_pad_;
    std::vector<int> first_pad_;  // of each module, the number of its first pad among all
    std::vector<std::string> net_names_;   // "no net", then each net's, as XML text
    std::vector<std::string> run_titles_;  // the title of a track of each, then of a zone
    std::vector<std::uint16_t> run_layers_;  // of each run, a bit a layer its segments are on
    std::vector<std::size_t> dots_;  // the runs of one point
    std::map<SizedGlyph, long> markers_;  // of the layer being drawn, by glyph and size
    long next_marker_ = 0;
    int line_width_ = -1;  // of the open group of stroked items, -1 none
};

}  // namespace

const char* layer_colour(int layer) { return kLayerColours[std::clamp(layer, 1, kCopperLayers) - 1]; }

int drawing_order(const BoardModel& board, const SvgOptions& options, std::array<int, kCopperLayers>& order) {
    std::array<bool, kCopperLayers + 1> used{};
    for (int l = 1; l <= std::clamp(board.layers, 1, kCopperLayers); ++l) used[static_cast<std::size_t>(l)] = true;
    for (const ModelRun& r : board.runs)
        for (const ModelTrackPoint& p : r.points) used[static_cast<std::size_t>(std::clamp(int{p.layer}, 1, kCopperLayers))] = true;
    for (const ModelText& t : board.texts) used[static_cast<std::size_t>(std::clamp(t.layer, 1, kCopperLayers))] = true;
    int bottom_up[kCopperLayers];
    bottom_up[0] = 2;
    for (int l = 3; l <= kCopperLayers; ++l) bottom_up[l - 2] = l;
    bottom_up[kCopperLayers - 1] = 1;
    int count = 0;
    for (int i = 0; i < kCopperLayers; ++i) {
        const int l = bottom_up[options.mirror ? kCopperLayers - 1 - i : i];
        if (used[static_cast<std::size_t>(l)] && options.layers[static_cast<std::size_t>(l)])
            order[static_cast<std::size_t>(count++)] = l;
    }
    return count;
}

ViewBox view_box(const BoardModel& board, const SvgOptions& options) {
    const Bounds b = board_bounds(board);
    const bool mirror = options.mirror;
    ViewBox v;
    v.x = (mirror ? -b.max_x : b.min_x) - kPictureMargin;
    v.y = -b.max_y - kPictureMargin;
    v.width = b.max_x - b.min_x + 2 * kPictureMargin;
    v.height = b.max_y - b.min_y + 2 * kPictureMargin;
    if (options.scale_bar) v.height += scale_bar_room(v.width - 2 * kPictureMargin);
    return v;
}

void write_board_svg(const BoardModel& board, const SvgOptions& options, ByteWriter& out) {
    Picture(board, options, out).write();
}

void write_xml_text(ByteWriter& out, std::string_view text) {
    char escaped[8];
    for (const char c : text) out.write(escaped, xml_escape(static_cast<unsigned char>(c), escaped));
}

}  // namespace boardkit
