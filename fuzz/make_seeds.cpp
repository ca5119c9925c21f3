// Writes the seed corpus of every fuzz target, encoded in the driver's input
// format, into <SeedsFolder>/<target>/:
//   make_seeds <ExamplesFolder> <SeedsFolder>
//
// Boards: the example boards, random boards of many seeds, boards at the
// format's limits (every layer code, the longest text, eight names, a net
// of thousands of pads, thousands of tracks and zone points) and boards that
// lie: cut short, padded, with wrong counts, marks and module offsets, with
// flipped bytes. Beside them the matching route files and netlists, and
// aperture lists, mask plots and drill files as OrCAD/PCB writes them, with
// variants.
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "fuzz/targets.h"
#include "tests/support/board_builder.h"

using fixture::Board;
using fixture::Bytes;

namespace {

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Binary mode keeps CR LF pairs and 0x1A bytes as they are in the example. False means the file
// could not be opened; an empty file gives true and an empty string.
bool read_file(const std::string& path, std::string& into) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    into.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// A folder that is already there counts as success, so the tool can run again over the same tree.
// mkdir makes one level only, which is why main makes the seeds folder before any SeedFolder below
// it.
bool make_folder(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

// One target's corpus folder, filled with files numbered from 0. A failure sticks: ok_ is never
// set back to true after construction, so callers can add everything and ask ok() once at the end.
class SeedFolder {
public:
    // The body uses folder_ and not the parameter, which has been moved from by then.
    explicit SeedFolder(std::string folder) : folder_(std::move(folder)) { ok_ = make_folder(folder_); }
    void add(const std::string& data) {
        char name[32];
        // The counter starts at 0 in each folder, so a second run writes over seed-00000 and its
        // followers; files with higher numbers from a longer earlier run stay.
        std::snprintf(name, sizeof name, "/seed-%05d", count_++);
        std::ofstream f(folder_ + name, std::ios::binary | std::ios::trunc);
        f.write(data.data(), static_cast<std::streamsize>(data.size()));
        if (!f) ok_ = false;
    }
    bool ok() const { return ok_; }

private:
    std::string folder_;
    int count_ = 0;
    bool ok_ = true;
};

// ---- Boards -------------------------------------------------------------

fixture::Pad pad(const std::string& name, const std::string& net, std::uint16_t size = 60, std::uint8_t shape = 1) {
    fixture::Pad p;
    p.name = name;
    p.net = net;
    p.size_x = p.size_y = size;
    p.shape = shape;
    return p;
}

fixture::Module module(const std::string& timestamp, const std::string& type, std::vector<fixture::Name> names) {
    fixture::Module m;
    m.timestamp = timestamp;
    m.filename = type;
    m.outlines = 2;
    m.names = std::move(names);
    return m;
}

// Every layer code, every kind of point, the extreme widths and coordinates,
// texts on every layer byte.
Board layers_board() {
    Board b;
    b.name = "LAYERS";
    b.layer_top = 15;
    fixture::Module m = module("1A2B3C4D", "DIP14", {{"U1", 60, 50, 0}, {"74HC00", 50, 40, 0}});
    // Pads alternate between the nets, so pad index 0 is on GND and index 1 on VCC, which the two
    // net_id calls below count on.
    for (int i = 0; i < 4; ++i) m.pads.push_back(pad(std::to_string(i + 1), i % 2 ? "VCC" : "GND"));
    b.modules = {m};
    // Ids are asked for by module and pad index, so the modules have to be in the board before
    // this line.
    const std::uint16_t gnd = b.net_id(0, 0), vcc = b.net_id(0, 1);
    for (int layer = 0; layer < 16; ++layer) {
        for (std::uint8_t kind : {0x00, 0x01, 0x08, 0x09, 0x0B, 0x0F, 0x06}) {
            // The layer goes into the upper four bits and the kind into the lower four: layer 3
            // with kind 0x09 gives 0x39, placed at 3 * 100 + 9 = 309 on both axes. As a kind is
            // below 100, no two of these points share a place. Odd kinds carry the GND id, even
            // ones the VCC id.
            const std::uint8_t ltc = static_cast<std::uint8_t>(layer << 4 | kind);
            const std::int16_t at = static_cast<std::int16_t>(layer * 100 + kind);
            b.tracks.push_back({ltc, static_cast<std::uint8_t>(kind == 0x0F ? 255 : 12), at, at, kind & 1 ? gnd : vcc});
        }
    }
    // These two points sit in opposite corners of the signed 16-bit range and pair the smallest
    // width, 1, with id 0 and the largest, 255, with id 0xFFFF.
    b.tracks.push_back({0x00, 1, 32767, -32768, 0});
    b.tracks.push_back({0x01, 255, -32768, 32767, 0xFFFF});
    // A step of 17 gives the sixteen bytes 0x00, 0x11, 0x22 up to 0xFF, so each value of the upper
    // and of the lower four bits turns up once.
    for (int layer = 0; layer < 256; layer += 17) {
        fixture::Text t;
        t.chars = "L" + std::to_string(layer);
        t.layer_byte = static_cast<std::uint8_t>(layer);
        b.texts.push_back(t);
    }
    // The outline goes through the four corners of the 16-bit range. Its first point has 0 in
    // front and the following ones 1, like the starting and continuing points of a track.
    b.edges = {{0, -32768, -32768, 0}, {1, 32767, -32768, 0}, {1, 32767, 32767, 0}, {1, -32768, 32767, 0}};
    return b;
}

// The longest and the shortest text, eight names a module, extreme sizes.
Board names_board() {
    Board b;
    b.name = "NAMES";
    std::vector<fixture::Name> eight;
    // The names NAME1XYZ to NAME8XYZ are eight characters long, and the field after the text
    // climbs in steps of 36 from 0 to 252.
    for (int i = 0; i < 8; ++i)
        eight.push_back({"NAME" + std::to_string(i + 1) + "XYZ", static_cast<std::uint16_t>(i * 36), 255, 0});
    b.modules.push_back(module("ABCDEFGH", "CONN10", eight));
    // With no names at all, this module also makes netlist_of fall back to its question marks.
    b.modules.push_back(module("00000000", "SO8", {}));
    b.modules.push_back(module("12345678", "R0805", {{"", 0, 0, 0}, {"        ", 65535, 65535, 0xFF}}));
    // Two pads share an eight-character net at sizes 4096 and 1. The third has no net, the largest
    // 16-bit size and shape 7; its drill is set by index below, so it must stay third.
    b.modules.back().pads = {pad("1", "LONGNET8", 4096), pad("2", "LONGNET8", 1), pad("3", "", 65535, 7)};
    b.modules.back().pads[2].drill = 255;
    fixture::Text longest;
    longest.chars = std::string(255, 'W');
    b.texts = {longest, fixture::Text{}};
    return b;
}

// One net of the pads of `modules` modules of 100 pads, tracks on it.
Board big_net_board(int modules) {
    Board b;
    b.name = "BIGNET";
    for (int i = 0; i < modules; ++i) {
        fixture::Module m = module(std::to_string(20000000 + i), "CONN10", {{"J" + std::to_string(i + 1), 60, 50, 0}});
        for (int k = 0; k < 100; ++k) m.pads.push_back(pad(std::to_string(k + 1), "GND", 60));
        b.modules.push_back(m);
    }
    for (int i = 0; i < 300; ++i) {
        const std::uint16_t id = b.net_id(static_cast<std::size_t>(i % modules), static_cast<std::size_t>(i % 100));
        b.tracks.push_back({static_cast<std::uint8_t>(i % 3 == 0 ? 0x08 : 0x09), 12, static_cast<std::int16_t>(i),
                            static_cast<std::int16_t>(i), id});
    }
    return b;
}

// `points` track points: runs and zone chains on layers 1 and 2.
Board many_tracks_board(int points) {
    Board b = fixture::random_board(7);
    b.name = "TRACKS";
    fixture::Module m = module("7777AAAA", "DIP16", {{"U9", 60, 50, 0}, {"4040", 60, 50, 0}});
    m.pads = {pad("1", "GND"), pad("2", "VCC"), pad("3", "GND")};
    b.modules.push_back(m);
    const std::uint16_t gnd = b.net_id(b.modules.size() - 1, 0);
    b.tracks.clear();
    for (int i = 0; i < points; ++i) {
        const bool zone = (i / 50) % 2 == 1;
        const std::uint8_t layer = static_cast<std::uint8_t>((i / 100) % 2);
        const std::uint8_t cont = i % 50 == 0 ? 0 : 1;
        b.tracks.push_back({static_cast<std::uint8_t>(layer << 4 | (zone ? 0x08 : 0) | cont), 12,
                            static_cast<std::int16_t>(i * 3), static_cast<std::int16_t>(i * 7),
                            static_cast<std::uint16_t>(zone ? gnd : 0)});
    }
    return b;
}

// Zones of layer 1 and 2 on GND, one ending the track section, so that a
// zone appended on the same layer and net must take the net's second pad.
Board zone_board() {
    Board b;
    b.name = "ZONES";
    fixture::Module m = module("5555AAAA", "DIP14", {{"U1", 60, 50, 0}, {"74HC14", 50, 40, 0}});
    // Pads 1 to 3 are on GND and 4 to 6 on VCC, so pad index 3 below is the first VCC pad. GND
    // needs more than one pad for the case described above.
    for (int i = 0; i < 6; ++i) m.pads.push_back(pad(std::to_string(i + 1), i < 3 ? "GND" : "VCC"));
    b.modules = {m};
    const std::uint16_t gnd = b.net_id(0, 0), vcc = b.net_id(0, 3);
    // In order: a VCC track on layer code 0, a track of id 0 on layer code 1, a GND zone of four
    // points on code 0, a VCC zone of three on code 1, and a GND zone of a single point. That last
    // point has to stay at the end of the list, since it is what an appended zone would follow.
    b.tracks = {{0x00, 12, 0, 0, vcc}, {0x01, 12, 100, 0, vcc}, {0x10, 12, 0, 100, 0}, {0x11, 12, 100, 100, 0},
                {0x08, 10, 0, 0, gnd}, {0x09, 10, 500, 0, gnd}, {0x09, 10, 500, 500, gnd}, {0x09, 10, 0, 500, gnd},
                {0x18, 10, 0, 0, vcc}, {0x19, 10, 300, 0, vcc}, {0x1B, 10, 300, 300, vcc}, {0x08, 10, 9, 9, gnd}};
    return b;
}

// Adds no records, so netlist_of turns it into an opening line and a closing bracket with no
// component between.
Board empty_board() {
    Board b;
    b.name = "EMPTY";
    b.layer_top = 0;
    return b;
}

// The NetId of the pad of net A (even r) or B (odd r) of a two-net board.
std::uint16_t id_of(const Board& b, int r) { return b.net_id(0, static_cast<std::size_t>(r % 2)); }

// A run of two points from (x0, y0) to (x1, y1).
void add_run(Board& b, int x0, int y0, int x1, int y1, std::uint16_t net, int layer, std::uint8_t width) {
    const std::uint8_t on = static_cast<std::uint8_t>((layer - 1) << 4);
    b.tracks.push_back({on, width, static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0), net});
    b.tracks.push_back({static_cast<std::uint8_t>(on | 0x01), width, static_cast<std::int16_t>(x1),
                        static_cast<std::int16_t>(y1), net});
}

// A board of one module of `pads` pads of nets A and B in turn, of every
// shape in turn, each placed by `at(pad number)`.
template <class At>
Board two_net_board(const std::string& name, int pads, At at) {
    Board b;
    b.name = name;
    fixture::Module m = module("C0C0C0C0", "CROWD", {{"U1", 60, 50, 0}});
    for (int p = 0; p < pads; ++p) {
        const auto [x, y] = at(p);
        m.pads.push_back(pad(std::to_string(p + 1), p % 2 ? "B" : "A", 60, static_cast<std::uint8_t>(1 + p % 5)));
        m.pads.back().x = static_cast<std::int16_t>(x);
        m.pads.back().y = static_cast<std::int16_t>(y);
    }
    b.modules = {m};
    return b;
}

// Small boards whose copper is piled, crossing or crowded: cells of the
// check's grid holding more items than it compares pair by pair, which it
// merges as copies, sweeps along X or Y, walks in a shuffled order, or
// whose loose ends it finds by rows and columns. A few hundred items each,
// so that the fuzzer meets these ways often.
std::vector<Board> crowded_boards() {
    std::vector<Board> v;
    const auto apart = [](int p) { return std::pair(p * 1000, 0); };
    // Runs lying over the same two pads, their NetIds in turn.
    Board piled = two_net_board("PILED", 2, apart);
    for (int r = 0; r < 80; ++r) add_run(piled, 0, 0, 1000, 0, id_of(piled, r), 1, 12);
    v.push_back(piled);
    // Runs along one line, each over some forty others.
    Board line = two_net_board("LINE", 2, apart);
    for (int r = 0; r < 150; ++r) add_run(line, r * 10, 0, r * 10 + 400, 0, id_of(line, r), 1, 12);
    v.push_back(line);
    // Runs side by side, none touching the next: swept, their ends loose.
    Board side = two_net_board("SIDE", 2, [](int p) { return std::pair(-100, p * 3000); });
    for (int r = 0; r < 150; ++r) add_run(side, 0, r * 20, 2000, r * 20, id_of(side, r), 1, 8);
    v.push_back(side);
    // A grid of crossings, on one layer and with the runs up the board on
    // the second (they cross nothing there).
    for (int layers = 1; layers <= 2; ++layers) {
        Board grid = two_net_board(layers == 1 ? "CROSS1" : "CROSS2", 2, [](int p) { return std::pair(-50, p * 2000); });
        for (int r = 0; r < 60; ++r) {
            add_run(grid, 0, r * 33, 2000, r * 33, id_of(grid, r), 1, 2);
            add_run(grid, r * 33, 0, r * 33, 2000, id_of(grid, r), layers, 2);
        }
        v.push_back(grid);
    }
    // Every pad on one spot, and dots on it on both layers.
    Board spot = two_net_board("SPOT", 60, [](int) { return std::pair(0, 0); });
    for (int d = 0; d < 60; ++d)
        spot.tracks.push_back({static_cast<std::uint8_t>((d % 2) << 4), 30, 0, 0, id_of(spot, d)});
    v.push_back(spot);
    // Pads and short runs on a few places of a small square.
    std::mt19937 rng(11);
    const auto place = [&rng] {
        const int p = std::uniform_int_distribution<int>(0, 24)(rng);
        return std::pair(p % 5 * 300, p / 5 * 300);
    };
    Board crowded = two_net_board("CROWDED", 40, [&](int) { return place(); });
    for (int r = 0; r < 120; ++r) {
        const auto [x0, y0] = place();
        const auto [x1, y1] = place();
        add_run(crowded, x0, y0, x1, y1, id_of(crowded, r), 1 + r % 2, 12);
    }
    v.push_back(crowded);
    return v;
}

// Variants of a good board that lie about themselves.
std::vector<Bytes> lying(const Bytes& good, unsigned seed) {
    using boardkit::BoardHeader;
    using boardkit::ModuleHeader;
    std::vector<Bytes> v;
    // The first module starts at offset 48, hence a cut there and one byte to each side. For a
    // board under nine bytes, size() - 9 wraps to a huge number, and the comparison in the loop
    // drops it along with every other cut that would not shorten the board.
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{47}, std::size_t{48}, std::size_t{49},
                            std::size_t{60}, std::size_t{96}, std::size_t{97}, good.size() / 2, good.size() - 9,
                            good.size() - 1}) {
        if (cut < good.size()) v.emplace_back(good.begin(), good.begin() + static_cast<long>(cut));
    }
    Bytes padded = good;
    padded.insert(padded.end(), 16, 0x1A);
    v.push_back(padded);
    for (std::size_t field : {BoardHeader::kModuleWords, BoardHeader::kTextBytes, BoardHeader::kEdgeCount,
                              BoardHeader::kTrackCount}) {
        // Each field is wrong by one in both directions, then zero, the largest word, and 0x8000,
        // the first value that turns negative when read as signed. A count of 0 less one wraps to
        // 0xFFFF. Every lie gets a fresh copy, so a variant has one wrong field: 4 fields times 5
        // values give 20 boards.
        const std::uint16_t now = fixture::word(good, field);
        for (std::uint16_t lie : {static_cast<std::uint16_t>(now + 1), static_cast<std::uint16_t>(now - 1),
                                  std::uint16_t{0}, std::uint16_t{0xFFFF}, std::uint16_t{0x8000}}) {
            Bytes b = good;
            fixture::set_word(b, field, lie);
            v.push_back(b);
        }
    }
    Bytes no_mark = good;
    // The index is not checked, so `good` has to hold at least a full board header.
    no_mark[BoardHeader::kVersionMark] = 0xAC;
    v.push_back(no_mark);
    // Without module words there is no module at offset 48, and these writes would land in other
    // records or past the end.
    if (fixture::word(good, BoardHeader::kModuleWords) != 0) {
        Bytes no_module = good;
        no_module[48 + ModuleHeader::kModuleMark] = 0x00;
        v.push_back(no_module);
        // Only the first module's offsets are changed, again one per copy. 0x7FFF is the largest
        // value that stays positive as a signed word.
        for (std::size_t field : {ModuleHeader::kOutlineStart, ModuleHeader::kNameStart, ModuleHeader::kPadStart,
                                  ModuleHeader::kModuleEnd}) {
            for (std::uint16_t lie : {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{47}, std::uint16_t{0xFFFF},
                                      std::uint16_t{0x7FFF}}) {
                Bytes b = good;
                fixture::set_word(b, 48 + field, lie);
                v.push_back(b);
            }
        }
    }
    // A fixed seed gives the same flips on every run with the same standard library. The twelve
    // copies take one to four flips in turn, each a single bit turned by XOR; the same bit drawn
    // twice in one copy turns back.
    std::mt19937 rng(seed);
    for (int i = 0; i < 12; ++i) {
        Bytes b = good;
        const int flips = 1 + i % 4;
        for (int k = 0; k < flips; ++k) {
            const std::size_t at = std::uniform_int_distribution<std::size_t>(0, b.size() - 1)(rng);
            b[at] = static_cast<std::uint8_t>(b[at] ^ (1u << std::uniform_int_distribution<int>(0, 7)(rng)));
        }
        v.push_back(b);
    }
    return v;
}

// A board with, where they are known, the records it was encoded from. has_board is also false for
// the two example boards: they come from files as bytes, so `board` stays empty for them and must
// not be used to make a netlist.
struct BoardSeed {
    Board board;     // the records, for netlists and route files made to match
    bool has_board;  // false: `bytes` is a board that lies
    std::string bytes;
};

// The boards of a net of pads and of many track points are of thousands
// when `thousands`, else of hundreds: a target that takes each board
// through the check runs its inputs fast on hundreds, and grows its corpus
// mostly of boards near the seeds' sizes.
std::vector<BoardSeed> board_seeds(const std::string& demo, const std::string& second, bool thousands) {
    std::vector<BoardSeed> seeds;
    seeds.push_back({Board{}, false, demo});
    seeds.push_back({Board{}, false, second});
    for (Board b : {layers_board(), names_board(), big_net_board(thousands ? 21 : 3),
                    many_tracks_board(thousands ? 4000 : 400), zone_board(), empty_board()})
        seeds.push_back({b, true, text_of(b.bytes())});
    for (unsigned s = 1; s <= 160; ++s) {
        Board b = fixture::random_board(s);
        seeds.push_back({b, true, text_of(b.bytes())});
    }
    const Bytes demo_bytes(demo.begin(), demo.end());
    for (const Bytes& b : lying(demo_bytes, 1)) seeds.push_back({Board{}, false, text_of(b)});
    const Bytes random_bytes = fixture::random_board(3).bytes();
    for (const Bytes& b : lying(random_bytes, 2)) seeds.push_back({Board{}, false, text_of(b)});
    return seeds;
}

// ---- Netlists -----------------------------------------------------------

// The netlist OrCAD/PCB would have made the board from; `twist` changes the
// references, values or timestamps of some components, so that a repair has
// something to do.
std::string netlist_of(const Board& b, unsigned twist) {
    std::string s = "( { OrCAD/SDT PCB netlist of " + b.name + ".SCH }\r\n";
    int n = 0;
    for (const fixture::Module& m : b.modules) {
        // Counts components from 1, so the names and numbers made from it differ within a netlist.
        ++n;
        std::string stamp = m.timestamp, ref = m.names.empty() ? "" : m.names[0].text;
        std::string value = m.names.size() < 2 ? "" : m.names[1].text;
        // Twist 13 shows two changes at once: 13 % 3 = 1 renames components 2, 4 and so on to X2,
        // X4, and 13 % 5 = 3 sets all values to VAL111, VAL222 and onwards. Twist 5 gives
        // components 1 and 3 the timestamps 30000001 and 30000003 and leaves the rest alone. Twist
        // 0 changes nothing.
        if (twist % 3 == 1 && n % 2 == 0) ref = "X" + std::to_string(n);
        if (twist % 3 == 2 && n % 2 == 1) stamp = std::to_string(30000000 + n);
        if (twist % 5 == 3) value = "VAL" + std::to_string(n * 111);
        // Fields are told apart by the blanks between them, so an empty reference would let the
        // value slide into its place. The question mark keeps four fields on the line.
        if (value.empty()) value = "?";
        if (ref.empty()) ref = "?";
        s += " ( " + stamp + " " + m.filename + " " + ref + " " + value + "\r\n";
        // At most four pads of a module are listed, which keeps the netlist of the 2100-pad board
        // at 84 pin lines. A pad without a net is written with N0001, so its pin still has two
        // words.
        for (std::size_t k = 0; k < m.pads.size() && k < 4; ++k)
            s += "  ( " + m.pads[k].name + " " + (m.pads[k].net.empty() ? "N0001" : m.pads[k].net) + " )\r\n";
        s += " )\r\n";
    }
    s += ")\r\n";
    return s;
}

// Unbalanced and very deep brackets, overlong words, control and high bytes, and repeated
// timestamps. The entry with a zero byte passes its length, sizeof less the closing zero, because
// a string made from the bare literal would stop at that byte. Its literal is split after \0, as
// the escape would otherwise take the digits that follow as part of itself.
std::vector<std::string> odd_netlists() {
    return {
        "",
        "(",
        "()",
        ")",
        "( ( )",
        "( ( 1 2 3 4 5 6 7 8 9 ) )\r\n",
        "( ( TOOLONGTIMESTAMP0 TOOLONGMODULE1 TOOLONGREF2 TOOLONGVALUE3\r\n ) )",
        "(\r\n ( 00000001 DIP14 U1 7400\r\n  ( 1 A ( 2 B ) )\r\n ) ) ( 00000002 DIP14 U2 7402\r\n)\r\n",
        "( ( 00000001 DIP14 U1 7400 ( 00000002 DIP14 U2 7402\r\n ) )\r\n ( 00000003 SO8 U3 X )\r\n",
        "( ( A\tB\vC\fD\r\n ( ( ( ( deep ) ) ) )\r\n",
        "( ( 00000001 DIP14 U1 7400\x1A ( 00000002 DIP14 U2 7402 ) )",
        "( ( \xFF\xFE\x80 \xE9t\xE9 U1 7400 ) )\n",
        std::string("( ( 0000\0" "0001 DIP14 U1 7400 ) )", sizeof "( ( 0000\0" "0001 DIP14 U1 7400 ) )" - 1),
        "( ( 2F3A1B00 DIP14 U1 74HC14 ) ( 2F3A1B00 DIP14 U1 74HC14 ) ( 2F3A1B00 DIP14 U2 74HC14 ) )",
        "))))((((( ( ( 1 2 3 4 )",
        std::string(2000, '(') + std::string(2000, ')'),
    };
}

std::vector<std::string> netlists(const std::string& demo, const std::vector<BoardSeed>& boards) {
    std::vector<std::string> v = {demo};
    for (const std::string& s : odd_netlists()) v.push_back(s);
    // The index over all boards, not a count of the netlists made, is the twist, so main gets the
    // same text for the same board.
    for (std::size_t i = 0; i < boards.size(); ++i)
        if (boards[i].has_board) v.push_back(netlist_of(boards[i].board, static_cast<unsigned>(i)));
    return v;
}

// ---- Photoplot files ----------------------------------------------------

std::string dos(const std::vector<std::string>& lines) {
    // Every line gets its CR LF, the last one too; a text that must end without a break has its
    // tail added after this call.
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}

std::vector<std::string> aperture_lists(const std::string& demo) {
    const std::vector<std::string> header = {"Aperture list", "Sizes in inches", "Size 1, Size 2, Shape, D-code",
                                             "C round, R rectangular, O oblong, L line", "--------"};
    // Besides the example: nothing at all, a list shorter than the five header lines, and a header
    // with no apertures after it.
    std::vector<std::string> v = {demo, "", dos({"a", "b", "c"}), dos(header)};
    std::mt19937 rng(11);
    // Four letters the header names, then four characters it does not: E, x, a small c and a
    // blank. The index is taken modulo 8 so that it never reaches the closing zero.
    const char shapes[] = "CROLExc ";
    for (int k = 0; k < 40; ++k) {
        std::vector<std::string> lines = header;
        const int n = 1 + k % 12;
        for (int i = 0; i < n; ++i) {
            char line[96];
            const int a = std::uniform_int_distribution<int>(1, 250)(rng);
            // Sizes are drawn in thousandths, so 60 prints as 0.060. Every third line has two
            // equal sizes, the first among them.
            const int b = i % 3 == 0 ? a : std::uniform_int_distribution<int>(1, 250)(rng);
            // D-codes stay between 10 and 99 and do not repeat within a list, since i stays below
            // 12. For k = 3, i = 2 the code is 10 + 23 = 33 and the shape is entry 5, x.
            std::snprintf(line, sizeof line, "%d.%03d, %d.%03d, %c, D%d", a / 1000, a % 1000, b / 1000, b % 1000,
                          shapes[(k + i) % 8], 10 + (k * 7 + i) % 90);
            lines.push_back(line);
        }
        v.push_back(dos(lines));
    }
    // The odd lines follow a proper header, so they stand where apertures are expected. The first
    // two both claim D10.
    std::vector<std::string> odd = header;
    for (const char* l : {"0.060, 0.060, C, D10", "0.010, 0.010, L, D10", "", "   ", "0.060,0.060,R,D11",
                          "  .5e-1 ,  5E-2 ,  O ,  D12  trailing words", "1e38, 1e38, C, D13", "-0.020, +0.030, R, D14",
                          "0.060, 0.060, C", "0.060, 0.060,", "0.060", "x, y, C, D15", "0.060, 0.060, C, D99999",
                          "0.060, 0.060, CC, D16", "0.060 0.060 C D17", "9999999999, 9999999999, C, D18"})
        odd.push_back(l);
    odd.push_back(std::string(200, '9') + ", 0.060, C, D19");
    odd.push_back("0.060, 0.060, R, " + std::string(120, 'D'));
    v.push_back(dos(odd));
    v.push_back(dos(odd) + "0.070, 0.070, C, D20");  // a last line without its break
    // The literal is split after \x1A because a hex escape takes every hex digit that follows and
    // would swallow the 0 of 0.070.
    v.push_back(dos(header) + "0.060, 0.060, C, D10\x1A" "0.070, 0.070, C, D11\r\n");
    return v;
}

// The fixed plots vary the form: commands without line breaks, one command spread over several
// lines, a missing or doubled star, small letters, numbers out of range and text after the end
// command.
std::vector<std::string> mask_plots(const std::string& demo) {
    std::vector<std::string> v = {
        demo,
        "",
        "*",
        "G54D10*\r\nX1200Y3400D03*\r\nD02*\r\nM02*\r\n",
        "G54*D12*X1200\r\nY3400D03**D01*M30*X1Y1D03*\r\n",
        "G04 comment with D10 and X99*G90*%FSLAX23Y23*%%ADD10C,0.060*%G54D10*X-100Y+200D03*M02*",
        "X99999Y99999D99999*G99999*M99999*D9*D10*D100*D32767*D32768*X*Y*D*G*M*",
        "G54D10X1Y2D03M30G54D11*X3Y4D03*",
        "M02*G54D13*X0Y0D03*",
        "G54\r\nD\r\n1\r\n0\r\n*",
        std::string(300, 'X') + "*" + std::string(200, '9') + "*",
        "g54d10*x1y2d03*m02*",
        "G54D10*\x1AX1Y2D03*",
        "D10*D11*D12*D13*D14*D15*D16*D17*D18*D19*D20*D50*D99*",
    };
    std::mt19937 rng(13);
    for (int k = 0; k < 30; ++k) {
        std::string s = "G04 plot " + std::to_string(k) + "*\r\nG90*\r\n";
        for (int a = 0; a < 1 + k % 6; ++a) {
            // Up to six apertures a plot, 13 codes apart and wrapped into 10 to 99: k = 8, a = 1
            // gives 10 + 21 = D31. Below, the last digit of each coordinate command rotates
            // through D01, D02 and D03.
            s += "G54D" + std::to_string(10 + (k + a * 13) % 90) + "*\r\n";
            for (int i = 0; i < 1 + (k * 3 + a) % 9; ++i)
                s += "X" + std::to_string(std::uniform_int_distribution<int>(0, 30000)(rng)) + "Y" +
                     std::to_string(std::uniform_int_distribution<int>(0, 30000)(rng)) + "D0" +
                     std::to_string(1 + (i + a) % 3) + "*\r\n";
        }
        // Every fourth plot ends with M30, the others with D02 and M02, so both endings are
        // covered.
        s += k % 4 == 0 ? "M30*\r\n" : "D02*\r\nM02*\r\n";
        v.push_back(s);
    }
    return v;
}

std::vector<std::string> drill_files(const std::string& demo) {
    std::vector<std::string> v = {
        demo,
        "",
        dos({"M72", "T1", "X1Y1", "M30"}),
        dos({"T1", "X0125Y0135", "M72", "T2", "X0125", "Y0135", "M30", "T3", "X1Y1"}),
        dos({"M72", "T0", "X", "Y", "T", "M", "X123456Y1234567", "X99999Y99999", "T99999", "M30"}),
        dos({"%", "M48", "M72", "T1C0.035", "T01", "X-0125Y+0135", "x0125y0135", "N10X1Y1", "X1 Y1", "G05", "M30"}),
        dos({"M72", "T1", std::string(200, 'X'), std::string(100, '1'), "X" + std::string(150, '9'), "M30"}),
        dos({"M72", "T1", "X1Y1M30X2Y2", "X3Y3"}),
        "M72\nT1\nX1\rY1\nM30",
        "M72\r\nT1\r\nX1Y1\x1AX2Y2\r\nM30\r\n",
        dos({"M72", "M72", "T1", "T2", "T3", "M71", "X1Y1", "M30", "M30"}),
    };
    std::mt19937 rng(17);
    for (int k = 0; k < 30; ++k) {
        std::vector<std::string> lines = {"M72"};
        // One to nine tools, each with one to seven holes.
        for (int t = 1; t <= 1 + k % 9; ++t) {
            lines.push_back("T" + std::to_string(t));
            for (int i = 0; i < 1 + (k + t) % 7; ++i) {
                char line[32];
                std::snprintf(line, sizeof line, "X%05dY%05d", std::uniform_int_distribution<int>(0, 99999)(rng),
                              std::uniform_int_distribution<int>(0, 99999)(rng));
                // Files of even k lose the zeros at the end of the line, which are those of Y:
                // X01200Y03400 becomes X01200Y034. A Y of 00000 shrinks to the bare letter, where
                // the loop stops.
                std::string l = line;
                while (k % 2 == 0 && l.size() > 1 && l.back() == '0') l.pop_back();
                lines.push_back(l);
            }
        }
        lines.push_back("M30");
        v.push_back(dos(lines));
    }
    return v;
}

// ---- Pick bytes ---------------------------------------------------------

// For seed k: realistic values, or any value of each table.
std::vector<std::uint8_t> picks_for(const fuzzing::Program& p, std::size_t k, bool realistic) {
    std::vector<std::uint8_t> picks;
    std::size_t j = 0;
    for (const fuzzing::Word& w : p.words) {
        if (!w.choice) continue;
        // The pick is kept below the count of realistic values or the size of the whole table, so
        // neither may be zero, and the realistic values have to lead the table.
        const std::size_t range = realistic ? w.choice->realistic : w.choice->values.size();
        // Each position steps through its table at its own pace, so the picks do not move together
        // from seed to seed. With k = 10, j = 1 and a range of 4: (20 + 5 + 1) % 4 = 2.
        picks.push_back(static_cast<std::uint8_t>((k * (j + 1) + j * 5 + k / 7) % range));
        // Advances only for words with a choice, so it is the pick's position and not the word's.
        ++j;
    }
    return picks;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::printf("Usage: make_seeds <ExamplesFolder> <SeedsFolder>\n");
        return 1;
    }
    const std::string examples = argv[1], seeds = argv[2];
    std::string demo, second, demo_routes, demo_net, demo_apr, demo_mask, demo_drill;
    if (!read_file(examples + "/demo.brd", demo) || !read_file(examples + "/second.brd", second) ||
        !read_file(examples + "/demo.rte", demo_routes) || !read_file(examples + "/demo.net", demo_net) ||
        !read_file(examples + "/demo.apr", demo_apr) || !read_file(examples + "/demo_mask.gbr", demo_mask) ||
        !read_file(examples + "/demo.drl", demo_drill)) {
        std::printf("Cannot read the example files of %s\n", examples.c_str());
        return 1;
    }
    if (!make_folder(seeds)) {
        std::printf("Cannot make %s\n", seeds.c_str());
        return 1;
    }

    const std::vector<BoardSeed> boards = board_seeds(demo, second, true);
    const std::vector<std::string> nets = netlists(demo_net, boards);
    bool ok = true;
    for (const fuzzing::Program& p : fuzzing::programs()) {
        SeedFolder folder(seeds + "/fuzz_" + p.name);
        const std::string name = p.name;
        auto add = [&](std::size_t k, const std::vector<std::string>& files) {
            folder.add(fuzzing::encode(p, picks_for(p, k, true), files));
            if (p.picks() != 0 && k % 4 == 0) folder.add(fuzzing::encode(p, picks_for(p, k, false), files));
        };
        if (name == "toluv") {
            const std::vector<std::string> lists = aperture_lists(demo_apr);
            for (std::size_t k = 0; k < lists.size(); ++k) add(k, {lists[k]});
        } else if (name == "yundra") {
            const std::vector<std::string> plots = mask_plots(demo_mask);
            for (std::size_t k = 0; k < plots.size(); ++k) add(k, {plots[k]});
        } else if (name == "belotim") {
            const std::vector<std::string> drills = drill_files(demo_drill);
            for (std::size_t k = 0; k < drills.size(); ++k) add(k, {drills[k]});
        } else if (name == "ulmas") {
            add(0, {demo, demo_routes});
            add(1, {second, demo_routes});
            add(2, {demo, demo_routes.substr(0, demo_routes.size() - 3)});
            add(3, {demo, ""});
            for (std::size_t k = 0; k < boards.size(); ++k) {
                const Board other = fixture::random_board(static_cast<unsigned>(1000 + k));
                add(k + 4, {boards[k].bytes, text_of(fixture::track_bytes(other.tracks))});
            }
        } else if (name == "kalidoth") {
            add(0, {demo, second});
            add(1, {second, demo});
            add(2, {demo, demo});
            for (std::size_t k = 0; k + 1 < boards.size(); ++k) add(k + 3, {boards[k].bytes, boards[k + 1].bytes});
        } else if (name == "sovik" || name == "torvel") {
            add(0, {demo, demo_net});
            std::size_t k = 1;
            for (const std::string& n : odd_netlists()) add(k++, {demo, n});
            for (std::size_t i = 0; i < boards.size(); ++i) {
                const std::string n = boards[i].has_board ? netlist_of(boards[i].board, static_cast<unsigned>(i))
                                                          : demo_net;
                add(k++, {boards[i].bytes, n});
            }
        } else {
            for (std::size_t k = 0; k < boards.size(); ++k) add(k, {boards[k].bytes});
        }
        ok = ok && folder.ok();
    }
    SeedFolder reader(seeds + "/fuzz_netlist_reader");
    for (const std::string& n : nets) reader.add(n);
    ok = ok && reader.ok();
    // The board model's target takes the boards of hundreds, the outputs'
    // those of thousands; both take the crowded boards.
    const auto add_boards = [&](const char* target, const std::vector<BoardSeed>& set) {
        SeedFolder folder(seeds + target);
        for (const BoardSeed& b : set) folder.add(b.bytes);
        for (const Board& b : crowded_boards()) folder.add(text_of(b.bytes()));
        ok = ok && folder.ok();
    };
    add_boards("/fuzz_board_model", board_seeds(demo, second, false));
    add_boards("/fuzz_board_outputs", boards);
    // The photoplot readers' target: a byte that picks the reader (0 the
    // aperture list, 1 the plot's lines, 2 the drill file, 3 the plot
    // folded into RS-274-X), then the file.
    SeedFolder photoplot(seeds + "/fuzz_photoplot_readers");
    for (const std::string& l : aperture_lists(demo_apr)) photoplot.add('\0' + l);
    for (const std::string& p : mask_plots(demo_mask)) photoplot.add('\1' + p);
    for (const std::string& d : drill_files(demo_drill)) photoplot.add('\2' + d);
    for (const std::string& p : mask_plots(demo_mask)) photoplot.add('\3' + p);
    ok = ok && photoplot.ok();
    if (!ok) std::printf("Cannot write the seeds into %s\n", seeds.c_str());
    return ok ? 0 : 1;
}
