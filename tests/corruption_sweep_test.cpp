// Every board program against damaged copies of the example files: the
// boards cut at every length and padded, seeded byte flips, header counts
// that lie and module offsets that point inside their own module header. Each run must
// end in time with one of the program's own endings and exit statuses,
// write nothing to standard error (a sanitizer report would land there) and
// leave every input file byte for byte as it was, a failed run's old output
// as it was, and no stray file behind.
//
// One test a program, so the programs are swept side by side. Under the
// sanitizers a program starts several times slower, so the cuts
// there take every sixth length, each program starting at another one:
// every length is still cut in some program, and the plain build cuts every
// length in every program.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "boardkit/format/board_format.h"
#include "tests/support/runner.h"
#include "tests/support/sanitizer.h"

#if TESTS_ADDRESS_SANITIZED
// The sweep starts thousands of programs, each by a fork of this process: a
// small quarantine of freed memory keeps this process small, so a fork has
// little to copy. The programs keep their own, full settings.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=4"; }
#endif

using fixture::Bytes;
using fixture::example;
using fixture::RunResult;
using fixture::Sandbox;

namespace {

constexpr int kCutStride = TESTS_ADDRESS_SANITIZED ? 6 : 1;
constexpr int kSeconds = 10;          // a run that takes longer hangs
constexpr int kBoardFlipCases = 150;  // a board of each example file
constexpr int kRouteFlipCases = 50;
constexpr int kMaxFailures = 5;       // then the program's sweep stops
constexpr int kKilled = 128 + 9;      // the runner's status of a killed run

const std::string kNotABoard = "ERROR: Not an OrCAD/PCB v2.0x file.";
const std::string kNotAModule = "ERROR: Not an OrCAD/PCB module.";
const std::string kCorrupt = "\nERROR: PCB file is corrupt.";
const std::string kTooManyTracks = "\nERROR: The board would hold more than 65535 track points.";
const std::string kTrackHeading = "--TRACK---  X---From---Y   LTC  Net  Size     X----To----Y   LTC  Net  Size\n";

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// ---------------------------------------------------------------------------
// The programs: their inputs, arguments and the ways a run may end.

enum class Report { none, nonzero, always };

// An input file of a run, named in the sandbox as in the arguments.
struct Input {
    std::string file;
    std::string example;     // the example file it holds when not damaged
    std::string bad_header;  // what the program says of a file shorter than a header
};

// A damaged input: which input, from which example file.
struct Target {
    std::size_t input;
    std::string example;
};

struct Error {
    std::string message;
    int code;
};

struct Program {
    std::string name;
    std::vector<Input> inputs;
    std::string output;                          // empty: the program writes no file
    std::vector<std::vector<std::string>> args;  // taken in turn, case by case
    Report report = Report::nonzero;
    std::string report_text = "\nERROR CODE = %d";
    std::string final_message = "\nDone.\n";
    bool fatal = false;          // a bad board ends the run with status 1, without the final message
    bool final_if_done = false;  // a non-zero code suppresses the final message
    bool checks_length = false;  // a board longer than its header says is refused
    std::vector<Error> errors;
    std::string success_marker;  // printed by every run that ends well
    std::vector<Target> boards;  // the board inputs swept, with their example files
    bool sweep_routes = false;   // the route file is swept too

    std::string report_of(int code) const {
        if (report == Report::always || (report == Report::nonzero && code != 0))
            return format(report_text.c_str(), code);
        return "";
    }
};

// What the output must end with, and the status.
struct Ending {
    std::string tail;
    int status;
    bool error;
};

// Every run's screen output ends with a line break.
std::string ended(const std::string& s) { return !s.empty() && s.back() == '\n' ? s : s + "\n"; }

Ending success(const Program& p) { return {ended(p.report_of(0) + p.final_message), 0, false}; }

// A run that meets an error fails: status 1.
Ending error_ending(const Program& p, const std::string& message) {
    int code = -1;
    for (const Error& e : p.errors)
        if (e.message == message) code = e.code;
    EXPECT_NE(code, -1) << p.name << " has no error " << message;
    if (p.fatal || p.final_if_done) return {ended(message), 1, true};
    return {ended(message + p.report_of(code) + p.final_message), 1, true};
}

std::vector<Ending> endings(const Program& p) {
    std::vector<Ending> all;
    for (const Error& e : p.errors) all.push_back(error_ending(p, e.message));
    all.push_back(success(p));
    return all;
}

std::vector<Error> walk_errors(const std::string& bad_header, int header_code, int module_code) {
    return {{bad_header, header_code}, {kNotAModule, module_code}, {kCorrupt, 9}};
}

Program program(std::string name, std::vector<Input> inputs, std::string output) {
    Program p;
    p.name = std::move(name);
    p.inputs = std::move(inputs);
    p.output = std::move(output);
    return p;
}

Input board_input(const std::string& file = "in.brd", const std::string& bad_header = kNotABoard) {
    return {file, "demo.brd", bad_header};
}

const std::vector<Target> kBothBoards = {{0, "demo.brd"}, {0, "second.brd"}};

std::vector<Program> programs() {
    std::vector<Program> all;
    auto add = [&all](Program p) {
        if (p.boards.empty()) p.boards = kBothBoards;
        all.push_back(std::move(p));
    };
    {
        Program p = program("ORVA", {board_input()}, "");
        p.args = {{"in.brd"}};
        p.report = Report::none;
        p.final_message = "\n";
        p.fatal = true;
        p.errors = walk_errors(kNotABoard, 1, 1);
        p.success_marker = kTrackHeading;
        add(p);
    }
    {
        const std::string not_a_board = "\nERROR: Not an OrCAD/PCB v2.xx file.";
        Program p = program("ZEMTA", {board_input("in.brd", not_a_board)}, "out.rte");
        p.args = {{"in.brd", "out.rte"}, {"in.brd", "out.rte", "2"}};
        p.report = Report::none;
        p.final_if_done = true;
        p.errors = {{not_a_board, 1}, {kCorrupt, 1}};
        p.checks_length = true;
        add(p);
    }
    {
        Program p = program("ULMAS", {board_input(), {"routes.rte", "demo.rte", ""}}, "out.brd");
        p.args = {{"in.brd", "out.brd", "routes.rte"}};
        p.report = Report::none;
        p.final_message = "Done.\n";
        p.errors = walk_errors(kNotABoard, 1, 1);
        p.errors.push_back({kTooManyTracks, 8});
        p.sweep_routes = true;
        add(p);
    }
    {
        const std::string bad1 = "ERROR: InFile1 is not an OrCAD/PCB v2.0x file.";
        const std::string bad2 = "ERROR: InFile2 is not an OrCAD/PCB v2.0x file.";
        Program p = program("KALIDOTH", {board_input("in1.brd", bad1), {"in2.brd", "second.brd", bad2}}, "out.brd");
        p.args = {{"in1.brd", "in2.brd", "out.brd"}};
        p.errors = walk_errors(bad1, 1, 2);
        p.errors.push_back({bad2, 1});
        p.errors.push_back({"ERROR: The merged board would be too large.", 8});
        p.boards = {{0, "demo.brd"}, {1, "second.brd"}};
        add(p);
    }
    {
        Program p = program("FENTO", {board_input()}, "out.brd");
        p.args = {{"in.brd", "out.brd", "GND"}, {"in.brd", "out.brd", "OUT"}};
        p.report = Report::none;
        p.errors = walk_errors(kNotABoard, 1, 1);
        add(p);
    }
    {
        Program p = program("JENDUR", {board_input()}, "out.brd");
        p.args = {{"in.brd", "out.brd", "12", "15"}, {"in.brd", "out.brd", "25", "10"}};
        p.report = Report::always;
        p.report_text = "\nReturn code=%d";
        p.errors = walk_errors(kNotABoard, 1, 1);
        add(p);
    }
    {
        Program p = program("DRAMEK", {board_input()}, "out.brd");
        p.args = {{"in.brd", "out.brd", "1", "2", "GND"}, {"in.brd", "out.brd", "2", "1"}};
        p.errors = walk_errors(kNotABoard, 1, 2);
        p.errors.push_back({"\nERROR: No pads with netname [GND     ] were found.", 3});
        p.errors.push_back({"\nERROR: Cannot open TEMP file \n", 4});
        p.errors.push_back({"ERROR: Cannot re-open TEMP file \n", 4});
        p.errors.push_back({kTooManyTracks, 8});
        add(p);
    }
    {
        Program p = program("WILSOF", {board_input()}, "out.brd");
        p.args = {{"in.brd", "out.brd", "2", "1", "GND"}, {"in.brd", "out.brd", "2", "2"}};
        p.report = Report::always;
        p.report_text = "\nReturn code = %d";
        p.final_message = "Done.\n";
        p.errors = walk_errors(kNotABoard, 1, 1);
        add(p);
    }
    for (const char* name : {"MIRTOK", "NUSKAVE"}) {
        Program p = program(name, {board_input()}, "out.brd");
        p.args = {{"in.brd", "out.brd"}};
        p.report = Report::none;
        p.fatal = true;
        p.errors = walk_errors(kNotABoard, 1, 1);
        add(p);
    }
    {
        Program p = program("QUELTA", {board_input()}, "out.brd");
        p.args = {{"in.brd", "out.brd", "60", "65"}, {"in.brd", "out.brd", "0", "70", "DIP14"}};
        p.errors = walk_errors(kNotABoard, 1, 2);
        add(p);
    }
    {
        Program p = program("WOMBIL", {board_input()}, "out.brd");
        p.args = {{"in.brd", "out.brd", "35", "40"}, {"in.brd", "out.brd", "35", "32", "CONN4"}};
        p.errors = walk_errors(kNotABoard, 1, 2);
        add(p);
    }
    {
        Program p = program("HAXOLI", {board_input()}, "out.brd");
        p.args = {{"in.brd", "out.brd", "1", "70", "60"}, {"in.brd", "out.brd", "2", "40", "30"}};
        p.final_message = "\nDone.\n";
        p.errors = walk_errors(kNotABoard, 1, 2);
        add(p);
    }
    {
        Program p = program("LIRAXO", {board_input()}, "out.brd");
        p.args = {{"in.brd", "out.brd", "2"}, {"in.brd", "out.brd", "1"}};
        p.errors = walk_errors(kNotABoard, 1, 2);
        add(p);
    }
    {
        Program p = program("SOVIK", {board_input(), {"demo.net", "demo.net", ""}}, "out.brd");
        p.args = {{"in.brd", "out.brd", "demo.net"}};
        p.report_text = "\nERROR, CODE = %d";
        p.errors = walk_errors(kNotABoard, 1, 2);
        add(p);
    }
    {
        Program p = program("TORVEL", {board_input(), {"demo.net", "demo.net", ""}}, "out.brd");
        p.args = {{"in.brd", "out.brd", "demo.net"}};
        p.errors = walk_errors(kNotABoard, 1, 2);
        add(p);
    }
    return all;
}

// ---------------------------------------------------------------------------
// The damaged inputs.

struct Case {
    std::string what;  // the damage, exactly enough to make the input again
    std::size_t input;
    Bytes bytes;
    std::vector<Ending> allowed;
};

// Positions of the module headers of a well-formed board.
std::vector<std::size_t> module_headers(const Bytes& board) {
    boardkit::BoardHeader h;
    std::copy_n(board.begin(), h.size, h.data());
    std::vector<std::size_t> at;
    for (std::size_t p = h.size; p < h.section_ends().modules;) {
        boardkit::ModuleHeader m;
        std::copy_n(board.begin() + static_cast<std::ptrdiff_t>(p), m.size, m.data());
        const boardkit::BlockCounts c = m.counts();
        at.push_back(p);
        p += m.size + 6u * c.outlines + 24u * c.names + 24u * c.pads;
    }
    return at;
}

// The bytes of a board that steer a walk: the format mark and the counts of
// the header, the mark and the offsets of every module header.
std::vector<std::size_t> steering_bytes(const Bytes& board) {
    std::vector<std::size_t> at = {boardkit::BoardHeader::kVersionMark};
    for (std::size_t i = boardkit::BoardHeader::kModuleWords; i < boardkit::BoardHeader::kTrackCount + 2; ++i)
        at.push_back(i);
    for (std::size_t m : module_headers(board)) {
        at.push_back(m + boardkit::ModuleHeader::kModuleMark);
        for (std::size_t i = boardkit::ModuleHeader::kOutlineStart; i < boardkit::ModuleHeader::kModuleEnd + 2; ++i)
            at.push_back(m + i);
    }
    return at;
}

// A seed of its own for each example file, the same on every machine.
unsigned name_seed(const std::string& name) {
    unsigned h = 2166136261u;
    for (unsigned char ch : name) h = (h ^ ch) * 16777619u;
    return h & 0xFFFFF000u;
}

// One to four bytes changed, a third of the cases in the bytes that steer
// the walk; half the changes flip one bit. The same seed, the same damage.
Case flipped(const Bytes& intact, std::size_t input, const std::string& name, unsigned seed,
             const std::vector<std::size_t>& steering) {
    std::mt19937 rng(seed);
    Case c{name + " with bytes changed:", input, intact, {}};
    const bool steer = !steering.empty() && seed % 3 == 0;
    const unsigned n = 1 + rng() % 4;
    for (unsigned i = 0; i < n; ++i) {
        const std::size_t at = steer ? steering[rng() % steering.size()] : rng() % intact.size();
        const std::uint8_t mask = rng() % 2 ? static_cast<std::uint8_t>(1u << (rng() % 8))
                                            : static_cast<std::uint8_t>(1 + rng() % 255);
        c.bytes[at] ^= mask;
        c.what += format(" [%zu] 0x%02X->0x%02X", at, intact[at], c.bytes[at]);
    }
    return c;
}

std::vector<Case> board_cases(const Program& p, const Target& t, int cut_start) {
    const Bytes intact = example(t.example);
    std::vector<Case> cases;
    if (intact.size() < boardkit::kHeaderSize) {
        ADD_FAILURE() << "example board " << t.example << " is missing or short";
        return cases;
    }
    const std::string& file = p.inputs[t.input].file;
    const std::string name = t.example + " as " + file;

    cases.push_back({name + ", whole", t.input, intact, {success(p)}});
    for (std::size_t n = static_cast<std::size_t>(cut_start); n < intact.size(); n += kCutStride) {
        const std::string& says = n < boardkit::kHeaderSize ? p.inputs[t.input].bad_header : kCorrupt;
        cases.push_back({format("%s cut to %zu bytes", name.c_str(), n), t.input,
                         Bytes(intact.begin(), intact.begin() + static_cast<std::ptrdiff_t>(n)),
                         {error_ending(p, says)}});
    }

    // Bytes behind the track section (a file padded on its way) are not
    // part of the board.
    const struct {
        std::size_t length;
        std::uint8_t fill;
    } pads[] = {{1, 0x00}, {7, 0x1A}, {8, 0x00}, {9, 0xFF}, {48, 0xAD}, {1000, 0x1A}};
    for (const auto& pad : pads) {
        Case c{format("%s padded with %zu bytes 0x%02X", name.c_str(), pad.length, pad.fill), t.input, intact,
               {p.checks_length ? error_ending(p, kCorrupt) : success(p)}};
        c.bytes.insert(c.bytes.end(), pad.length, pad.fill);
        cases.push_back(std::move(c));
    }

    const std::vector<Ending> any = endings(p);
    const std::vector<std::size_t> steering = steering_bytes(intact);
    const unsigned board_seed = name_seed(t.example);
    for (int k = 0; k < kBoardFlipCases; ++k) {
        Case c = flipped(intact, t.input, name, board_seed + static_cast<unsigned>(k), steering);
        c.allowed = any;
        cases.push_back(std::move(c));
    }

    const struct {
        const char* field;
        std::size_t at;
    } counts[] = {{"module_words", boardkit::BoardHeader::kModuleWords},
                  {"text_bytes", boardkit::BoardHeader::kTextBytes},
                  {"edge_count", boardkit::BoardHeader::kEdgeCount},
                  {"track_count", boardkit::BoardHeader::kTrackCount}};
    for (const auto& count : counts) {
        const std::uint16_t real = fixture::word(intact, count.at);
        std::set<std::uint16_t> lies = {0, 1, 3, 0x0555, 0x7FFF, 0xFFFF, static_cast<std::uint16_t>(real - 1),
                                        static_cast<std::uint16_t>(real + 1)};
        lies.erase(real);
        for (std::uint16_t lie : lies) {
            Case c{format("%s with %s 0x%04X instead of 0x%04X", name.c_str(), count.field, lie, real), t.input,
                   intact, any};
            fixture::set_word(c.bytes, count.at, lie);
            cases.push_back(std::move(c));
        }
    }

    const struct {
        const char* field;
        std::size_t at;
    } offsets[] = {{"outline_start", boardkit::ModuleHeader::kOutlineStart},
                   {"name_start", boardkit::ModuleHeader::kNameStart},
                   {"pad_start", boardkit::ModuleHeader::kPadStart},
                   {"module_end", boardkit::ModuleHeader::kModuleEnd}};
    for (std::size_t m : module_headers(intact)) {
        for (const auto& offset : offsets) {
            for (std::uint16_t inside : {0, 1, 24, 47}) {
                Case c{format("%s with the module at %zu: %s %u instead of %u", name.c_str(), m, offset.field,
                              inside, fixture::word(intact, m + offset.at)),
                       t.input, intact, any};
                fixture::set_word(c.bytes, m + offset.at, inside);
                cases.push_back(std::move(c));
            }
        }
    }
    return cases;
}

// The route file of ULMAS: a final part of a record is dropped, and any
// record is appended as it is.
std::vector<Case> route_cases(const Program& p) {
    std::size_t input = 0;
    while (p.inputs[input].file != "routes.rte") ++input;
    const Bytes intact = example(p.inputs[input].example);
    std::vector<Case> cases;
    auto added = [&p](std::size_t records) {
        return Ending{format("\n%zu points added.\n", records) + p.final_message, 0, false};
    };
    for (std::size_t n = 0; n <= intact.size(); ++n)
        cases.push_back({format("demo.rte cut to %zu bytes", n), input,
                         Bytes(intact.begin(), intact.begin() + static_cast<std::ptrdiff_t>(n)), {added(n / 8)}});
    for (int k = 0; k < kRouteFlipCases; ++k) {
        Case c = flipped(intact, input, "demo.rte", 0xD0000u + static_cast<unsigned>(k), {});
        c.allowed = {added(intact.size() / 8)};
        cases.push_back(std::move(c));
    }
    return cases;
}

// ---------------------------------------------------------------------------
// One run and its checks.

std::string shown(const std::string& s, std::size_t last) {
    std::string tail = s.size() > last ? "..." + s.substr(s.size() - last) : s;
    std::string out;
    for (unsigned char ch : tail) {
        if (ch == '\n')
            out += "\\n\n";
        else if (ch < 0x20 || ch >= 0x7F)
            out += format("\\x%02X", ch);
        else
            out += static_cast<char>(ch);
    }
    return out;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Files in the sandbox that are neither an input nor the output.
std::vector<std::string> strays(const Program& p, const Sandbox& box) {
    std::set<std::string> known = {p.output};
    for (const Input& in : p.inputs) known.insert(in.file);
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(box.path("")))
        if (!known.count(entry.path().filename().string())) found.push_back(entry.path().filename().string());
    return found;
}

const std::string kOldOutput = "old output";

// What is wrong with a run, or nothing.
std::string fault(const Program& p, const Case& c, const RunResult& r, const Sandbox& box,
                  const std::vector<Bytes>& inputs) {
    if (r.status == kKilled) return format("did not end within %d s", kSeconds);
    if (!r.errors.empty()) return "wrote to standard error:\n" + r.errors.substr(0, 4000);
    for (std::size_t i = 0; i < p.inputs.size(); ++i)
        if (box.read(p.inputs[i].file) != inputs[i]) return "changed its input " + p.inputs[i].file;
    const std::vector<std::string> left = strays(p, box);
    if (!left.empty()) return "left the file " + left.front() + " behind";

    // The longest allowed ending that the output ends with; an error message
    // is the last thing printed before the code report and the final message.
    const Ending* met = nullptr;
    for (const Ending& e : c.allowed)
        if (ends_with(r.output, e.tail) && (!met || e.tail.size() > met->tail.size())) met = &e;
    if (!met) return "ended in none of its endings";
    if (r.status != met->status) return format("exit status %d, not %d", r.status, met->status);
    const std::size_t first_error = r.output.find("ERROR");
    if (!met->error && first_error != std::string::npos) return "printed an error but ended as a good run";
    if (met->error && first_error < r.output.size() - met->tail.size()) return "printed an error before its last one";
    if (!met->error && r.output.find(p.success_marker) == std::string::npos) return "ended well without its report";
    // A failed run leaves the old output as it was.
    if (met->error && !p.output.empty() && box.read_text(p.output) != kOldOutput) return "replaced its output";
    return "";
}

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

class Sweep : public ::testing::TestWithParam<Program> {};

TEST_P(Sweep, EveryDamagedInputEndsCalmly) {
    const Program& p = GetParam();
    const std::vector<Program> all = programs();
    int index = 0;
    while (all[static_cast<std::size_t>(index)].name != p.name) ++index;

    std::vector<Case> cases;
    for (const Target& t : p.boards) {
        std::vector<Case> more = board_cases(p, t, index % kCutStride);
        cases.insert(cases.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    if (p.sweep_routes) {
        std::vector<Case> more = route_cases(p);
        cases.insert(cases.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }

    Sandbox box;
    std::vector<Bytes> intact;
    for (const Input& in : p.inputs) {
        intact.push_back(example(in.example));
        ASSERT_FALSE(intact.back().empty()) << "example file " << in.example << " is missing";
    }
    // The output exists before every run, so every run is asked before it
    // is replaced: "yy" answers the overwrite question and the confirmation.

    int failures = 0;
    for (std::size_t k = 0; k < cases.size() && failures < kMaxFailures; ++k) {
        const Case& c = cases[k];
        std::vector<Bytes> inputs = intact;
        inputs[c.input] = c.bytes;
        for (std::size_t i = 0; i < p.inputs.size(); ++i) box.write(p.inputs[i].file, inputs[i]);
        if (!p.output.empty()) box.write(p.output, kOldOutput);
        const std::vector<std::string>& args = p.args[k % p.args.size()];
        const RunResult r = box.run(p.name, args, "yy", kSeconds);
        const std::string wrong = fault(p, c, r, box, inputs);
        if (wrong.empty()) continue;
        ++failures;
        // A stray file would fault every later run too.
        for (const std::string& file : strays(p, box)) std::filesystem::remove_all(box.path(file));
        std::string command = p.name;
        for (const std::string& a : args) command += " " + a;
        ADD_FAILURE() << c.what << "\n  " << command << "  (keys yy)\n  " << wrong << "\n  status " << r.status
                      << ", output ends:\n" << shown(r.output, 600);
    }
    if (failures == kMaxFailures) ADD_FAILURE() << p.name << ": the sweep stopped after " << kMaxFailures << " faults";
    RecordProperty("runs", static_cast<int>(cases.size()));
}

INSTANTIATE_TEST_SUITE_P(BoardPrograms, Sweep, ::testing::ValuesIn(programs()),
                         [](const ::testing::TestParamInfo<Program>& program) { return program.param.name; });

}  // namespace
