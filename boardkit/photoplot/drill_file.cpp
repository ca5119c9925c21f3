#include "boardkit/photoplot/drill_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "boardkit/photoplot/plot_number.h"

namespace boardkit {

namespace {

constexpr unsigned long kHolesOn = 72, kEndOfFile = 30;
constexpr int kCoordinateDigits = 5;  // trailing zeros left out: X1 is 10000
// Nine digits stay below 2^32, so such a number fits an unsigned long of any platform.
constexpr std::size_t kLongestNumber = 9;
constexpr double kLargestTool = 10.0;  // inches

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A match counts only where no letter adjoins it: "INCH,TZ" has the word TZ, "TZX" does not. After
// a match that fails, the search goes on one character later.
bool has_word(std::string_view line, std::string_view word) {
    for (std::size_t at = line.find(word); at != std::string_view::npos; at = line.find(word, at + 1)) {
        const bool starts = at == 0 || !is_letter(line[at - 1]);
        const bool ends = at + word.size() == line.size() || !is_letter(line[at + word.size()]);
        if (starts && ends) return true;
    }
    return false;
}

// A coordinate's sign and digits at `p`, as mils: five digits with their
// trailing zeros left out. Answers the end of the digits and their count in
// `digits`; `value` is set only when there are five at most.
inline const char* read_mils(const char* p, const char* end, int& value, std::size_t& digits) {
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    const char* const start = p;
    unsigned n = 0;  // wraps on a coordinate too long, which the caller refuses
    if (end - p >= 8 && (digits = eight_digit_run(p, n)) < 8) {
        p += digits;
    } else {
        for (unsigned d; p != end && (d = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p) n = n * 10 + d;
        digits = static_cast<std::size_t>(p - start);
    }
    if (digits > kCoordinateDigits) return p;
    static constexpr unsigned kTrailingZeros[kCoordinateDigits + 1] = {100000, 10000, 1000, 100, 10, 1};
    const int mils = static_cast<int>(n * kTrailingZeros[digits]);
    value = negative ? -mils : mils;
    return p;
}

// Y is added as an unsigned 32-bit value, so a negative Y cannot borrow from the X half and two
// places never share a key.
long long position_key(int x, int y) { return (static_cast<long long>(x) << 32) + static_cast<std::uint32_t>(y); }

// A coordinate's sign and digits at `p` as mils in `value`; nullptr for
// more than five digits.
inline const char* plain_mils(const char* p, const char* end, int& value) {
    std::size_t digits = 0;
    p = read_mils(p, end, value, digits);
    return digits > kCoordinateDigits ? nullptr : p;
}

// The digits of an unsigned coordinate at `p` (eight characters readable)
// as mils in `value`, at one look: trailing zeros left out, so the digits
// are the first of five places. Answers how many digits there are; above
// five (or a sign first, which stops the digits at none) `value` is not set.
inline unsigned unsigned_mils(const char* p, int& value) {
    using namespace plot_number_detail;
    const std::uint64_t d = eight_bytes(p) - kZeros;  // each digit's value in its byte
    const std::uint64_t other = (d | (d + kAboveNine)) & kHighs;  // as eight_digit_run says
    const unsigned digits = static_cast<unsigned>(std::countr_zero(other)) / 8;  // 8 when all are digits
    if (digits > kCoordinateDigits) return digits;
    // The digits put after three zero places and followed by zeros: eight
    // places whose value is the mils, added up in pairs, fours and eights.
    std::uint64_t v = (d & ((std::uint64_t{1} << (8 * digits)) - 1)) << 24;
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FF;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFF;
    v = (v * 10000 + (v >> 32)) & 0xFFFFFFFF;
    value = static_cast<int>(v);
    return digits;
}

// A line of an X and a Y coordinate (either left out) at `p`, standing
// whole before `end`: the drill's new place in `x` and `y`, and `p` moved
// past its line break. False, nothing moved, for any other line (a word
// more, a coordinate of too many digits), which read_line reads.
inline bool plain_hole_line(const char*& p, const char* end, int& x, int& y) {
    const char* q = p;
    int nx = x, ny = y;
    if (end - q >= 24) {
        // Far from the end of what was read: each coordinate at one look.
        // A sign stops the digits at none, and the line is then not taken
        // here: the sign stands where a Y or the line break must.
        if (*q == 'X') {
            const unsigned digits = unsigned_mils(q + 1, nx);
            if (digits > kCoordinateDigits) return false;
            q += 1 + digits;
        }
        if (*q == 'Y') {
            const unsigned digits = unsigned_mils(q + 1, ny);
            if (digits > kCoordinateDigits) return false;
            q += 1 + digits;
        }
        if (q == p) return false;
        q += *q == '\r';
        if (*q != '\n') return false;
    } else {
        if (q != end && *q == 'X' && !(q = plain_mils(q + 1, end, nx))) return false;
        if (q != end && *q == 'Y' && !(q = plain_mils(q + 1, end, ny))) return false;
        if (q == p) return false;
        if (q != end && *q == '\r') ++q;
        if (q == end || *q != '\n') return false;
    }
    p = q + 1;
    x = nx;
    y = ny;
    return true;
}

}  // namespace

const char* foreign_drill_format(std::string_view line) {
    // Only a line with an M (METRIC), a Z (TZ) or a point declares another
    // format: the holes' lines are passed over in one look.
    static constexpr std::array<bool, 256> kMayDeclare = [] {
        std::array<bool, 256> t{};
        t['M'] = t['Z'] = t['.'] = true;
        return t;
    }();
    bool suspect = false;
    // The cast keeps a character above 127 from becoming a negative index.
    for (char c : line) suspect |= kMayDeclare[static_cast<unsigned char>(c)];
    if (!suspect) return nullptr;
    if (line.find("METRIC") != std::string_view::npos) return "METRIC";
    if (has_word(line, "TZ")) return "TZ";
    // A point counts only straight after the sign and digits of an X or Y: "X1.5" declares another
    // format, "T1C0.035" does not.
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (line[at] != 'X' && line[at] != 'Y') continue;
        std::size_t i = at + 1;
        if (i < line.size() && (line[i] == '-' || line[i] == '+')) ++i;
        while (i < line.size() && is_digit(line[i])) ++i;
        if (i < line.size() && line[i] == '.') return "a decimal point";
    }
    return nullptr;
}

std::size_t DrillFileReader::next_plain_holes(int* xy, std::size_t most) {
    if (!holes_on_ || tool_ == 0 || ended_) return 0;
    const std::string_view unread = in_.unread();
    const char* p = unread.data();
    const char* const end = p + unread.size();
    int x = x_, y = y_;
    std::size_t n = 0;
    for (; n < most && plain_hole_line(p, end, x, y); ++n) {
        xy[2 * n] = x;
        xy[2 * n + 1] = y;
    }
    in_.take(static_cast<std::size_t>(p - unread.data()));
    number_ += static_cast<long>(n);
    x_ = x;
    y_ = y;
    return n;
}

bool DrillFileReader::next(DrillHole& hole) {
    int xy[2];
    if (next_plain_holes(xy, 1) == 1) {
        hole = {tool_, xy[0], xy[1], number_};
        return true;
    }
    while (!ended_) {
        const LineRead got = in_.next(line_);
        ++number_;
        if (got == LineRead::end) break;
        if (got == LineRead::too_long) {
            fail(kPlotLineTooLong);
            return false;
        }
        const Line l = read_line(hole);
        if (l == Line::fault) return false;
        if (l == Line::hole) return true;
    }
    ended_ = true;
    if (in_.lost_data() && !fault()) fault_ = {path_, 0, "cannot read the drill file"};
    return false;
}

DrillFileReader::Line DrillFileReader::fail(std::string text) {
    fault_ = {path_, number_, std::move(text)};
    ended_ = true;
    return Line::fault;
}

void DrillFileReader::fail_too_long(std::string_view digits) {
    fail("a coordinate of more than five digits (" + std::string(digits) + ")");
}

bool DrillFileReader::coordinate(std::size_t& at, int& value) {
    const char* const start = line_.data() + at;
    std::size_t digits = 0;
    const char* const p = read_mils(start, line_.data() + line_.size(), value, digits);
    at = static_cast<std::size_t>(p - line_.data());
    if (digits > kCoordinateDigits) {
        fail_too_long(std::string_view(p - digits, digits));
        return false;
    }
    return true;
}

// The words are read before the format is checked, so a foreign format replaces a fault that
// read_words() has just recorded, and a hole it has just filled in is not reported.
DrillFileReader::Line DrillFileReader::read_line(DrillHole& hole) {
    bool plain = true;
    const Line l = read_words(hole, plain);
    // A line of nothing but coordinates and tools declares no format: the
    // check looks only at the others, and its fault comes before any other.
    if (l == Line::fault || !plain)
        if (const char* format = foreign_drill_format(line_))
            return fail(std::string("the drill file declares another format (") + format +
                        "): only inches in five digits with trailing zeros left out are read");
    return l;
}

// Words take effect from left to right, but the hole is judged at the end of the line, so with the
// holes on "T1X1Y1" and "X1Y1T1" give the same hole.
DrillFileReader::Line DrillFileReader::read_words(DrillHole& hole, bool& plain) {
    const std::string_view line = line_;
    bool moved = false;
    for (std::size_t at = 0; at < line.size();) {
        const char letter = line[at++];
        if (letter == 'X' || letter == 'Y') {
            if (!coordinate(at, letter == 'X' ? x_ : y_)) return Line::fault;
            moved = true;
            continue;
        }
        if (letter != 'M' && letter != 'T') {
            plain = false;
            break;  // the rest of the line is not read
        }
        // "METRIC" also begins with M, so any M word sends the line to the format check.
        if (letter == 'M') plain = false;
        const std::size_t start = at;
        unsigned long n = 0;
        // Digits past the ninth are counted but not added, so n cannot overflow before the length
        // is refused.
        for (; at < line.size() && is_digit(line[at]); ++at)
            if (at - start < kLongestNumber) n = n * 10 + static_cast<unsigned long>(line[at] - '0');
        if (at - start > kLongestNumber) return fail(std::string(1, letter) + " number too long");
        if (letter == 'M') {
            if (n == kHolesOn) holes_on_ = true;
            if (n == kEndOfFile) ended_ = true;
        } else if (holes_on_) {
            // Reached only with the holes on: a T word in the header is checked for length but
            // selects no tool.
            if (n < kFirstTool || n > kLastTool) return fail("tool T" + std::to_string(n) + " is not T1 to T99");
            tool_ = static_cast<unsigned>(n);
        }
    }
    if (!holes_on_ || !moved) return Line::no_hole;
    if (tool_ == 0) return fail("a hole before any tool is selected");
    // A coordinate the line leaves out keeps its earlier value: after "X1Y2", a line "Y3" is a
    // hole at 10000, 30000.
    hole = {tool_, x_, y_, number_};
    return Line::hole;
}

Expected<ToolSize> parse_tool_size(const std::string& option, unsigned first, unsigned last) {
    const std::size_t equals = option.find('=');
    auto refused = [&option](const std::string& why) { return unexpected(option, why); };
    const std::string number = option.substr(0, equals), size = equals == std::string::npos ? "" : option.substr(equals + 1);
    auto all_digits = [](const std::string& s, bool point) {
        int points = 0, digits = 0;
        for (char c : s) {
            if (c == '.' && point) ++points;
            else if (is_digit(c)) ++digits;
            else return false;
        }
        return digits > 0 && points <= 1 && s.size() <= kLongestNumber;
    };
    if (equals == std::string::npos || !all_digits(number, false) || !all_digits(size, true))
        return refused("not N=SIZE (a tool number and its size in inches, 3=0.035)");
    const unsigned long n = std::strtoul(number.c_str(), nullptr, 10);
    if (n < first || n > last)
        return refused("the tool number is not " + std::to_string(first) + " to " + std::to_string(last));
    const double inches = std::strtod(size.c_str(), nullptr);
    if (inches <= 0 || inches > kLargestTool) return refused("the size is not above 0 and at most 10 inches");
    return ToolSize{static_cast<unsigned>(n), inches};
}

ToolSizes::ToolSizes(const BoardModel& board) {
    for (const ModelModule& m : board.modules)
        for (const ModelPad& p : m.pads)
            if (p.drill > 0) pads_.emplace_back(position_key(p.x, p.y), p.drill);
    // Sorting puts the pads of one place side by side, as the search in add_hole() requires.
    std::sort(pads_.begin(), pads_.end());
}

void ToolSizes::add_first_or_padded_hole(unsigned tool, int x, int y) {
    any_hole_ = true;
    last_tool_ = tool;
    std::map<int, long>& drills = drills_[tool];
    if (pads_.empty()) return;
    const long long key = position_key(x, y);
    auto at = std::lower_bound(pads_.begin(), pads_.end(), std::make_pair(key, 0));
    for (; at != pads_.end() && at->first == key; ++at) ++drills[at->second];
}

ToolSizes::Outcome ToolSizes::decide(const std::map<unsigned, double>& given, const std::string& path,
                                     const WarningSink& warn) const {
    Outcome o;
    for (const auto& [tool, drills] : drills_) {
        if (auto g = given.find(tool); g != given.end()) {
            o.inches[tool] = g->second;
            continue;
        }
        if (drills.empty()) {
            o.unsized.push_back(tool);
            continue;
        }
        auto most = drills.begin();
        for (auto d = drills.begin(); d != drills.end(); ++d)
            if (d->second > most->second) most = d;
        o.inches[tool] = most->first / 1000.0;
        if (drills.size() == 1) continue;
        std::string w = "tool " + std::to_string(tool) + ": its holes lie on pads drilled";
        for (auto d = drills.begin(); d != drills.end(); ++d)
            w += std::string(d == drills.begin() ? " " : ", ") + std::to_string(d->first) + " mils (" +
                 std::to_string(d->second) + (d->second == 1 ? " hole)" : " holes)");
        warn({path, 0, w + "; " + std::to_string(most->first) + " mils taken"});
    }
    return o;
}

Expected<DrillInput> read_drill_input(const std::string& path, const BoardModel& board,
                                      const std::map<unsigned, double>& given, const WarningSink& warn) {
    std::unique_ptr<PlotLineReader> in = PlotLineReader::open(path.c_str());
    if (!in) return unexpected("", "cannot open " + path);
    DrillFileReader reader(*in, path);
    ToolSizes sizes(board);
    std::vector<DrillHole> holes;
    std::map<unsigned, long> first_hole;  // tool -> line
    for (DrillHole h; reader.next(h);) {
        sizes.add_hole(h.tool, h.x, h.y);
        first_hole.try_emplace(h.tool, h.line);
        holes.push_back(h);
    }
    if (const Diagnostic* fault = reader.fault()) return Unexpected{*fault};
    DrillInput out;
    out.holes_on = reader.holes_on();
    const ToolSizes::Outcome outcome = sizes.decide(given, path, warn);
    for (unsigned tool : outcome.unsized) {
        const std::string n = std::to_string(tool);
        out.unsized.push_back({path, first_hole[tool],
                               "tool " + n + " has no size: its holes lie on no pad of the board; give it with --tool " +
                                       n + "=SIZE"});
    }
    std::vector<SizedHole> sized;
    for (const DrillHole& h : holes)
        if (auto s = outcome.inches.find(h.tool); s != outcome.inches.end()) sized.push_back({h.x, h.y, s->second});
    out.holes = sort_holes(board, sized);
    for (std::string& w : under_smd_warnings(board, out.holes.under_smd)) warn({path, 0, std::move(w)});
    return out;
}

}  // namespace boardkit
