#include "boardkit/export/board_page.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

#include "boardkit/export/board_svg.h"
#include "boardkit/export/page_assets.h"
#include "boardkit/export/stroke_font.h"
#include "boardkit/format/decimal_text.h"
#include "boardkit/format/thread_place.h"
#include "boardkit/model/board_copper.h"
#include "boardkit/model/board_parts.h"
#include "boardkit/model/name_place.h"

namespace boardkit {

namespace {

// The page's start, up to its stylesheet.
constexpr std::string_view kHead = R"page(<!DOCTYPE html>
<html lang="en" data-theme="dark">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width">
<style>
)page";

// Writes the bytes as they are, with no escaping. It is meant for fixed markup and script syntax;
// text that comes from the board goes through write_js_string() or write_xml_text() instead.
void put(ByteWriter& out, std::string_view s) { out.write(s.data(), s.size()); }

void put_number(ByteWriter& out, long v) {
    char digits[decimal::kLongestSigned];
    const char* end = decimal::put_signed(digits, v);
    out.write(digits, static_cast<std::size_t>(end - digits));
}

// Numbers parted by commas (and one before them unless `first`), formed in
// one buffer and written at once: the page holds a few hundred thousand.
void put_record(ByteWriter& out, std::initializer_list<long> values, bool first) {
    char text[16 * (decimal::kLongestSigned + 1)];
    char* at = text;
    for (const long v : values) {
        if (!first) *at++ = ',';
        first = false;
        at = decimal::put_signed(at, v);
    }
    out.write(text, static_cast<std::size_t>(at - text));
}

// Text of the page formed in a buffer of its own and written a few
// kilobytes at a time: the runs' points and the outline's, a few hundred
// thousand numbers, each formed in place.
class PageText {
public:
    explicit PageText(ByteWriter& out) : out_(out) {}
    PageText(const PageText&) = delete;
    PageText& operator=(const PageText&) = delete;
    ~PageText() { flush(); }

    void put(char c) {
        room(1);
        *at_++ = c;
    }
    void put(std::string_view s) {
        flush();
        out_.write(s.data(), s.size());
    }
    void number(long v) {
        room(decimal::kLongestSigned);
        at_ = decimal::put_signed(at_, v);
    }
    // Numbers parted by commas.
    void numbers(std::initializer_list<long> values) {
        room(values.size() * (decimal::kLongestSigned + 1));
        bool first = true;
        for (const long v : values) {
            if (!first) *at_++ = ',';
            first = false;
            at_ = decimal::put_signed(at_, v);
        }
    }

private:
    void room(std::size_t n) {
        if (static_cast<std::size_t>(text_ + sizeof text_ - at_) < n) flush();
    }
    void flush() {
        out_.write(text_, static_cast<std::size_t>(at_ - text_));
        at_ = text_;
    }

    ByteWriter& out_;
    char text_[8192];
    char* at_ = text_;
};

// `count` numbers parted by commas, formed a few hundred at a time in one
// buffer: a finding may list every pad and run of the board.
template <class Number>
void put_number_list(ByteWriter& out, std::size_t count, Number&& number) {
    char text[4096];
    char* at = text;
    for (std::size_t i = 0; i < count; ++i) {
        if (at + decimal::kLongestSigned + 1 > text + sizeof text) {
            out.write(text, static_cast<std::size_t>(at - text));
            at = text;
        }
        if (i != 0) *at++ = ',';
        at = decimal::put_signed(at, number(i));
    }
    out.write(text, static_cast<std::size_t>(at - text));
}

// A JavaScript string literal that is safe inside a <script> element.
void write_js_string(ByteWriter& out, std::string_view s) {
    constexpr char kHex[] = "0123456789abcdef";
    out.put('"');
    for (const char ch : s) {
        // Made unsigned before the shift below: a negative char would give a negative index into
        // kHex.
        const auto c = static_cast<unsigned char>(ch);
        // Besides the quote and the backslash, which would end or alter the literal, the angle
        // brackets are escaped because the HTML parser looks for `</script` even inside a string.
        // Bytes from 0x7F up are escaped one by one, so the literal is pure ASCII whatever bytes
        // the board holds.
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&') {
            const char esc[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            out.write(esc, sizeof esc);
        } else {
            out.put(c);
        }
    }
    out.put('"');
}

// The first name stands for the module. The view points into the module's own string, so it must
// not outlive the board; a module without names gives an empty view.
std::string_view reference(const ModelModule& m) {
    return m.names.empty() ? std::string_view() : std::string_view(m.names[0].text);
}

template <class Items, class Each>
void put_list(ByteWriter& out, const Items& items, Each&& each) {
    out.put('[');
    bool first = true;
    for (const auto& item : items) {
        if (!first) out.put(',');
        first = false;
        each(item);
    }
    out.put(']');
}

void put_numbers(ByteWriter& out, std::initializer_list<long> values) {
    put_list(out, values, [&](long v) { put_number(out, v); });
}

// Each net: its name and its pads as module reference and pad name, in turn.
void write_nets(const BoardModel& board, ByteWriter& out) {
    // A net's position in this array is its number in the script, which looks up nets[n] with the
    // data-net value of the clicked item. Skipping or sorting nets here would show wrong names.
    put(out, "const nets = [\n");
    for (const ModelNet& net : board.nets) {
        out.put('[');
        write_js_string(out, net.name);
        put(out, ", [");
        // References and pad names alternate in one flat array: a net GND with two pads becomes
        // ["GND", ["U1","7","C3","2"]]. The script steps through it by two and halves its length
        // to count the pads, so both strings must be written for each pad, even when one is empty.
        bool first = true;
        for (const ModelNetPad& p : net.pads) {
            // Neither the module index nor the pad index below is checked; both must be valid for
            // this board.
            const ModelModule& m = board.modules[static_cast<std::size_t>(p.module)];
            if (!first) out.put(',');
            first = false;
            write_js_string(out, reference(m));
            out.put(',');
            write_js_string(out, m.pads[static_cast<std::size_t>(p.pad)].name);
        }
        // The comma after the last net is harmless: JavaScript ignores one trailing comma in an
        // array literal.
        put(out, "]],\n");
    }
    put(out, "];\n");
}

// A name for the board's marks in the browser's storage: FNV-1a over what
// makes one board another (its modules, their names and pads, its nets),
// so that a board edited since keeps no stale marks.
std::string board_key(const BoardModel& board) {
    std::uint64_t h = 0xcbf29ce484222325u;
    const auto mix = [&h](std::string_view s) {
        for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
        h = (h ^ 0xFFu) * 0x100000001b3u;
    };
    for (const ModelModule& m : board.modules) {
        mix(m.type);
        for (const ModelName& n : m.names) mix(n.text);
        for (const ModelPad& p : m.pads) {
            mix(p.name);
            mix(p.net);
            const std::int32_t place[2] = {p.x, p.y};
            mix(std::string_view(reinterpret_cast<const char*>(place), sizeof place));
        }
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

// The board's outline, layers, texts and the stroke font they are drawn in.
void write_picture_data(const BoardModel& board, ByteWriter& out) {
    SvgOptions options;
    const ViewBox box = view_box(board, options);
    put(out, "home:");
    put_numbers(out, {box.x, box.y, box.width, box.height});
    std::array<int, kCopperLayers> order{};
    const int count = drawing_order(board, options, order);
    put(out, ",\nlayers:");
    put_list(out, std::span<const int>(order.data(), static_cast<std::size_t>(count)), [&](int n) {
        out.put('[');
        put_number(out, n);
        put(out, ",\"");
        put(out, layer_colour(n));
        put(out, "\"]");
    });
    put(out, ",\npadColour:\"");
    put(out, kPadCopper);
    put(out, "\",\noutline:[");
    {
        PageText text(out);
        for (std::size_t i = 0; i < board.edges.size(); ++i) {
            text.put(i == 0 ? '[' : ',');
            if (i != 0) text.put('[');
            bool first = true;
            for (const ModelEdgePoint& p : board.edges[i].points) {
                if (!first) text.put(',');
                first = false;
                text.numbers({long{p.x}, long{p.y}});
            }
            text.put(']');
        }
    }
    out.put(']');
    put(out, ",\nfont:");
    std::vector<unsigned char> glyphs;
    for (int c = kFirstGlyph; c <= kLastGlyph; ++c) glyphs.push_back(static_cast<unsigned char>(c));
    put_list(out, glyphs, [&](unsigned char c) { write_js_string(out, glyph_strokes(c)); });
    put(out, ",\ntexts:");
    put_list(out, board.texts, [&](const ModelText& t) {
        out.put('[');
        for (const long v : {long{t.layer}, long{t.x}, long{t.y}, long{t.size_h}, long{t.size_v}, long{t.orient & 3},
                             long{t.layer == 2}}) {
            put_number(out, v);
            out.put(',');
        }
        write_js_string(out, t.text);
        out.put(']');
    });
}

// Each module: reference, value, module file name, its pads' extent, where
// its reference is drawn (a text place) and its position; each pad, in the
// order of the modules: module, shape, sizes, drill, centre, net and the
// copper layers it covers (a bit a layer).
void write_module_data(const BoardModel& board, ByteWriter& out) {
    put(out, ",\nmodules:");
    const BoardNames names = place_names(board);
    put_list(out, board.modules, [&](const ModelModule& m) {
        out.put('[');
        write_js_string(out, module_reference(m));
        out.put(',');
        write_js_string(out, module_value(m));
        out.put(',');
        write_js_string(out, m.type);
        out.put(',');
        const PadExtent e = pad_extent(m);
        if (e.empty) put(out, "null");
        else put_numbers(out, {e.x0, e.y0, e.x1, e.y1});
        out.put(',');
        const std::string_view ref = reference(m);
        if (ref.empty()) {
            put(out, "null");
        } else {
            const NamePlace& place = names.at(static_cast<std::size_t>(&m - board.modules.data()), 0);
            const NameBox box = name_box(place, ref.size());
            put_numbers(out, {box.x0, box.y0, place.width, place.height});
        }
        out.put(',');
        put_number(out, m.x);
        out.put(',');
        put_number(out, m.y);
        out.put(']');
    });
    std::vector<std::vector<int>> net_of_pad;
    for (const ModelModule& m : board.modules) net_of_pad.emplace_back(m.pads.size(), -1);
    for (std::size_t n = 0; n < board.nets.size(); ++n)
        for (const ModelNetPad& p : board.nets[n].pads)
            net_of_pad[static_cast<std::size_t>(p.module)][static_cast<std::size_t>(p.pad)] = static_cast<int>(n);
    const long board_layers = (1L << std::clamp(board.layers, 1, kCopperLayers)) - 1;
    put(out, ",\npadNames:[");
    bool first = true;
    for (const ModelModule& m : board.modules)
        for (const ModelPad& p : m.pads) {
            if (!first) out.put(',');
            first = false;
            write_js_string(out, p.name);
        }
    put(out, "],\npads:[");
    first = true;
    for (std::size_t mi = 0; mi < board.modules.size(); ++mi)
        for (std::size_t pi = 0; pi < board.modules[mi].pads.size(); ++pi) {
            const ModelPad& p = board.modules[mi].pads[pi];
            const long layers = static_cast<long>(copper::pad_copper(p).layers) & board_layers;
            put_record(out, {static_cast<long>(mi), static_cast<long>(p.shape), long{p.size_x}, long{p.size_y},
                             long{p.drill}, long{p.x}, long{p.y}, long{net_of_pad[mi][pi]}, layers}, first);
            first = false;
            out.put('\n');
        }
    put(out, "]");
}

// Each run's first point among all, its net, and every point: place, width
// and layer (a zone's layer plus 32).
void write_run_data(const BoardModel& board, ByteWriter& out) {
    PageText text(out);
    text.put(",\nrunStarts:[");
    long at = 0;
    for (const ModelRun& r : board.runs) {
        text.number(at);
        text.put(',');
        at += static_cast<long>(r.points.size());
    }
    text.number(at);
    text.put("],\nrunNets:[");
    for (std::size_t r = 0; r < board.runs.size(); ++r) {
        if (r != 0) text.put(',');
        text.number(board.runs[r].net);
    }
    text.put("],\npoints:[");
    bool first = true;
    for (const ModelRun& r : board.runs) {
        for (const ModelTrackPoint& p : r.points) {
            if (!first) text.put(',');
            first = false;
            text.numbers({long{p.x}, long{p.y}, long{p.width}, long{p.layer} + (p.zone ? 32 : 0)});
        }
        text.put('\n');
    }
    text.put(']');
}

// The parts list: modules grouped by value and module file name.
void write_parts(const BoardModel& board, ByteWriter& out) {
    put(out, ",\nparts:");
    put_list(out, group_parts(board), [&](const PartGroup& g) {
        out.put('[');
        write_js_string(out, g.value);
        out.put(',');
        write_js_string(out, g.type);
        out.put(',');
        put_list(out, g.modules, [&](int m) { put_number(out, m); });
        out.put(']');
    });
}

void write_board_data(const BoardModel& board, ByteWriter& out) {
    put(out, "const board = {\nlabel:");
    write_js_string(out, board.label);
    put(out, ",\nkey:\"");
    put(out, board_key(board));
    put(out, "\",\n");
    write_picture_data(board, out);
    write_module_data(board, out);
    write_run_data(board, out);
    write_parts(board, out);
    put(out, "\n};\n");
}

// What a board check found, as the page lists and marks it.
class Findings {
public:
    // Adds up the pad counts to find each module's first pad number. Modules with 14, 2 and 8 pads
    // get 0, 14 and 16, so pad index 3 of the third module is pad 19 on the page. The board and
    // the check are held by reference and must outlive this object.
    Findings(const BoardModel& board, const BoardCheck& check) : board_(board), check_(check) {
        int pads = 0;
        for (const ModelModule& m : board.modules) {
            first_pad_.push_back(pads);
            pads += static_cast<int>(m.pads.size());
        }
    }

    void write(ByteWriter& out) {
        out_ = &out;
        put(out, "const findingSummary = ");
        write_js_string(out, findings_text(counts_of(check_)));
        put(out, ";\nconst findings = [\n");
        for (const ShortFinding& f : check_.shorts) {
            Extent e;
            std::vector<int> runs;
            for (const ModelNetPad& p : f.pads) add_pad(e, p);
            for (const RunPiece& piece : f.pieces) {
                add_piece(e, piece);
                if (runs.empty() || runs.back() != piece.run) runs.push_back(piece.run);
            }
            finding("error", "short between " + net_list(f.nets), e, e.centre(), f.pads, runs);
        }
        for (const MismatchFinding& f : check_.mismatches) {
            Extent e;
            add_piece(e, f.piece);
            const ModelTrackPoint& p = piece_point(board_, f.piece);
            finding("error",
                    "track-net mismatch: " + run_at(f.piece.run, p) + " names " + pad(f.named).net + " (pad " +
                            pad_name(f.named) + "), its copper reaches " + net_list(f.island_nets),
                    e, e.centre(), {}, {f.piece.run});
        }
        for (const UnknownNetIdFinding& f : check_.unknown_ids) {
            const ModelTrackPoint& p = piece_point(board_, f.first);
            Extent e;
            e.add(p.x, p.y, p.width / 2, p.width / 2);
            char id[8];
            std::snprintf(id, sizeof id, "0x%04X", static_cast<unsigned>(f.id));
            finding("error", std::string("NetId ") + id + " names no pad: " + std::to_string(f.points) +
                                     (f.points == 1 ? " point" : " points") + ", the first at " + point_text(p),
                    e, {p.x, p.y}, {}, f.runs);
        }
        for (const OpenFinding& f : check_.opens) {
            Extent e;
            std::vector<ModelNetPad> all;
            std::vector<int> runs;
            for (std::size_t i = 0; i < f.parts.size(); ++i) {
                for (const ModelNetPad& p : f.parts[i]) add_pad(e, p);
                all.insert(all.end(), f.parts[i].begin(), f.parts[i].end());
                if (i < f.part_runs.size()) runs.insert(runs.end(), f.part_runs[i].begin(), f.part_runs[i].end());
                // A part may be copper alone, with no pad: where its runs start.
                if (f.parts[i].empty() && i < f.part_runs.size())
                    for (const int run : f.part_runs[i]) add_run_start(e, run);
            }
            finding("notice", "open net " + f.net + " in " + std::to_string(f.parts.size()) + " parts", e,
                    open_marker(f, e), all, runs);
        }
        for (const DanglingFinding& f : check_.dangling) dangling(f);
        put(out, "];\n");
    }

private:
    // A dangling end, the finding a crowded board has tens of thousands of:
    // its whole entry formed at once. Its text is words and numbers alone,
    // which need no escapes in the string. It zooms to the loose end, not
    // the whole segment: a zone's may cross the board.
    void dangling(const DanglingFinding& f) {
        const ModelTrackPoint& p = point(f.piece.run, f.point);
        const long x = p.x, y = p.y, r = p.width / 2;
        char entry[256];
        char* at = put_text(entry, "{level:\"notice\",text:\"dangling end: run ");
        at = decimal::put_signed(at, f.piece.run + 1);
        at = put_text(at, " at ");
        // The end's place, in the text and as the marker.
        char* const place = at;
        at = decimal::put_signed(at, x);
        *at++ = ',';
        at = decimal::put_signed(at, y);
        const std::size_t place_length = static_cast<std::size_t>(at - place);
        at = put_text(at, " on layer ");
        at = decimal::put_signed(at, p.layer);
        if (p.zone) at = put_text(at, " (zone)");
        at = put_text(at, "\",at:[");
        std::memmove(at, place, place_length);
        at = put_text(at + place_length, "],box:[");
        for (const long v : {x - r, y - r, x + r}) {
            at = decimal::put_signed(at, v);
            *at++ = ',';
        }
        at = decimal::put_signed(at, y + r);
        at = put_text(at, "],pads:[],runs:[");
        at = decimal::put_signed(at, f.piece.run);
        at = put_text(at, "]},\n");
        out_->write(entry, static_cast<std::size_t>(at - entry));
    }

    // Text known as the page is built, copied at its known length.
    template <std::size_t N>
    static char* put_text(char* at, const char (&text)[N]) {
        std::memcpy(at, text, N - 1);
        return at + N - 1;
    }

    // A box that grows around what is added to it, in the board's own coordinates.
    struct Extent {
        // Starts inside out, so the first add() replaces all four sides without a special case.
        // Until then x0 lies above x1 and the box means nothing.
        long x0 = LONG_MAX, y0 = LONG_MAX, x1 = LONG_MIN, y1 = LONG_MIN;
        // rx and ry are half sizes around the centre x, y: a point at 100, 200 with 10 and 5
        // covers 90 to 110 across and 195 to 205 up.
        void add(long x, long y, long rx, long ry) {
            x0 = std::min(x0, x - rx);
            y0 = std::min(y0, y - ry);
            x1 = std::max(x1, x + rx);
            y1 = std::max(y1, y + ry);
        }
        // Whole-number division, so a middle between two units is rounded toward zero: sides 10
        // and 15 give 12.
        ModelPoint centre() const { return {static_cast<int>((x0 + x1) / 2), static_cast<int>((y0 + y1) / 2)}; }
    };

    const ModelPad& pad(const ModelNetPad& p) const {
        return board_.modules[static_cast<std::size_t>(p.module)].pads[static_cast<std::size_t>(p.pad)];
    }
    const ModelTrackPoint& point(int run, int index) const {
        return board_.runs[static_cast<std::size_t>(run)].points[static_cast<std::size_t>(index)];
    }
    // A module without a reference: its place among the modules.
    std::string pad_name(const ModelNetPad& p) const {
        const std::string_view ref = reference(board_.modules[static_cast<std::size_t>(p.module)]);
        std::string name(ref);
        if (ref.empty()) name.append("#").append(std::to_string(p.module + 1));
        return name.append(".").append(pad(p).name);
    }
    static std::string net_list(const std::vector<std::string>& nets) {
        std::string s;
        for (std::size_t i = 0; i < nets.size(); ++i) s += (i ? ", " : "") + (nets[i].empty() ? "(no net)" : nets[i]);
        return s;
    }
    static std::string point_text(const ModelTrackPoint& p) {
        return std::to_string(p.x) + "," + std::to_string(p.y) + " on layer " + std::to_string(p.layer);
    }
    static std::string run_at(int run, const ModelTrackPoint& p) {
        return "run " + std::to_string(run + 1) + " at " + point_text(p);
    }
    void add_pad(Extent& e, const ModelNetPad& p) const {
        const ModelPad& q = pad(p);
        e.add(q.x, q.y, std::max(q.size_x, 0) / 2, std::max(q.size_y, 0) / 2);
    }
    void add_run_start(Extent& e, int run) const {
        const auto& points = board_.runs[static_cast<std::size_t>(run)].points;
        if (points.empty()) return;
        const long reach = std::max<int>(points.front().width, 0) / 2;
        e.add(points.front().x, points.front().y, reach, reach);
    }
    // An open net's marker: a pad of its smallest part that has pads (the
    // piece cut off), else the start of the first run, else the middle.
    ModelPoint open_marker(const OpenFinding& f, const Extent& e) const {
        const std::vector<ModelNetPad>* smallest = nullptr;
        for (const std::vector<ModelNetPad>& part : f.parts)
            if (!part.empty() && (!smallest || part.size() < smallest->size())) smallest = &part;
        if (smallest) {
            const ModelPad& cut = pad(smallest->front());
            return {cut.x, cut.y};
        }
        for (const std::vector<int>& runs : f.part_runs)
            for (const int run : runs) {
                const auto& points = board_.runs[static_cast<std::size_t>(run)].points;
                if (!points.empty()) return {points.front().x, points.front().y};
            }
        return e.x0 <= e.x1 ? e.centre() : ModelPoint{0, 0};
    }
    void add_piece(Extent& e, const RunPiece& piece) const {
        const ModelTrackPoint& to = point(piece.run, piece.point);
        const ModelTrackPoint& from = point(piece.run, piece.point == 0 ? 0 : piece.point - 1);
        const long reach = std::max<int>(to.width, 0) / 2;
        e.add(to.x, to.y, reach, reach);
        e.add(from.x, from.y, reach, reach);
    }
    // One finding: its level (error or notice), its text, the box it
    // zooms to, its marker, and the pads and runs whose copper it lights.
    void finding(const char* level, const std::string& text, const Extent& e, ModelPoint marker,
                 const std::vector<ModelNetPad>& pads, const std::vector<int>& runs) {
        ByteWriter& out = *out_;
        put(out, "{level:\"");
        put(out, level);
        put(out, "\",text:");
        write_js_string(out, text);
        put(out, ",at:[");
        put_number(out, marker.x);
        out.put(',');
        put_number(out, marker.y);
        put(out, "],box:[");
        put_number(out, e.x0);
        for (const long v : {e.y0, e.x1, e.y1}) {
            out.put(',');
            put_number(out, v);
        }
        put(out, "],pads:[");
        put_number_list(out, pads.size(), [&](std::size_t i) {
            return first_pad_[static_cast<std::size_t>(pads[i].module)] + pads[i].pad;
        });
        put(out, "],runs:[");
        put_number_list(out, runs.size(), [&](std::size_t i) { return runs[i]; });
        put(out, "]},\n");
    }

    const BoardModel& board_;
    const BoardCheck& check_;
    // For each module, the page-wide number of its first pad. An entry exists even for a module
    // without pads, which shares its number with the next module, so module indexes fit directly.
    std::vector<int> first_pad_;
    // Null until write() is called, and not owned.
    ByteWriter* out_ = nullptr;
};

// Below this many pads and track points a second thread saves less time
// than it costs (its start, and the board's copper read afresh into the
// caches of another processor): a board of 16,000 runs gains nothing.
constexpr std::size_t kCheckAloneBelow = 32768;

std::size_t pads_and_points(const BoardModel& board) {
    std::size_t n = 0;
    for (const ModelModule& m : board.modules) n += m.pads.size();
    for (const ModelRun& r : board.runs) n += r.points.size();
    return n;
}

// Keeps a thread to be started off the processor this thread runs on: a
// new thread is often queued on its starter's processor, where it waits a
// few milliseconds (the length of a check) or takes the processor from its
// starter for as long.
void keep_off_this_cpu(pthread_attr_t& attr) {
#ifdef __linux__
    cpu_set_t allowed;
    if (processors_but_this_one(allowed)) pthread_attr_setaffinity_np(&attr, sizeof allowed, &allowed);
#else
    (void)attr;
#endif
}

// The page, its findings written by `findings` where they go: after the
// board and its nets, before the page's script.
template <class WriteFindings>
void write_page(const BoardModel& board, ByteWriter& out, WriteFindings&& findings) {
    put(out, kHead);
    put(out, page_assets::css);
    put(out, "</style>\n<title>");
    write_xml_text(out, board.label.empty() ? std::string_view("board") : std::string_view(board.label));
    put(out, "</title>\n</head>\n<body>\n");
    put(out, page_assets::panel);
    put(out, "<script>\n");
    write_board_data(board, out);
    write_nets(board, out);
    findings();
    put(out, "</script>\n<script>\n");
    put(out, page_assets::script);
    put(out, "</script>\n</body>\n</html>\n");
}

}  // namespace

void write_board_page(const BoardModel& board, const BoardCheck* check, ByteWriter& out) {
    write_page(board, out, [&] {
        if (check) Findings(board, *check).write(out);
        else put(out, "const findingSummary = \"\";\nconst findings = [];\n");
    });
}

PageCheck::PageCheck(const BoardModel& board, const std::vector<Via>& vias) : board_(board), vias_(vias) {
    // A small board is checked here and now, before its page, as a board
    // was before the check ran beside the page; so is one for which no
    // thread is to be had.
    if (pads_and_points(board) < kCheckAloneBelow || !start_thread()) run();
}

bool PageCheck::start_thread() {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    keep_off_this_cpu(attr);
    // A processor set the system will not take is left to it.
    pthread_t id;
    if (pthread_create(&id, &attr, run_thread, this) == 0 || pthread_create(&id, nullptr, run_thread, this) == 0)
        thread_ = id;
    pthread_attr_destroy(&attr);
    return thread_.has_value();
}

PageCheck::~PageCheck() {
    if (thread_) pthread_join(*thread_, nullptr);
}

void* PageCheck::run_thread(void* check) {
    static_cast<PageCheck*>(check)->run();
    return nullptr;
}

void PageCheck::run() {
    try {
        done_ = check_board(board_, vias_);
    } catch (...) {
        failed_ = std::current_exception();
    }
}

const BoardCheck& PageCheck::findings() {
    // The thread is ended here, not only waited for: the commit that puts
    // the page in place blocks signals on its own thread, and no other may
    // be there to take one meanwhile.
    if (thread_) {
        pthread_join(*thread_, nullptr);
        thread_.reset();
    }
    if (failed_) std::rethrow_exception(failed_);
    return *done_;
}

void write_board_page(const BoardModel& board, PageCheck& check, ByteWriter& out) {
    write_page(board, out, [&] {
        // While the check goes on, the system writes the board's part of
        // the page to disk: the commit, which would wait for it, waits less.
        if (check.running_beside()) out.start_writeback();
        Findings(board, check.findings()).write(out);
    });
}

}  // namespace boardkit
