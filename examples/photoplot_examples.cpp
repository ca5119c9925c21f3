// Example files: the aperture list, the solder-mask plot and the NC drill file
// of the demo board, as OrCAD/PCB writes them while plotting and drilling.
// Coordinates are the board's mils, which the plots carry as inches with
// three decimals.
#include <cstdio>
#include <vector>

#include "examples/demo_board.h"

namespace examples {

namespace {

// A pad aperture: the pads of this shape code and size are flashed with it.
struct PadAperture {
    std::uint8_t shape;  // 1 round, 2 rectangular, 3 oblong, 4 surface pad
    std::uint16_t size;
    char letter;
    const char* code;
};

const PadAperture kPadApertures[] = {
    {1, 60, 'C', "D10"},  // U1 pins 2 to 14, C1
    {2, 60, 'R', "D11"},  // U1 pin 1
    {3, 60, 'O', "D12"},  // R1
    {2, 70, 'R', "D13"},  // J1 pin 1
    {1, 70, 'C', "D14"},  // J1 pins 2 to 4
    {4, 80, 'R', "D15"},  // TP1
};

// Draw apertures: the widths of the edge, the zone and the tracks.
struct LineAperture {
    std::uint16_t width;
    const char* code;
};

const LineAperture kLineApertures[] = {{10, "D16"}, {12, "D17"}, {25, "D18"}};

std::string dos(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}

std::string inches(std::uint16_t mils) {
    char s[16];
    std::snprintf(s, sizeof s, "%d.%03d", mils / 1000, mils % 1000);
    return s;
}

std::vector<fixture::Pad> all_pads() {
    std::vector<fixture::Pad> pads;
    for (const fixture::Module& m : demo_board().modules) pads.insert(pads.end(), m.pads.begin(), m.pads.end());
    return pads;
}

std::string aperture_list() {
    std::vector<std::string> lines = {
        "Aperture list of DEMO.PCB",
        "Sizes in inches",
        "Size 1, Size 2, Shape, D-code",
        "C round, R rectangular, O oblong, L line",
        "----------------------------------------",
    };
    for (const PadAperture& a : kPadApertures)
        lines.push_back(inches(a.size) + ", " + inches(a.size) + ", " + a.letter + ", " + a.code);
    for (const LineAperture& a : kLineApertures)
        lines.push_back(inches(a.width) + ", " + inches(a.width) + ", L, " + a.code);
    return dos(lines);
}

std::string flash(int x, int y) {
    char s[32];
    std::snprintf(s, sizeof s, "X%dY%dD03*", x, y);
    return s;
}

// Every pad flashed with its aperture, one aperture after the other.
std::string mask_plot() {
    std::vector<std::string> lines = {"G04 DEMO.PCB solder mask, top*", "G90*"};
    const std::vector<fixture::Pad> pads = all_pads();
    for (const PadAperture& a : kPadApertures) {
        lines.push_back(std::string("G54") + a.code + "*");
        for (const fixture::Pad& p : pads)
            if (p.shape == a.shape && p.size_x == a.size)
                lines.push_back(flash(p.x, p.y));
    }
    lines.push_back("D02*");
    lines.push_back("M02*");
    return dos(lines);
}

// Five digits with the trailing zeros left out: 1350 mils is "0135".
std::string drill_coordinate(int mils) {
    char s[16];
    std::snprintf(s, sizeof s, "%05d", mils);
    std::string digits = s;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return digits;
}

// One tool for the 35-mil holes; a coordinate is written when it changes.
std::string drill_file() {
    std::vector<std::string> lines = {"M72", "T1"};
    int x = -1, y = -1;
    for (const fixture::Pad& p : all_pads()) {
        std::string line;
        if (p.x != x) line.append(1, 'X').append(drill_coordinate(p.x));
        if (p.y != y) line.append(1, 'Y').append(drill_coordinate(p.y));
        x = p.x;
        y = p.y;
        if (!line.empty()) lines.push_back(line);
    }
    lines.push_back("M30");
    return dos(lines);
}

}  // namespace

bool write_photoplot_examples(const std::string& dir) {
    return write_file(dir + "/demo.apr", aperture_list()) && write_file(dir + "/demo_mask.gbr", mask_plot()) &&
           write_file(dir + "/demo.drl", drill_file());
}

}  // namespace examples
