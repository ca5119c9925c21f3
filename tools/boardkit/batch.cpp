#include "tools/boardkit/batch.h"

#include <CLI/CLI.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <memory>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "boardkit/format/board_format.h"
#include "boardkit/format/screen_text.h"
#include "boardkit/format/staged_folder.h"
#include "tools/boardkit/cli.h"

namespace cli {

namespace {

constexpr auto kQuietTime = std::chrono::seconds(1);  // a batch shorter than this shows no progress
constexpr char kFolderPerBoard[] = "/";
constexpr char kStandardInputName[] = "board";  // the outputs' name of a board read from standard input

bool g_progress_shown = false;

struct Batch {
    const CLI::App* cmd = nullptr;
    std::vector<std::string> boards;
    std::string output;
    bool force = false, recursive = false;
    BoardCommand command;
};

bool is_folder(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string in_folder(const std::string& folder, const std::string& name) {
    // back() needs a folder that is not empty; run_batch() has refused an empty -o before it gets
    // here.
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string list(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
    return s;
}

// A board file by its content: the format mark in its header.
bool is_board_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    unsigned char head[boardkit::BoardHeader::kVersionMark + 1];
    const bool board = ::read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head) &&
                       head[boardkit::BoardHeader::kVersionMark] == boardkit::kBoardMark;
    ::close(fd);
    return board;
}

// What a folder given as a board stands for.
struct FolderBoards {
    std::vector<std::string> boards;  // in name order, a subfolder's where its name comes
    std::size_t others = 0, subfolders = 0;  // files that are no boards, subfolders left (without -r)
    std::set<std::pair<dev_t, ino_t>> seen;  // folders taken: a link back to one is not taken again
};

void add_folder(const std::string& folder, bool recursive, FolderBoards& found) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0 && !found.seen.insert({st.st_dev, st.st_ino}).second) return;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) fail("cannot read the folder " + folder + ": " + std::strerror(errno));
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = in_folder(folder, name);
        if (is_folder(path)) {
            if (recursive) add_folder(path, recursive, found);
            else ++found.subfolders;
        } else if (is_board_file(path)) {
            found.boards.push_back(path);
        } else {
            ++found.others;
        }
    }
}

// The boards of the command line, each folder among them replaced by the
// boards in it; the files skipped are counted in one note.
std::vector<std::string> boards_of(const std::vector<std::string>& inputs, bool recursive) {
    FolderBoards found;
    for (const std::string& in : inputs) {
        if (in != "-" && is_folder(in)) add_folder(in, recursive, found);
        else found.boards.push_back(in);
    }
    std::string skipped;
    if (found.others > 0)
        skipped = std::to_string(found.others) +
                  (found.others == 1 ? " file that is not a board" : " files that are not boards");
    if (found.subfolders > 0)
        skipped += (skipped.empty() ? "" : " and ") + std::to_string(found.subfolders) +
                   (found.subfolders == 1 ? " subfolder" : " subfolders") + " (-r takes them)";
    if (!skipped.empty()) note("skipped " + skipped);
    if (found.boards.empty()) fail("no boards in " + list(inputs));
    return found.boards;
}

// "board 3 of 40: old/DEMO.BRD" on a terminal's standard error, once the
// batch has run for a while; each line replaces the one before.
class Progress {
public:
    void show(std::size_t done, std::size_t all, const std::string& board) {
        if (!terminal_ || std::chrono::steady_clock::now() - start_ < kQuietTime) return;
        std::fprintf(stderr, "\r%sboard %zu of %zu: %s\033[K", kPrefix, done + 1, all,
                     boardkit::screen_text(board).c_str());
        std::fflush(stderr);
        g_progress_shown = true;
    }

private:
    const bool terminal_ = isatty(STDERR_FILENO) == 1;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};


// Each board of several in turn, its failure named and the next taken.
int run_each(const Batch& b, const std::vector<std::string>& boards, bool several) {
    const BoardCommand& c = b.command;
    const bool writes = !c.extension.empty();
    const std::string extension = c.extension == kFolderPerBoard ? "" : c.extension;
    Progress progress;
    std::set<std::string> taken;  // two boards of one name would write one output
    std::vector<std::string> failed;
    int worst = kSucceeded;
    for (std::size_t i = 0; i < boards.size(); ++i) {
        const std::string& board = boards[i];
        progress.show(i, boards.size(), board);
        const std::string output = writes ? in_folder(b.output, board_name(board) + extension) : "";
        int status = kFailed;
        begin_board();
        try {
            if (writes && !taken.insert(output).second)
                fail(board + ": its output " + output + " is another board's of this run");
            status = c.one({board, output, several, b.force});
            end_board(board);
        } catch (const Failure& e) {
            end_board(board);
            error(e.what());
            failed.push_back(board);
        } catch (const std::bad_alloc&) {
            end_board(board);
            error(board + ": not enough memory");
            failed.push_back(board);
        }
        worst = std::max(worst, status);
    }
    clear_progress();
    if (c.totals) c.totals({boards.size(), failed.size()});
    if (!failed.empty())
        error(std::to_string(failed.size()) + " of " + std::to_string(boards.size()) + " boards failed: " + list(failed));
    return worst;
}

int run_batch(const Batch& b) {
    const BoardCommand& c = b.command;
    const bool folder_in = std::any_of(b.boards.begin(), b.boards.end(),
                                       [](const std::string& in) { return in != "-" && is_folder(in); });
    const std::vector<std::string> boards = boards_of(b.boards, b.recursive);
    read_once(boards);
    const bool writes = !c.extension.empty();
    const bool several = boards.size() > 1 || folder_in;
    const bool folder_given = writes && c.extension != kFolderPerBoard && is_folder(b.output);
    if (!several && !folder_given) {  // one board: its output is -o itself, its failure the run's
        return c.one({boards.front(), b.output, false, b.force});
    }
    for (const std::string& option : c.one_board_options) {
        const CLI::Option* given = b.cmd->get_option(option);
        if (!several || given->count() == 0) continue;
        if (option == "--drill" && given->as<std::string>() == kDrillBeside) continue;  // each board's own
        throw CLI::ValidationError(option + " belongs to one board: give one board with it" +
                                   (option == "--drill" ? " (--drill auto takes each board's own)" : ""));
    }
    if (writes && several && (b.output.empty() || b.output == "-"))
        throw CLI::ValidationError(std::to_string(boards.size()) + " boards write " +
                                   std::to_string(boards.size()) +
                                   " outputs: name the folder for them with -o DIR");
    if (writes)  // the folder of several boards' outputs, made when it is missing
        if (const boardkit::Expected<bool> made = boardkit::make_folder(b.output); !made) fail(made.error());

    return run_each(b, boards, several);
}

}  // namespace

std::function<int()> add_boards(CLI::App& cmd, BoardCommand command) {
    auto batch = std::make_shared<Batch>();
    batch->cmd = &cmd;
    cmd.add_option("BOARD", batch->boards, "OrCAD/PCB v2.0x board files, one or several, or folders of them")
            ->required()
            ->type_name("");
    cmd.add_flag("-r,--recursive", batch->recursive, "the boards of a folder's subfolders too");
    if (!command.output_help.empty()) {
        const std::string each = command.extension == kFolderPerBoard ? "<board name>/" : "<board name>" + command.extension;
        cmd.add_option("-o,--output", batch->output,
                       command.output_help + "; with several boards, the folder for their " + each)
                ->type_name("FILE|DIR");
        add_force_flag(cmd, batch->force);
    }
    batch->command = std::move(command);
    return [batch] { return run_batch(*batch); };
}

std::string without_extension(const std::string& path) {
    const std::size_t name = path.rfind('/') + 1, dot = path.rfind('.');
    return dot != std::string::npos && dot > name ? path.substr(0, dot) : path;
}

std::string board_name(const std::string& path) {
    if (path == "-") return kStandardInputName;
    const std::string stem = without_extension(path);
    std::string name = stem.substr(stem.rfind('/') + 1);
    // The name stays one plain name in the folder: no control bytes to
    // forge lines, no leading dot (".", "..", hidden) or dash (an option).
    for (char& ch : name)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = '_';
    if (!name.empty() && (name[0] == '.' || name[0] == '-')) name[0] = '_';
    return name.empty() ? kStandardInputName : name;
}

void clear_progress() {
    if (!g_progress_shown) return;
    std::fputs("\r\033[K", stderr);
    g_progress_shown = false;
}

}  // namespace cli
