/*
 * Holds the table of programs with their command lines, and turns fuzz data into a run and back.
 * Each command line is a list of words, either a fixed file name or a choice whose value one pick
 * byte selects. The decoder spends the leading pick bytes on the choices and cuts the remainder
 * into input files; the encoder writes the same layout, so both take the number of pick bytes from
 * the program's entry. The table is built on first use and then shared by all callers.
 */
#include "fuzz/targets.h"

namespace fuzzing {

namespace {

// Argument tables. Names and sizes come from the seed boards: the demo
// boards' nets (VCC, GND, CLK, OUT, LED) and module types, and the nets,
// types, pad sizes and widths that random boards are made of.
const Choice kLayer{{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16",
                     "0", "17", "-1", "65537", "abc", "", " 7", "+2", "3x", "-32769", "99999999999"},
                    16};
// The nullptr stands first in the optional tables, so a pick byte of 0, or one the data is too
// short to supply, leaves the argument out.
const Choice kOptionalLayer{{nullptr, "1", "2", "3", "4", "5", "6", "16", "0", "17", "-1", "65537", "abc", "", "+2", "3x"},
                            7};
const Choice kNet{{"GND", "VCC", "CLK", "OUT", "DATA0", "gnd", "RESET_N", "A", "LONGNET8", "LED", "/0", "NOSUCH",
                   "LONGNET89", "", " ", "G ND", "gNd", "**NULL**"},
                  10};
const Choice kOptionalNet{{nullptr, "GND", "VCC", "CLK", "OUT", "DATA0", "gnd", "RESET_N", "A", "LONGNET8", "/0",
                           "NOSUCH", "LONGNET89", "", " ", "G ND", "/0X", "**NULL**"},
                          11};
// 255 and 256 lie on either side of an unsigned byte's limit, and 65537 becomes 1 when cut to 16
// bits.
const Choice kWidth{{"12", "6", "18", "24", "25", "10", "8", "1", "255", "0", "256", "-1", "abc", "65537", "12mil", ""}, 9};
const Choice kOldPadSize{{"0", "60", "70", "80", "10", "20", "30", "40", "50", "1", "4096", "4097", "-1", "abc",
                          "65537", ""},
                         10};
const Choice kNewPadSize{{"70", "60", "1", "4096", "100", "0", "4097", "-1", "abc", "65537", ""}, 5};
const Choice kDrill{{"35", "20", "40", "60", "10", "1", "255", "0", "256", "-1", "abc", "65537", ""}, 7};
const Choice kOptionalType{{nullptr, "DIP14", "dip14", "DIP16", "SO8", "R0805", "CONN10", "CK05", "RC04", "CONN4",
                            "TESTPT", "LED3MM", "", "LONGTYPE9", "DIP 14", " "},
                           12};
const Choice kExtra{{nullptr, "EXTRA"}, 1};
const Choice kNameNumber{{"1", "2", "3", "4", "5", "6", "7", "8", "0", "9", "-1", "abc", "65537", ""}, 8};
const Choice kNameSize{{"60", "50", "20", "100", "255", "1", "0", "256", "-1", "abc", "65537", ""}, 6};
const Choice kGuard{{"10", "0", "5", "-10", "20", "32767", "-32768", "65537", "abc", "", "3.5", " -4x"}, 5};

// Exactly one pointer of a word is set: decode tests the file name and otherwise follows the
// choice without a check. pick keeps the table's address, so the table must outlive the programs.
Word file(const char* name) { return {name, nullptr}; }
Word pick(const Choice& c) { return {nullptr, &c}; }

std::vector<Program> make_programs() {
    const char* in = "in.brd";
    const char* out = "out.brd";
    // The inputs give the order of files in the fuzz data, the words their order on the command
    // line, where an output may stand between two inputs. File names come before the picks in
    // every row, so an argument left out never drops one.
    return {
        {"orva", {in}, {}, {file(in)}},
        {"zemta", {in}, {"out.rte"}, {file(in), file("out.rte"), pick(kOptionalLayer), pick(kExtra)}},
        {"ulmas", {in, "routes.rte"}, {out}, {file(in), file(out), file("routes.rte")}},
        {"kalidoth", {"in1.brd", "in2.brd"}, {out}, {file("in1.brd"), file("in2.brd"), file(out)}},
        {"fento", {in}, {out}, {file(in), file(out), pick(kNet)}},
        {"jendur", {in}, {out}, {file(in), file(out), pick(kWidth), pick(kWidth)}},
        {"dramek", {in}, {out}, {file(in), file(out), pick(kLayer), pick(kLayer), pick(kOptionalNet), pick(kExtra)}},
        {"wilsof", {in}, {out}, {file(in), file(out), pick(kLayer), pick(kLayer), pick(kOptionalNet), pick(kExtra)}},
        {"mirtok", {in}, {out}, {file(in), file(out)}},
        {"nuskave", {in}, {out}, {file(in), file(out)}},
        {"quelta", {in}, {out},
         {file(in), file(out), pick(kOldPadSize), pick(kNewPadSize), pick(kOptionalType), pick(kExtra)}},
        {"wombil", {in}, {out}, {file(in), file(out), pick(kDrill), pick(kDrill), pick(kOptionalType), pick(kExtra)}},
        {"haxoli", {in}, {out}, {file(in), file(out), pick(kNameNumber), pick(kNameSize), pick(kNameSize)}},
        {"liraxo", {in}, {out}, {file(in), file(out), pick(kNameNumber)}},
        {"sovik", {in, "board.net"}, {out}, {file(in), file(out), file("board.net")}},
        {"torvel", {in, "board.net"}, {out}, {file(in), file(out), file("board.net")}},
        {"toluv", {"in.apr"}, {"out.apr"}, {file("in.apr"), file("out.apr"), pick(kGuard)}},
        {"yundra", {"in.gbr"}, {"out.gbr"}, {file("in.gbr"), file("out.gbr")}},
        {"belotim", {"in.drl"}, {"out.gbr"}, {file("in.drl"), file("out.gbr")}},
    };
}

}  // namespace

// Counts every choice, including those a nullptr will cut off, so the files start at the same
// offset whatever the pick bytes say.
std::size_t Program::picks() const {
    std::size_t n = 0;
    for (const Word& w : words) n += w.choice ? 1 : 0;
    return n;
}

const std::vector<Program>& programs() {
    // Built once and never changed, so references and the pointers from find_program stay valid
    // between calls.
    static const std::vector<Program> all = make_programs();
    return all;
}

const Program* find_program(std::string_view name) {
    for (const Program& p : programs())
        if (name == p.name) return &p;
    return nullptr;
}

// The arguments are copied, but the files are views into data, which must outlive the returned
// Run.
Run decode(const Program& program, const std::uint8_t* data, std::size_t size) {
    Run run;
    const std::size_t picks = program.picks();
    std::size_t pick_at = 0;
    for (const Word& w : program.words) {
        if (w.file) {
            run.args.emplace_back(w.file);
            continue;
        }
        // For a table of 16 values, byte 18 picks index 2.
        const std::uint8_t byte = pick_at < size ? data[pick_at] : 0;
        ++pick_at;
        const char* value = w.choice->values[byte % w.choice->values.size()];
        if (!value) break;
        run.args.emplace_back(value);
    }
    // Data no longer than the pick bytes leaves this empty; without the test, size - picks would
    // wrap around.
    std::string_view rest;
    if (size > picks) rest = {reinterpret_cast<const char*>(data) + picks, size - picks};
    for (std::size_t i = 0; i < program.inputs.size(); ++i) {
        // The last file takes all that is left, separators included. An earlier file without a
        // separator does the same, and those after it are empty.
        const bool last = i + 1 == program.inputs.size();
        const std::size_t end = last ? std::string_view::npos : rest.find(kFileSeparator);
        if (end == std::string_view::npos) {
            run.files.push_back(rest);
            rest = {};
        } else {
            run.files.push_back(rest.substr(0, end));
            // With two inputs, "A#--8<--#B" has its separator at 1, so 9 characters go and "B"
            // remains.
            rest.remove_prefix(end + kFileSeparator.size());
        }
    }
    return run;
}

std::string encode(const Program& program, const std::vector<std::uint8_t>& picks,
                   const std::vector<std::string>& files) {
    std::string data;
    // Missing picks become 0 and surplus ones are dropped, which keeps the files where decode
    // looks for them.
    for (std::size_t i = 0; i < program.picks(); ++i) data.push_back(static_cast<char>(i < picks.size() ? picks[i] : 0));
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Only the last file may contain the separator itself; decode would cut an earlier one
        // there.
        if (i != 0) data += kFileSeparator;
        data += files[i];
    }
    return data;
}

}  // namespace fuzzing
