// libFuzzer target for the readers of the photoplot text files: the first
// byte of the fuzz data picks the reader, the rest is its file.
//   0  an aperture list: its apertures, or a fault at a line of the file;
//   1  a plot's lines: exactly the lines of the file, CRs dropped, ended at
//      its first Ctrl-Z, however the reader's chunks cut them;
//   2  a drill file: its holes, of tools T1 to T99 at five-digit positions
//      on lines in file order, then the end or a fault at a line;
//   3  a plot folded into RS-274-X: the apertures it selects, each in D10
//      to D9999 at a line of the file, or a failure with its message.
// Besides the sanitizers' checks, every reader ends, with one line of the
// file in memory at most.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "boardkit/photoplot/aperture_list.h"
#include "boardkit/format/dos_text.h"
#include "boardkit/photoplot/drill_file.h"
#include "boardkit/photoplot/plot_text.h"
#include "boardkit/photoplot/rs274x.h"
#include "fuzz/memory_file.h"

using namespace boardkit;

namespace {

enum Reader : std::uint8_t { kApertureList, kPlotLines, kDrillFile, kPlotFold, kReaders };
constexpr double kLargestApertureInches = 100;
constexpr int kLargestCoordinate = 99999;  // five digits of mils

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "photoplot readers: %s\n", what);
    __builtin_trap();
}

void read_apertures(int fd, long lines) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const Expected<ApertureList> read = read_aperture_list(path.c_str(), [&](const Diagnostic& d) {
        check(d.line >= 1 && d.line <= lines, "an aperture list's warning outside its lines");
    });
    ::close(fd);
    if (!read) {
        check(!read.error().text.empty(), "an aperture list refused without a message");
        check(read.error().line >= 1 && read.error().line <= lines, "an aperture list's fault outside its lines");
        return;
    }
    for (const auto& [code, a] : *read) {
        check(code >= kFirstApertureCode && code <= kLastApertureCode, "an aperture code outside D10 to D9999");
        check(a.x >= 0 && a.x <= kLargestApertureInches && a.y >= 0 && a.y <= kLargestApertureInches,
              "an aperture size outside 0 to 100 inches");
        check(a.shape == ApertureShape::round || (a.x > 0 && a.y > 0), "a rectangle or obround of size zero");
        check(a.line >= 1 && a.line <= lines, "an aperture defined outside the file's lines");
        check(a.definitions >= 1, "an aperture of no definition");
    }
}

// The lines of the file as its rules make them, all at once.
std::vector<std::string> expected_lines(std::string_view file) {
    file = file.substr(0, file.find(static_cast<char>(kCtrlZ)));
    std::vector<std::string> lines(1);
    for (char c : file) {
        if (c == '\n')
            lines.emplace_back();
        else if (c != '\r')
            lines.back().push_back(c);
    }
    if (lines.back().empty()) lines.pop_back();
    return lines;
}

void read_plot_lines(int fd, std::string_view file) {
    const std::vector<std::string> expected = expected_lines(file);
    PlotLineReader in(fd);  // closes the descriptor
    std::string_view line;
    std::size_t count = 0;
    for (LineRead got; (got = in.next(line)) != LineRead::end;) {
        check(got == LineRead::line, "a line of the plot counted too long");
        check(count < expected.size(), "more lines than the plot holds");
        check(line == expected[count], "a line of the plot read otherwise than it stands");
        ++count;
    }
    check(count == expected.size(), "fewer lines than the plot holds");
    check(in.next(line) == LineRead::end, "a line after the end of the plot");
}

void read_drill(int fd, long lines) {
    PlotLineReader in(fd);  // closes the descriptor
    DrillFileReader reader(in, "drill");
    DrillHole hole;
    long last_line = 0, holes = 0;
    while (reader.next(hole)) {
        check(++holes <= lines, "more holes than lines");
        check(hole.tool >= kFirstTool && hole.tool <= kLastTool, "a hole of a tool outside T1 to T99");
        check(hole.x >= -kLargestCoordinate && hole.x <= kLargestCoordinate && hole.y >= -kLargestCoordinate &&
                      hole.y <= kLargestCoordinate,
              "a hole beyond five digits of mils");
        check(hole.line >= 1 && hole.line <= lines && hole.line > last_line, "a hole out of the file's line order");
        check(reader.holes_on(), "a hole before M72");
        last_line = hole.line;
    }
    if (const Diagnostic* fault = reader.fault()) {
        check(!fault->text.empty(), "a drill fault without a message");
        check(fault->line >= 1 && fault->line <= lines && fault->line >= last_line,
              "a drill fault outside the file's lines");
    }
    check(!reader.next(hole), "a hole after the end of the drill file");
}

void fold_plot(int fd, long lines) {
    struct Closed {
        int fd;
        ~Closed() { ::close(fd); }
    } closed{fd};  // on every way out, a refused plot's too
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const ApertureList list;  // every selection a drill tool's or undefined
    ToolSizes tools;
    ParkedBody body("", path);  // a scratch file in the temporary folder
    try {
        const Expected<ApertureSelections> selected = fold_plot_body(path, list, &tools, body);
        if (!selected) {
            check(!selected.error().text.empty(), "a plot refused without a message");
            return;
        }
        for (const auto& [code, line] : *selected) {
            check(code >= kFirstApertureCode && code <= kLastApertureCode, "a selection outside D10 to D9999");
            check(line >= 1 && line <= lines, "a selection outside the plot's lines");
        }
        ByteWriter sink(-1);
        body.copy_to(sink);
    } catch (const Failure& e) {
        check(e.what()[0] != '\0', "a plot refused without a message");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t reader = data[0] % kReaders;
    const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
    // A line of the file ends at each LF; the last one may end without.
    const long lines = 1 + static_cast<long>(std::count(file.begin(), file.end(), '\n'));
    const int fd = memory_file("plot", data + 1, size - 1);
    if (fd < 0) return 0;
    switch (reader) {
        case kApertureList: read_apertures(fd, lines); break;
        case kPlotLines: read_plot_lines(fd, file); break;
        case kPlotFold: fold_plot(fd, lines); break;
        default: read_drill(fd, lines); break;
    }
    return 0;
}
