#include "tools/boardkit/batch.h"

#include <CLI/CLI.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <set>
#include <vector>

#include "boardkit/format/screen_text.h"
#include "tools/boardkit/cli.h"

namespace cli {

namespace {

constexpr auto kQuietTime = std::chrono::seconds(1);  // a batch shorter than this shows no progress
constexpr char kFolderPerBoard[] = "/";

bool g_progress_shown = false;

struct Batch {
    const CLI::App* cmd = nullptr;
    std::vector<std::string> boards;
    std::string output;
    bool force = false;
    BoardCommand command;
};

bool is_folder(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder of several boards' outputs, made when it is missing.
void make_folder(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && is_folder(path))) return;
    fail("cannot make the folder " + path + (errno == EEXIST ? ": it is a file" : ""));
}

std::string in_folder(const std::string& folder, const std::string& name) {
    return folder.back() == '/' ? folder + name : folder + "/" + name;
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

std::string list(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
    return s;
}

int run_batch(const Batch& b) {
    const BoardCommand& c = b.command;
    read_once(b.boards);
    const bool writes = !c.extension.empty();
    const bool several = b.boards.size() > 1;
    const bool folder_given = writes && c.extension != kFolderPerBoard && is_folder(b.output);
    if (!several && !folder_given) {  // one board: its output is -o itself, its failure the run's
        return c.one({b.boards.front(), b.output, false, b.force});
    }
    for (const std::string& option : c.one_board_options)
        if (several && b.cmd->get_option(option)->count() > 0)
            throw CLI::ValidationError(option + " belongs to one board: give one board with it");
    if (writes && several && (b.output.empty() || b.output == "-"))
        throw CLI::ValidationError(std::to_string(b.boards.size()) + " boards write " +
                                   std::to_string(b.boards.size()) +
                                   " outputs: name the folder for them with -o DIR");
    if (writes) make_folder(b.output);

    const std::string extension = c.extension == kFolderPerBoard ? "" : c.extension;
    Progress progress;
    std::set<std::string> taken;  // two boards of one name would write one output
    std::vector<std::string> failed;
    int worst = kSucceeded;
    for (std::size_t i = 0; i < b.boards.size(); ++i) {
        const std::string& board = b.boards[i];
        progress.show(i, b.boards.size(), board);
        const std::string output = writes ? in_folder(b.output, board_name(board) + extension) : "";
        int status = kFailed;
        try {
            if (writes && !taken.insert(output).second)
                fail(board + ": its output " + output + " is another board's of this run");
            status = c.one({board, output, several, b.force});
        } catch (const Failure& e) {
            error(e.what());
            failed.push_back(board);
        } catch (const std::bad_alloc&) {
            error(board + ": not enough memory");
            failed.push_back(board);
        }
        worst = std::max(worst, status);
    }
    clear_progress();
    if (c.totals) c.totals({b.boards.size(), failed.size()});
    if (!failed.empty())
        error(std::to_string(failed.size()) + " of " + std::to_string(b.boards.size()) + " boards failed: " + list(failed));
    return worst;
}

}  // namespace

std::function<int()> add_boards(CLI::App& cmd, BoardCommand command) {
    auto batch = std::make_shared<Batch>();
    batch->cmd = &cmd;
    cmd.add_option("BOARD", batch->boards, "OrCAD/PCB v2.0x board files, one or several")->required();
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

std::string board_name(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot != 0) name.erase(dot);
    return name.empty() ? "board" : name;
}

void clear_progress() {
    if (!g_progress_shown) return;
    std::fputs("\r\033[K", stderr);
    g_progress_shown = false;
}

}  // namespace cli
