/*
 * Carries a command-line run from argument check through questions and file opening to the closes
 * and exit status. require_args stores the arguments that later steps look up by index, so it
 * comes first. files_ owns each opened file until close, finish or end. Inputs are also noted in
 * input_args_, which refuse_same_file checks before an output is created, so they must be opened
 * or registered earlier. data_lost_ gathers failures from the closes and turns the status into 1.
 */
#include "boardkit/console.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace boardkit {

std::optional<int> number_argument(const char* arg) {
    const char* p = arg;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p))) return std::nullopt;
    long value = 0;
    // Capping at 32768 after each digit keeps value from overflowing however many digits follow.
    // It also leaves room for the lower bound: "-40000" gives -32768, while "40000" is cut to
    // 32767 below.
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) value = std::min(value * 10 + (*p - '0'), 32768L);
    if (negative) return static_cast<int>(-value);
    return static_cast<int>(std::min(value, 32767L));
}

NameField name_argument(const char* arg) {
    NameField name;
    for (std::size_t i = 0; i < kNameLength && arg[i] != '\0' && arg[i] != ' '; ++i) name.chars[i] = arg[i];
    return name;
}

std::string format(const char* fmt, ...) {
    va_list args, again;
    va_start(args, fmt);
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string s(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    // The measuring pass used up args, so this one needs the copy. The terminating null lands on
    // the string's own terminator.
    if (n > 0) std::vsnprintf(s.data(), s.size() + 1, fmt, again);
    va_end(again);
    return s;
}

Console::Console(const char* title) {
    out().text(title).text(kNotice).text("\n");
}

void Console::require_args(int argc, char** argv, ArgRule rule, const char* usage) {
    args_.assign(argv, argv + argc);
    int n = arg_count();
    if (n < rule.count || (!rule.at_least && n > rule.count)) {
        out().text(usage);
        end(1);
    }
}

void Console::ask_overwrite(int out_arg) {
    if (!file_exists(arg(out_arg))) return;
    out().format("\nThe OUTFILE [%s] exists -- overwrite? Y/[N]: ", arg(out_arg));
    if (ask_key() != kKeyYes) {
        out().text("Cancelled.\n");
        end(0);
    }
    out().text("YES...\n");
}

int Console::ranged_argument(int argi, int lo, int hi, const char* range_message) {
    std::optional<int> value = number_argument(arg(argi));
    if (!value || *value < lo || *value > hi) {
        out().text(range_message);
        end(0);
    }
    return *value;
}

void Console::confirm(std::string_view description) {
    out().text(description).text("Proceed? [Y]/N  ");
    int answer = ask_key();
    // An unrelated key counts as yes here, whereas ask_overwrite cancels on anything but Y.
    if (answer == kKeyEsc || answer == kKeyNo) {
        out().text("Cancelled.\n");
        end(0);
    }
    out().text("YES...\n");
}

template <class T>
T& Console::opened(std::unique_ptr<T> file, int argi, FileTexts texts, bool is_output) {
    if (!file) {
        out().format(texts.open_failed, arg(argi));
        end(1);
    }
    if (!is_output) input_args_.push_back(argi);
    // Taken before the pointer moves into files_. It refers to the heap object, so it survives
    // growth of the vector and ends when the file is closed.
    T& f = *file;
    files_.push_back({std::move(file), texts.close_failed, is_output});
    return f;
}

// Call this before creating the output, because refuse_same_file sees only the inputs noted so
// far.
void Console::input_opened_later(int argi) { input_args_.push_back(argi); }

void Console::refuse_same_file(int out_arg) {
    std::vector<int> inputs = input_args_;
    // Inputs may be noted out of argument order; sorting makes the message name the lowest
    // matching argument.
    std::sort(inputs.begin(), inputs.end());
    for (int in : inputs) {
        if (!same_file(arg(out_arg), arg(in))) continue;
        out().format(kSameFile, arg(out_arg), arg(in));
        end(1);
    }
}

BoardReader& Console::open_board(int argi, FileTexts texts) {
    return opened(BoardReader::open(arg(argi)), argi, texts, false);
}

BoardWriter& Console::create_board(int argi, FileTexts texts) {
    refuse_same_file(argi);
    return opened(BoardWriter::create(arg(argi)), argi, texts, true);
}

DosTextReader& Console::open_text(int argi, FileTexts texts) {
    return opened(DosTextReader::open(arg(argi)), argi, texts, false);
}

DosTextWriter& Console::create_text(int argi, FileTexts texts) {
    refuse_same_file(argi);
    return opened(DosTextWriter::create(arg(argi)), argi, texts, true);
}

void Console::working() { out().text("Working...\n"); }

void Console::report_nonzero(int code, const char* text) {
    if (code != 0) report(code, text);
}

void Console::report(int code, const char* text) { out().format(text, code); }

// Closes a file; answers the message to show, or nullptr. A file whose
// contents did not all get through (a failed write, a failed read) is always
// reported, also where closes are otherwise unchecked, and fails the run.
const char* Console::close_one(OpenFile& f, bool keep) {
    bool lost = f.file->lost_data();
    bool closed = keep ? f.file->commit() : f.file->close();
    // A failed close means lost data only for an output. An input that merely fails to close can
    // be reported without changing the status.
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
    if (const char* message = close_one(*it, true)) out().text(message);
    files_.erase(it);
}

int Console::finish(const char* final_message) {
    for (OpenFile& f : files_)
        if (const char* message = close_one(f, true)) out().text(message);
    files_.clear();
    if (final_message) out().text(final_message);
    out().flush();
    return data_lost_ ? 1 : 0;
}

void Console::end(int status) {
    // The messages are dropped, but close_one can still set data_lost_, so a cancelled run asking
    // for status 0 then ends with 1.
    for (OpenFile& f : files_) close_one(f, false);
    files_.clear();
    out().flush();
#ifdef BOARDKIT_FUZZ
    throw RunEnded{data_lost_ ? 1 : status};
#else
    std::exit(data_lost_ ? 1 : status);
#endif
}

}  // namespace boardkit
