#include "boardkit/console/console.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <exception>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "boardkit/format/exit_guard.h"

namespace boardkit {

std::optional<int> number_argument(const char* arg) {
    const char* p = arg;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p))) return std::nullopt;
    long value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) value = std::min(value * 10 + (*p - '0'), 32768L);
    if (negative) return static_cast<int>(-value);
    return static_cast<int>(std::min(value, 32767L));
}

NameField name_argument(const char* arg) {
    NameField name;
    for (std::size_t i = 0; i < kNameLength && arg[i] != '\0' && arg[i] != ' '; ++i) name.chars[i] = arg[i];
    return name;
}

namespace {

// A screen that could not be written is told on the error stream.
void tell_screen_failed() {
    if (screen().failed() && ::write(STDERR_FILENO, kScreenFailed, sizeof kScreenFailed - 1) < 0) {
        // Nowhere left to tell it; the status says it.
    }
}

// Memory ran out where nothing catches it: the outputs are not put in place
// (an unnamed one vanishes with the process, a named one is removed).
[[noreturn]] void on_terminate() {
    remove_guarded_temps();
    screen().text(kNoMemory).flush();
    tell_screen_failed();
    std::_Exit(1);
}

bool lone_argument(int argc, char** argv, const char* a, const char* b = nullptr) {
    return argc == 2 && (std::strcmp(argv[1], a) == 0 || (b && std::strcmp(argv[1], b) == 0));
}

}  // namespace

Console::Console(const char* title, const Ending& ending) : title_(title), ending_(ending) {
    ready_process();
    // On a terminal a board's or a path's control bytes could retitle or clear it.
    if (::isatty(STDOUT_FILENO)) screen().show_controls();
    std::set_terminate(on_terminate);
}

void Console::require_args(int argc, char** argv, ArgRule rule, const char* usage) {
    args_.assign(argv, argv + argc);
    if (lone_argument(argc, argv, "--help", "-h")) {
        screen().text(usage);
        exit_run(0);
    }
    screen().text(title_).text(kNotice);
    if (lone_argument(argc, argv, "--version")) exit_run(0);
    screen().text("\n");
    int n = arg_count();
    if (n < rule.count || (!rule.at_least && n > rule.count)) {
        screen().text(usage);
        end(1);
    }
}

void Console::ask_overwrite(int out_arg) {
    if (!file_exists(arg(out_arg))) return;
    screen().format("\nThe OUTFILE [%s] exists -- overwrite? Y/[N]: ", arg(out_arg));
    if (ask_key() != kKeyYes) {
        screen().text("Cancelled.\n");
        end(0);
    }
    screen().text("YES...\n");
}

int Console::ranged_argument(int argi, int lo, int hi, const char* range_message) {
    std::optional<int> value = number_argument(arg(argi));
    if (!value || *value < lo || *value > hi) {
        screen().text(range_message);
        end(1);
    }
    return *value;
}

void Console::confirm(std::string_view description) {
    screen().text(description).text("Proceed? [Y]/N  ");
    int answer = ask_key();
    if (answer == kKeyEsc || answer == kKeyNo) {
        screen().text("Cancelled.\n");
        end(0);
    }
    screen().text("YES...\n");
}

template <class T>
T& Console::opened(std::unique_ptr<T> file, int argi, FileTexts texts, bool is_output) {
    if (!file) {
        screen().format(texts.open_failed, arg(argi));
        end(1);
    }
    if (!is_output) input_args_.push_back(argi);
    T& f = *file;
    files_.push_back({std::move(file), texts.close_failed, is_output});
    return f;
}

void Console::input_opened_later(int argi) { input_args_.push_back(argi); }

void Console::refuse_same_file(int out_arg) {
    // The screen text would be mixed into the output.
    struct stat stdout_file {}, output {};
    if (::fstat(STDOUT_FILENO, &stdout_file) == 0 && !S_ISCHR(stdout_file.st_mode) && ::stat(arg(out_arg), &output) == 0 &&
        stdout_file.st_dev == output.st_dev && stdout_file.st_ino == output.st_ino) {
        screen().format(kSameFile, arg(out_arg), "standard output");
        end(1);
    }
    std::vector<int> inputs = input_args_;
    std::sort(inputs.begin(), inputs.end());
    for (int in : inputs) {
        if (!same_file(arg(out_arg), arg(in))) continue;
        screen().format(kSameFile, arg(out_arg), arg(in));
        end(1);
    }
}

ByteReader& Console::open_records(int argi, FileTexts texts) {
    return opened(ByteReader::open(arg(argi)), argi, texts, false);
}

ByteWriter& Console::create_records(int argi, FileTexts texts) {
    refuse_same_file(argi);
    return opened(ByteWriter::create(arg(argi)), argi, texts, true);
}

DosTextReader& Console::open_text(int argi, FileTexts texts) {
    return opened(DosTextReader::open(arg(argi)), argi, texts, false);
}

DosTextWriter& Console::create_text(int argi, FileTexts texts) {
    refuse_same_file(argi);
    return opened(DosTextWriter::create(arg(argi)), argi, texts, true);
}

void Console::working() { screen().text("Working...\n"); }

// Closes a file; answers the message to show, or nullptr. A file whose
// contents did not all get through (a failed write, a failed read) is always
// reported, also where closes are otherwise unchecked, and fails the run.
const char* Console::close_one(OpenFile& f, bool keep) {
    bool lost = f.file->lost_data();
    bool closed = keep ? f.file->commit() : f.file->close();
    lost = lost || (!closed && f.is_output);
    if (lost) data_lost_ = true;
    if (closed) return nullptr;
    if (f.close_failed) return f.close_failed;
    if (lost) return f.is_output ? kOutCloseFailed : kInCloseFailed;
    return nullptr;
}

void Console::close(File& file) {
    auto it = std::find_if(files_.begin(), files_.end(), [&](const OpenFile& f) { return f.file.get() == &file; });
    if (it == files_.end()) return;
    if (const char* message = close_one(*it, true)) screen().text(message);
    files_.erase(it);
}

void Console::finish(int code) {
    if (code != 0 && ending_.stops_at_error) end(1);
    if (ending_.report == CodeReport::always || (ending_.report == CodeReport::nonzero && code != 0))
        screen().format(ending_.report_text, code);
    // Outputs take their place only when everything of the run got through,
    // the screen text so far included.
    screen().flush();
    bool ok = code == 0 && !data_lost_ && !screen().failed();
    for (const OpenFile& f : files_) ok = ok && !f.file->lost_data();
    for (OpenFile& f : files_)
        if (const char* message = close_one(f, ok)) screen().text(message);
    files_.clear();
    if (ending_.final_text && !(ending_.final_only_when_done && code != 0)) screen().text(ending_.final_text);
    exit_run(code != 0 || data_lost_ ? 1 : 0);
}

void Console::end(int status) {
    for (OpenFile& f : files_) close_one(f, false);
    files_.clear();
    exit_run(data_lost_ ? 1 : status);
}

// The last steps of every run: the screen gets its last line break, and a
// screen that could not be written fails the run, with one line on the
// error stream.
void Console::exit_run(int status) {
    if (!screen().at_line_start()) screen().text("\n");
    screen().flush();
    if (screen().failed()) status = 1;
    tell_screen_failed();
#ifdef BOARDKIT_FUZZ
    throw RunEnded{status};
#else
    std::exit(status);
#endif
}

int Console::walk(SectionWalk& walk) {
    const int result = walk.run();
    show_error(walk);
    return result;
}

void Console::show_error(const SectionWalk& walk) {
    if (walk.error() != WalkError::none) screen().text(walk.error_text());
}

int line_too_long(const DosTextReader& in) {
    if (!in.too_long()) return 0;
    screen().format(kLineTooLong, in.line_number(), kMaxLine);
    return kLineTooLongResult;
}

}  // namespace boardkit
