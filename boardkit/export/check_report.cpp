/*
 * Turns the findings of a board check into one string, as lines for people or as a JSON object for
 * scripts. Each public method makes a short-lived Report over the board and the check; the longer
 * forms give it a style object, and one walk hands that style the findings kind by kind, so both
 * outputs keep the same order. Text is appended straight to the style's string, with short numeric
 * lines formed on the stack first. The findings hold indices into the board's modules, pads, runs
 * and points, so the check must belong to the same, unchanged board.
 */
#include "boardkit/export/check_report.h"

#include "boardkit/format/decimal_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <concepts>
#include <cstring>
#include <limits>
#include <string_view>

namespace boardkit {

namespace {

// The report is formed in place in one string: a crowded board's report
// is tens of thousands of lines of a few numbers each, and a temporary
// string for each number and each line cost more than the check.
void put_one(std::string& s, std::string_view v) { s.append(v); }
void put_one(std::string& s, char c) { s.push_back(c); }
// Integers of each width go through one signed conversion, so an unsigned value must stay below
// 2^63. A bool is kept out of this template: callers spell it as a word before passing it on.
template <std::integral T>
    requires(!std::same_as<T, char> && !std::same_as<T, bool>)
void put_one(std::string& s, T v) {
    // No terminating zero is needed: put_signed returns the place after the last digit, and the
    // append takes the bytes between the two pointers.
    char digits[decimal::kLongestSigned];
    s.append(digits, decimal::put_signed(digits, static_cast<long long>(v)));
}
// The fold over the comma runs left to right, so the parts land in the order written, each by the
// put_one overload its type picks.
template <class... Parts>
void put(std::string& s, const Parts&... parts) {
    (put_one(s, parts), ...);
}

// A NetId as "0x002A".
void put_hex_id(std::string& s, NetId id) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Four digits cover 16 bits, highest first: for 42, the shifts by 12 and 8 give 0 and 0, the
    // shift by 4 gives 2 and the last mask gives 10, so the text is 0x002A. The shift binds
    // tighter than the mask, which is why no brackets are needed.
    const unsigned v = id;
    put(s, "0x", kHex[v >> 12 & 15], kHex[v >> 8 & 15], kHex[v >> 4 & 15], kHex[v & 15]);
}

// Zero takes the plural word, as in "0 boards".
void put_plural(std::string& s, std::size_t n, const char* one, const char* many) { put(s, n, ' ', n == 1 ? one : many); }

// A line of words and numbers of known lengths formed on the stack and
// appended whole: the lines of a board's many dangling ends.
class Line {
public:
    // A literal's length is known here: its copy is a few moves, not a call.
    template <std::size_t N>
    Line& operator<<(const char (&v)[N]) {
        // N counts the literal's terminating zero, which must not reach the report, hence N - 1.
        // None of these operators checks the room left: whoever fills a line keeps it within the
        // buffer or calls flush_full in time.
        std::memcpy(at_, v, N - 1);
        at_ += N - 1;
        return *this;
    }
    // Also takes a choice between two literals of different lengths, such as "run" or "runs": the
    // choice decays to a pointer, its length is no longer part of the type, and it is measured at
    // run time.
    Line& operator<<(std::string_view v) {
        std::memcpy(at_, v.data(), v.size());
        at_ += v.size();
        return *this;
    }
    Line& operator<<(char c) {
        *at_++ = c;
        return *this;
    }
    template <std::integral T>
        requires(!std::same_as<T, char> && !std::same_as<T, bool>)
    Line& operator<<(T v) {
        // The digits are written straight into the line, and the returned end becomes the new
        // write position.
        at_ = decimal::put_signed(at_, static_cast<long long>(v));
        return *this;
    }
    // Leaves the write position where it is, so a second call would append the same bytes again;
    // flush_full resets it for that reason.
    void end(std::string& s) const { s.append(line_, static_cast<std::size_t>(at_ - line_)); }
    // Appends what is formed when it fills most of the line, and starts
    // again: for lists of any length, a number at a time.
    void flush_full(std::string& s) {
        // Called after each number of a list, so a pass starts with at most 191 bytes held. A
        // comma, a blank and the 11 characters an int can take bring that to 204, still inside the
        // 256.
        if (at_ - line_ < kFull) return;
        end(s);
        at_ = line_;
    }

private:
    static constexpr std::ptrdiff_t kFull = 192;  // with room left for a number and its comma

    char line_[256];  // a dangling end's JSON line, the longest, is under 200 bytes
    // Points into this object's own buffer, so a copied Line would go on writing into the
    // original's. Hand a Line on by reference, as piece_json takes it.
    char* at_ = line_;
};

}  // namespace

// Stands outside the unnamed namespace because the header declares it; code in here uses
// put_plural, which needs no string of its own.
std::string plural(std::size_t n, const char* one, const char* many) {
    std::string s;
    put_plural(s, n, one, many);
    return s;
}

namespace {

// Text of the findings, for people and for scripts alike.
class Report {
public:
    Report(const BoardModel& board, const BoardCheck& check) : board_(board), check_(check) {}

    // The index counts from 0 and is not range-checked. A module whose first name is missing or
    // empty is called by its place from 1, so module 0 becomes "#1".
    void put_module_name(std::string& s, int m) const {
        const ModelModule& mod = board_.modules[static_cast<std::size_t>(m)];
        if (!mod.names.empty() && !mod.names[0].text.empty()) put(s, mod.names[0].text);
        else put(s, '#', m + 1);  // no reference: its place among the modules
    }
    std::string module_name(int m) const {
        std::string s;
        put_module_name(s, m);
        return s;
    }
    const ModelPad& pad(const ModelNetPad& p) const {
        return board_.modules[static_cast<std::size_t>(p.module)].pads[static_cast<std::size_t>(p.pad)];
    }
    void put_pad_name(std::string& s, const ModelNetPad& p) const {
        put_module_name(s, p.module);
        put(s, '.', pad(p).name);
    }
    // The view refers to the caller's string, so that string must outlive it; do not pass a
    // temporary and keep the result.
    static std::string_view net_text(const std::string& net) { return net.empty() ? std::string_view("(no net)") : net; }
    static void put_nets(std::string& s, const std::vector<std::string>& nets) {
        for (std::size_t i = 0; i < nets.size(); ++i) put(s, i ? ", " : "", net_text(nets[i]));
    }
    const ModelTrackPoint& point(int run, int index) const {
        return board_.runs[static_cast<std::size_t>(run)].points[static_cast<std::size_t>(index)];
    }
    static void put_at(std::string& s, const ModelTrackPoint& p) { put(s, p.x, ',', p.y, " on layer ", p.layer); }
    // A piece is named by the index of its end point, and its start is the point before. Index 0
    // has no point before it, so it is told as a dot. The layer is that of the end point: point 2
    // of run index 4 reads "run 5 from 100,200 to 300,200 on layer 1".
    void put_piece(std::string& s, const RunPiece& piece) const {
        const ModelTrackPoint& to = point(piece.run, piece.point);
        put(s, "run ", piece.run + 1);
        if (piece.point == 0) {
            put(s, " (a dot) at ");
        } else {
            const ModelTrackPoint& from = point(piece.run, piece.point - 1);
            put(s, " from ", from.x, ',', from.y, " to ");
        }
        put_at(s, to);
    }
    int landed_percent() const {
        // 100LL widens the product before it can overflow an int. The division cuts off: 63719 of
        // 65534 gives 97, and 65533 of 65534 gives 99, so 100 means that all ends land. A board
        // without track ends also counts as 100, which avoids dividing by zero.
        return check_.track_ends == 0 ? 100 : static_cast<int>(100LL * check_.landed_ends / check_.track_ends);
    }
    // The limit itself still passes, and a board without track ends is not warned about.
    bool low_landing() const { return check_.track_ends > 0 && landed_percent() < kLowLandedPercent; }
    std::string low_landing_warning() const {
        return "only " + std::to_string(landed_percent()) +
               "% of the track ends land on a pad or another track: this board's pads and tracks do not meet, "
               "so its positions may be stored another way than this reading assumes; do not trust a picture "
               "or an export of it before that is settled";
    }

    // Ends without a line feed, so that summary() can return it as it is and text() adds its own.
    void put_summary(std::string& s, const std::string& path) const {
        put(s, path, ": ", findings_text(counts_of(check_)), "; ");
        if (check_.track_ends == 0) return put(s, "no track ends");
        put(s, check_.landed_ends, " of ", check_.track_ends, " track ends (", landed_percent(), "%) land on a pad or another track");
    }
    std::string summary(const std::string& path) const {
        std::string s;
        put_summary(s, path);
        return s;
    }

    std::string text(const std::string& path, bool drill, std::size_t most_pads) const {
        TextStyle style{*this, {}, most_pads};
        // Must come before the first append, or the string would already have begun to grow by
        // itself.
        style.s.reserve(room(kText, most_pads));
        put_summary(style.s, path);
        style.s += '\n';
        if (drill) {
            put_plural(style.s, static_cast<std::size_t>(check_.vias), "one-point run stands", "one-point runs stand");
            put(style.s, " on a hole of the drill file (vias)\n");
        }
        walk_findings(style);
        // The string is a member of a local object, which a plain return would copy; the move
        // hands its buffer over.
        return std::move(style.s);
    }

    std::string json(const std::string& path, bool drill, const std::vector<std::string>& warnings) const {
        JsonStyle style{*this, {}};
        std::string& j = style.j;
        j.reserve(room(kJson, std::numeric_limits<std::size_t>::max()));
        put(j, "{\"board\":");
        // The path goes through the JSON escaper, since a quote or a backslash in it would break
        // the object.
        put_quoted(j, path);
        put(j, ",\n\"summary\":{\"errors\":", check_.errors(), ",\"shorts\":", check_.shorts.size(),
            ",\"mismatches\":", check_.mismatches.size(), ",\"unknown_net_ids\":", check_.unknown_ids.size(),
            ",\"opens\":", check_.opens.size(), ",\"dangling_ends\":", check_.dangling.size(),
            ",\"track_ends\":", check_.track_ends, ",\"landed_ends\":", check_.landed_ends, ",\"landed_percent\":");
        // With no track ends the share is null, not the 100 that landed_percent() answers, so a
        // script can tell "nothing to measure" from "all land".
        if (check_.track_ends) put(j, landed_percent());
        else put(j, "null");
        put(j, ",\"vias\":");
        // Null says that no drill file was used, which differs from a count of 0.
        if (drill) put(j, check_.vias);
        else put(j, "null");
        put(j, '}');
        walk_findings(style);
        // The leading bracket closes the array of the last section, which the style leaves open;
        // this must therefore follow walk_findings directly.
        put(j, "],\n\"warnings\":");
        put_names(j, warnings);
        put(j, "}\n");
        return std::move(j);
    }

private:
    // Room reserved for each finding (about a dangling end's line), and
    // for each pad, piece and run a finding lists, in the text and in
    // JSON: the report of a board of many loose ends, or of a short of
    // thousands of pads and runs, is sized once, not doubled as it grows.
    // An open net's line names `most_pads` pads at most, and the text
    // lists the runs of its parts of no pad alone.
    struct Room {
        std::size_t finding, pad, piece, run, open_pad;
        bool every_part_runs;
    };
    static constexpr Room kText{56, 48, 8, 8, 12, false}, kJson{128, 96, 112, 8, 96, true};
    // An estimate for reserve alone: if it falls short the string grows and the report is still
    // right. The 4 extra findings leave room for the fixed lines around them.
    std::size_t room(const Room& r, std::size_t most_pads) const {
        std::size_t n = r.finding * (check_.shorts.size() + check_.mismatches.size() + check_.unknown_ids.size() +
                                     check_.opens.size() + check_.dangling.size() + 4);
        for (const ShortFinding& f : check_.shorts) n += r.pad * f.pads.size() + r.piece * f.pieces.size();
        for (const UnknownNetIdFinding& f : check_.unknown_ids) n += r.run * f.runs.size();
        for (const OpenFinding& f : check_.opens) {
            std::size_t pads = 0;
            for (const auto& part : f.parts) pads += part.size();
            // JSON passes the largest size_t as most_pads, so there the minimum is the full pad
            // count.
            n += r.open_pad * std::min(pads, most_pads);
            // The test of i against the parts comes before f.parts[i] is read, so run lists beyond
            // the last part are counted without indexing past it.
            for (std::size_t i = 0; i < f.part_runs.size(); ++i)
                if (r.every_part_runs || i >= f.parts.size() || f.parts[i].empty()) n += r.run * f.part_runs[i].size();
        }
        return n;
    }

    // The findings in their order, a section a kind: shorts, track-net
    // mismatches, NetIds naming no pad, open nets, dangling ends; each
    // style says a section's start and each finding of it.
    template <class Style>
    void walk_findings(Style& style) const {
        // Both outputs take their order from these calls, and the names become the keys of the
        // JSON object, so renaming one changes what scripts read.
        section(style, "shorts", check_.shorts);
        section(style, "mismatches", check_.mismatches);
        section(style, "unknown_net_ids", check_.unknown_ids);
        section(style, "opens", check_.opens);
        section(style, "dangling_ends", check_.dangling);
    }
    template <class Style, class Finding>
    static void section(Style& style, const char* name, const std::vector<Finding>& findings) {
        style.section(name);
        // The index is passed along because JSON needs to know whether a comma goes before the
        // finding; the text style ignores it.
        for (std::size_t i = 0; i < findings.size(); ++i) style.finding(i, findings[i]);
    }

    // For people: a line or a few a finding.
    struct TextStyle {
        const Report& r;
        std::string s;
        std::size_t most_pads;  // an open net's line names so many pads at most

        // Text needs no headings, as each finding's line opens with its own kind.
        void section(const char*) {}
        void finding(std::size_t, const ShortFinding& f) {
            put(s, "short between ");
            put_nets(s, f.nets);
            put(s, f.by_net_ids ? " (tracks that touch, reaching no pad; the nets their NetIds name):\n" : ":\n");
            for (const ModelNetPad& p : f.pads) {
                const ModelPad& q = r.pad(p);
                put(s, "  pad ");
                r.put_pad_name(s, p);
                put(s, " (", q.net.empty() ? std::string_view("no net") : q.net, ") at ", q.x, ',', q.y, '\n');
            }
            put(s, "  ");
            put_runs_of(s, f.pieces);
            put(s, '\n');
        }
        void finding(std::size_t, const MismatchFinding& f) {
            put(s, "track-net mismatch: ");
            r.put_piece(s, f.piece);
            put(s, ": NetId ");
            // The NetId is read from the piece's end point, the same point that gives its layer.
            put_hex_id(s, r.point(f.piece.run, f.piece.point).net);
            put(s, " names pad ");
            r.put_pad_name(s, f.named);
            put(s, " (", r.pad(f.named).net, "), but its copper reaches pads of ");
            put_nets(s, f.island_nets);
            put(s, " only\n");
        }
        void finding(std::size_t, const UnknownNetIdFinding& f) {
            put(s, "NetId ");
            put_hex_id(s, f.id);
            put(s, " names no pad: ");
            put_plural(s, static_cast<std::size_t>(f.points), "point", "points");
            put(s, ", the first at ");
            put_at(s, r.point(f.first.run, f.first.point));
            put(s, "; ");
            put_run_list(s, f.runs);
            put(s, '\n');
        }
        void finding(std::size_t, const OpenFinding& f) {
            put(s, "open net ", f.net, " in ", f.parts.size(), " parts:");
            std::size_t named = 0, more = 0;
            for (std::size_t i = 0; i < f.parts.size(); ++i) {
                // Once the limit is reached, whole parts are counted, not listed, and a part of no
                // pad counts as one. With a limit of 3 and parts of 2, 2 and 1 pads, the first
                // part and one pad of the second are named, the other pad makes more 1, the third
                // part makes it 2, and the line ends "... and 2 more".
                if (named >= most_pads) {
                    more += std::max<std::size_t>(f.parts[i].size(), 1);
                    continue;
                }
                put(s, i ? " |" : "");
                // The comma joins the blank and the name into one statement, so the else still
                // belongs to the if. The count goes on past the limit, which is what makes the
                // test above skip the parts that follow.
                for (const ModelNetPad& p : f.parts[i])
                    if (named++ < most_pads) put(s, ' '), r.put_pad_name(s, p);
                    else ++more;
                if (f.parts[i].empty()) {
                    put(s, " (no pad: ");
                    put_run_list(s, f.part_runs[i]);
                    put(s, ')');
                }
            }
            if (more > 0) put(s, " ... and ", grouped(more), " more");
            put(s, '\n');
        }
        void finding(std::size_t, const DanglingFinding& f) {
            // The place comes from f.point, the loose end, and not from the piece's own point
            // index.
            const ModelTrackPoint& p = r.point(f.piece.run, f.point);
            Line line;
            line << "dangling end: run " << f.piece.run + 1 << " at " << p.x << ',' << p.y << " on layer " << p.layer
                 << (p.zone ? " (zone)\n" : "\n");
            line.end(s);
        }
    };

    // For scripts: an array a kind, an object a finding, a line each.
    struct JsonStyle {
        const Report& r;
        std::string j;
        bool first = true;

        void section(const char* name) {
            // Each section closes the array of the one before. The first has none to close, but
            // still needs the comma, because the summary object stands ahead of it.
            put(j, first ? "" : "]", ",\n\"", name, "\":[");
            first = false;
        }
        void finding(std::size_t i, const ShortFinding& f) {
            put(j, i ? ",\n" : "\n", "{\"nets\":");
            put_names(j, f.nets);
            put(j, ",\"by_net_ids\":", f.by_net_ids ? "true" : "false", ",\"pads\":[");
            // Both calls hang on the loop through the comma operator; split by a semicolon, the
            // second would fall out of the loop.
            for (std::size_t k = 0; k < f.pads.size(); ++k) put(j, k ? "," : ""), r.put_pad_json(j, f.pads[k]);
            put(j, "],\"pieces\":[");
            for (std::size_t k = 0; k < f.pieces.size(); ++k) put(j, k ? "," : ""), r.put_piece_json(j, f.pieces[k]);
            put(j, "]}");
        }
        void finding(std::size_t i, const MismatchFinding& f) {
            put(j, i ? ",\n" : "\n", "{\"piece\":");
            r.put_piece_json(j, f.piece);
            // Here the NetId is a decimal number, as JSON has no hex form; the text shows the same
            // value as 0x and four digits.
            put(j, ",\"netid\":", r.point(f.piece.run, f.piece.point).net, ",\"names\":");
            r.put_pad_json(j, f.named);
            put(j, ",\"island_nets\":");
            put_names(j, f.island_nets);
            put(j, '}');
        }
        void finding(std::size_t i, const UnknownNetIdFinding& f) {
            const ModelTrackPoint& p = r.point(f.first.run, f.first.point);
            put(j, i ? ",\n" : "\n", "{\"netid\":", f.id, ",\"points\":", f.points, ",\"x\":", p.x, ",\"y\":", p.y,
                ",\"layer\":", p.layer, ",\"runs\":[");
            for (std::size_t k = 0; k < f.runs.size(); ++k) put(j, k ? "," : "", f.runs[k] + 1);
            put(j, "]}");
        }
        void finding(std::size_t i, const OpenFinding& f) {
            put(j, i ? ",\n" : "\n", "{\"net\":");
            put_quoted(j, f.net);
            put(j, ",\"parts\":[");
            for (std::size_t k = 0; k < f.parts.size(); ++k) {
                put(j, k ? ",{\"pads\":[" : "{\"pads\":[");
                for (std::size_t n = 0; n < f.parts[k].size(); ++n) put(j, n ? "," : ""), r.put_pad_json(j, f.parts[k][n]);
                put(j, "],\"runs\":[");
                // Indexed in step with the parts, so part_runs needs an entry for each part, even
                // an empty one.
                for (std::size_t n = 0; n < f.part_runs[k].size(); ++n) put(j, n ? "," : "", f.part_runs[k][n] + 1);
                put(j, "]}");
            }
            put(j, "]}");
        }
        void finding(std::size_t i, const DanglingFinding& f) {
            const ModelTrackPoint& p = r.point(f.piece.run, f.point);
            Line line;
            line << (i ? ",\n" : "\n") << "{\"piece\":";
            // The piece goes into the same line as the rest of the finding. That fits because it
            // holds numbers and fixed words; a name of unknown length must go through put_quoted
            // on the string instead.
            r.piece_json(line, f.piece);
            line << ",\"x\":" << p.x << ",\"y\":" << p.y << ",\"layer\":" << p.layer << '}';
            line.end(j);
        }
    };

    static void put_quoted(std::string& j, const std::string& s) {
        // The arguments ask for one line without indent, UTF-8 left as it is, and bytes that are
        // not valid UTF-8 replaced by U+FFFD; the library's default would throw on such a name and
        // lose the whole report.
        j += nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    static void put_names(std::string& j, const std::vector<std::string>& list) {
        put(j, '[');
        for (std::size_t i = 0; i < list.size(); ++i) put(j, i ? "," : ""), put_quoted(j, list[i]);
        put(j, ']');
    }
    // An empty net stays an empty string here, where the text says "no net".
    void put_pad_json(std::string& j, const ModelNetPad& p) const {
        const ModelPad& q = pad(p);
        put(j, "{\"module\":");
        put_quoted(j, module_name(p.module));
        put(j, ",\"pad\":");
        put_quoted(j, q.name);
        put(j, ",\"net\":");
        put_quoted(j, q.net);
        put(j, ",\"x\":", q.x, ",\"y\":", q.y, '}');
    }
    void piece_json(Line& line, const RunPiece& piece) const {
        const ModelTrackPoint& to = point(piece.run, piece.point);
        // For point 0 the start is the point itself, which avoids index -1 and gives a dot equal
        // start and end coordinates. In the object the run counts from 1 but the point from 0.
        const ModelTrackPoint& from = point(piece.run, piece.point == 0 ? 0 : piece.point - 1);
        line << "{\"run\":" << piece.run + 1 << ",\"point\":" << piece.point << ",\"x1\":" << from.x << ",\"y1\":" << from.y
             << ",\"x2\":" << to.x << ",\"y2\":" << to.y << ",\"layer\":" << to.layer << ",\"zone\":" << (to.zone ? "true" : "false")
             << '}';
    }
    void put_piece_json(std::string& j, const RunPiece& piece) const {
        Line line;
        piece_json(line, piece);
        line.end(j);
    }
    // 3412 as "3,412".
    static std::string grouped(std::size_t n) {
        std::string digits = std::to_string(n);
        // Works from the right, so an insertion does not shift the places still to come: 1234567
        // becomes 1234,567 and then 1,234,567. Three digits or fewer stay as they are.
        for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
        return digits;
    }
    // The indices count from 0 and are shown from 1: 0 and 4 give "runs 1, 5".
    static void put_run_list(std::string& s, const std::vector<int>& runs) {
        Line line;
        line << (runs.size() == 1 ? "run" : "runs");
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (i) line << ',';
            line << ' ' << runs[i] + 1;
            line.flush_full(s);
        }
        line.end(s);
    }
    // The runs of the pieces, each once where its pieces follow each other.
    static void put_runs_of(std::string& s, const std::vector<RunPiece>& pieces) {
        if (pieces.empty()) return put(s, "no tracks");
        std::size_t runs = 0;
        // Counted ahead of the list because the word before it depends on the number. Only
        // neighbours are compared: pieces on run indices 2, 2, 5 give "runs 3, 6", while 2, 5, 2
        // would name run 3 twice, so the pieces should come grouped by run.
        for (std::size_t i = 0; i < pieces.size(); ++i) runs += i == 0 || pieces[i].run != pieces[i - 1].run;
        Line line;
        line << (runs == 1 ? "run" : "runs");
        for (std::size_t i = 0; i < pieces.size(); ++i)
            if (i == 0 || pieces[i].run != pieces[i - 1].run) {
                if (i) line << ',';
                line << ' ' << pieces[i].run + 1;
                line.flush_full(s);
            }
        line.end(s);
    }

    // References, not copies: both objects must outlive the Report.
    const BoardModel& board_;
    const BoardCheck& check_;
};

}  // namespace

// A Report is two references, so making one for each call costs next to nothing and keeps the
// class and the JSON library out of the header.
bool CheckReport::low_landing() const { return Report(board_, check_).low_landing(); }
std::string CheckReport::low_landing_warning() const { return Report(board_, check_).low_landing_warning(); }
std::string CheckReport::summary(const std::string& path) const { return Report(board_, check_).summary(path); }
std::string CheckReport::text(const std::string& path, bool drill, std::size_t most_pads) const {
    return Report(board_, check_).text(path, drill, most_pads);
}
std::string CheckReport::json(const std::string& path, bool drill, const std::vector<std::string>& warnings) const {
    return Report(board_, check_).json(path, drill, warnings);
}

}  // namespace boardkit
