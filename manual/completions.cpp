/*
 * Builds the bash, zsh and fish completion scripts as strings from parsed help. The three public
 * functions take the same input and share the helpers at the top, which find the kind of file an
 * entry takes and join or quote its words. Bash gets a case arm per subcommand between two fixed
 * blocks of script, zsh an _arguments call per subcommand, and fish separate complete lines, each
 * with its condition.
 */
#include "manual/completions.h"

#include <algorithm>

namespace manual {

namespace {

// The files an option's value or a positional names: an extension (matched
// in either case, as DOS wrote them in capitals), "file" for any file,
// "dir" for a folder, "none" for a value that is not a file.
// Some take a word as well: --drill auto takes each board's drill file.
struct FileKind {
    const char* name;  // an option's or a positional's name
    const char* kind;
    const char* words = "";
};
constexpr FileKind kFileKinds[] = {
        {"BOARD", "brd"}, {"--board", "brd"},       {"DRILLFILE", "drl"}, {"--drill", "drl", "auto"},
        {"PLOT", "gbr"},  {"--apertures", "apr"}, {"--zip", "zip"},
};

const FileKind* file_kind(const HelpEntry& entry) {
    // One matching name is enough, so an entry that lists a short name before --drill still finds
    // its row.
    for (const FileKind& k : kFileKinds)
        if (std::find(entry.names.begin(), entry.names.end(), k.name) != entry.names.end()) return &k;
    return nullptr;
}

std::string words_of(const HelpEntry& entry) {
    const FileKind* k = file_kind(entry);
    return k ? k->words : "";
}

std::string kind_of(const HelpEntry& entry) {
    if (const FileKind* k = file_kind(entry)) return k->kind;
    const std::string word = entry.value_word();
    // FILE is tested before DIR, so a value of FILE|DIR counts as file.
    if (word.find("FILE") != std::string::npos || word.find('.') != std::string::npos) return "file";
    if (word.find("DIR") != std::string::npos) return "dir";
    return "none";
}

const std::vector<HelpEntry>& entries_of(const CommandHelp& help, const std::string& title) {
    // The static empty list lets a missing section be returned by reference; a real list lasts
    // only as long as its help.
    static const std::vector<HelpEntry> none;
    const HelpSection* s = help.section(title);
    return s ? s->entries : none;
}

// The kind of file a subcommand's positionals take (the first one's).
std::string positional_kind(const CommandHelp& help) {
    const std::vector<HelpEntry>& p = entries_of(help, "Positionals");
    return p.empty() ? "none" : kind_of(p.front());
}

// The caller says how an inner quote is written, as zsh must close and reopen the quotes while
// fish takes a backslash inside them: it's becomes 'it'\''s' or 'it\'s'.
std::string quoted(const std::string& text, const std::string& quote_in_quotes) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? quote_in_quotes : std::string(1, c);
    return out + "'";
}

std::string joined_names(const CommandHelp& help, const std::string& title) {
    std::string out;
    for (const HelpEntry& e : entries_of(help, title))
        for (const std::string& n : e.names) out += (out.empty() ? "" : " ") + n;
    return out;
}

// Stops inside the open case on $sub, so the arms must follow directly. Any other kind is an
// extension, spelt in both cases: brd becomes [bB][rR][dD], and -X with a leading ! drops the
// names that do not match. IFS is a newline alone, so file names with blanks stay whole.
constexpr char kBashFiles[] = R"(# bash completion for boardkit, made from its own help when it was built.

# The names of files of one kind for the word being typed: an extension (in
# either case), "file", "dir" or "none".
_boardkit_files() {
    local cur=$1 kind=$2 pattern= c i
    local IFS=$'\n'
    case $kind in
        none) COMPREPLY=(); return ;;
        dir) COMPREPLY=($(compgen -d -- "$cur")) ;;
        file) COMPREPLY=($(compgen -f -- "$cur")) ;;
        *)
            for ((i = 0; i < ${#kind}; i++)); do
                c=${kind:i:1}
                pattern+="[${c,,}${c^^}]"
            done
            COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X "!*.$pattern" -- "$cur")) ;;
    esac
    compopt -o filenames 2>/dev/null
}

_boardkit() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local sub= i options= values= words= positional=none pair
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -*) ;;
            *) sub=${COMP_WORDS[i]}; break ;;
        esac
    done
    case $sub in
)";

// The catch-all arm must come after the subcommands' arms. What follows reads the variables such
// an arm has set: after --drill, the pair --drill:drl offers drl files and --drill:auto adds the
// word. This is tested before a leading dash, so options are not offered where a value is due.
constexpr char kBashEnd[] = R"(        *) return ;;
    esac
    for pair in $values; do
        if [[ $prev == "${pair%:*}" ]]; then
            _boardkit_files "$cur" "${pair##*:}"
            for pair in $words; do
                [[ $prev == "${pair%:*}" ]] && COMPREPLY+=($(compgen -W "${pair##*:}" -- "$cur"))
            done
            return
        fi
    done
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    _boardkit_files "$cur" "$positional"
}
complete -F _boardkit boardkit
)";

}  // namespace

std::string bash_completion(const CommandHelp& command, const std::vector<Subcommand>& subcommands) {
    std::string names;
    for (const Subcommand& s : subcommands) names += (names.empty() ? "" : " ") + s.name;
    std::string out = kBashFiles;
    // sub is empty until a subcommand is typed. This arm returns at once, because the lists read
    // after the case are set only by the subcommands' arms.
    out += "        '') COMPREPLY=($(compgen -W \"" + names + " help " + joined_names(command, "Options") +
           "\" -- \"$cur\")); return ;;\n";
    out += "        help) COMPREPLY=($(compgen -W \"" + names + "\" -- \"$cur\")); return ;;\n";
    for (const Subcommand& s : subcommands) {
        std::string values, words;
        for (const HelpEntry& e : entries_of(s.help, "Options")) {
            if (e.value_word().empty()) continue;
            for (const std::string& n : e.names) {
                // Each name gets a pair of its own. The script splits the list at blanks, so no
                // part of a pair may hold one.
                values += (values.empty() ? "" : " ") + n + ":" + kind_of(e);
                if (!words_of(e).empty()) words += (words.empty() ? "" : " ") + n + ":" + words_of(e);
            }
        }
        out += "        " + s.name + ")\n            options=\"" + joined_names(s.help, "Options") + "\"\n" +
               "            values=\"" + values + "\"\n            words=\"" + words + "\"\n" +
               "            positional=" + positional_kind(s.help) + " ;;\n";
    }
    return out + kBashEnd;
}

namespace {

// An option as zsh's _arguments takes it: 'NAME[DESCRIPTION]:MESSAGE:ACTION'.
std::string zsh_action(const std::string& kind) {
    if (kind == "none") return " ";
    if (kind == "file") return "_files";
    if (kind == "dir") return "_files -/";
    // (#i) matches the extension in either case, and (-.) keeps regular files and links to them.
    // Callers must quote the inner quotes.
    return "_files -g '*.(#i)" + kind + "(-.)'";
}

// The function offering the files of a kind or its words (as --drill
// takes auto): _arguments cannot take the colons of _alternative's
// arguments in an option's word.
std::string zsh_either_name(const FileKind& k) {
    // The function's definition and the option's action both take the name from here, so they
    // agree: _boardkit_drl_or_auto for --drill.
    std::string name = std::string("_boardkit_") + k.kind + "_or_" + k.words;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

std::string zsh_either_functions() {
    std::string out;
    for (const FileKind& k : kFileKinds)
        if (*k.words)
            out += zsh_either_name(k) + "() {\n    _alternative " + quoted("files:file:" + zsh_action(k.kind), "'\\''") +
                   " " + quoted(std::string("words:word:(") + k.words + ")", "'\\''") + "\n}\n\n";
    return out;
}

std::string zsh_description(std::string text) {
    // A ] would end the bracketed description early, so [0 - 1000] becomes (0 - 1000).
    for (char& c : text)
        if (c == '[') c = '(';
        else if (c == ']') c = ')';
    return text;
}

std::string zsh_options(const CommandHelp& help) {
    std::string out;
    for (const HelpEntry& e : entries_of(help, "Options")) {
        std::string message = e.value_word();
        std::replace(message.begin(), message.end(), ':', ' ');
        for (const std::string& n : e.names) {  // each may be given again, as --tool is
            std::string word = "*" + n + "[" + zsh_description(e.description) + "]";
            // The dereference holds because words_of() is non-empty only when file_kind() found a
            // row.
            const std::string action = words_of(e).empty() ? zsh_action(kind_of(e)) : zsh_either_name(*file_kind(e));
            if (!message.empty()) word += ":" + message + ":" + action;
            out += " \\\n        " + quoted(word, "'\\''");
        }
    }
    const std::string kind = positional_kind(help);
    // The star gives the first positional's kind to all the remaining arguments.
    if (kind != "none") out += " \\\n        " + quoted("*:file:" + zsh_action(kind), "'\\''");
    return out;
}

}  // namespace

std::string zsh_completion(const CommandHelp& command, const std::vector<Subcommand>& subcommands) {
    // The #compdef tag must stay on the first line, where zsh's compinit looks for it.
    std::string out = "#compdef boardkit\n# zsh completion for boardkit, made from its own help when it was built.\n\n"
                      "_boardkit_subcommands() {\n    local -a subcommands\n    subcommands=(\n";
    for (const Subcommand& s : subcommands)
        out += "        " + quoted(s.name + ":" + s.description, "'\\''") + "\n";
    // -A stops the outer call from taking options after the first plain word. The double colon in
    // the last spec makes the words start at the subcommand, so the inner _arguments call sees it
    // as the command name, and $line[1] picks the arm.
    out += "        'help:Show the options of a subcommand'\n    )\n"
           "    _describe -t subcommands 'boardkit subcommand' subcommands\n}\n\n" + zsh_either_functions() +
           "_boardkit() {\n    local curcontext=$curcontext state line\n    typeset -A opt_args\n"
           "    _arguments -C -A '-*'" + zsh_options(command) + " \\\n        '1: :_boardkit_subcommands' \\\n"
           "        '*:: :->argument' && return\n    case $line[1] in\n"
           "        help) _arguments '1: :_boardkit_subcommands' ;;\n";
    for (const Subcommand& s : subcommands) out += "        " + s.name + ")\n            _arguments -s" + zsh_options(s.help) + " ;;\n";
    // zsh autoloads the script as a function's body, so the first run only defines the functions;
    // the closing call makes that run complete something too.
    return out + "    esac\n}\n\n_boardkit \"$@\"\n";
}

namespace {

// An option's line; for a value of a file kind, a second line offers the
// files after the option (on a line of their own, so that the option's
// description does not stand beside every file).
std::string fish_option(const std::string& subcommand, const HelpEntry& e) {
    const std::string condition =
            subcommand.empty() ? "__fish_use_subcommand" : "'__fish_seen_subcommand_from " + subcommand + "'";
    std::string out = "complete -c boardkit -n " + condition, names;
    for (const std::string& n : e.names) {
        out += n.rfind("--", 0) == 0 ? " -l " + n.substr(2) : " -s " + n.substr(1);
        names += " " + n;
    }
    const std::string kind = e.value_word().empty() ? "" : kind_of(e);
    // -x needs a value and offers no files, while -F turns files back on against the script's
    // general -f. For a folder or an extension, -r only marks the value as needed and the second
    // line brings the candidates.
    if (kind == "none") out += " -x";
    else if (kind == "file") out += " -r -F";
    else if (!kind.empty()) out += " -r";
    out += " -d " + quoted(e.description, "\\'") + "\n";
    if (kind.empty() || kind == "none" || kind == "file") return out;
    const std::string files = kind == "dir" ? "__fish_complete_directories" : "__fish_complete_suffix ." + kind;
    const std::string words = words_of(e).empty() ? "" : " " + words_of(e);
    // For --drill the candidates are (__fish_complete_suffix .drl) auto, the files from the
    // substitution and then the plain word.
    return out + "complete -c boardkit -n '__fish_seen_subcommand_from " + subcommand + "; and __fish_prev_arg_in" +
           names + "' -f -a '(" + files + ")" + words + "'\n";
}

}  // namespace

std::string fish_completion(const CommandHelp& command, const std::vector<Subcommand>& subcommands) {
    // The bare -f turns off file completion for the whole command; later lines bring it back where
    // a file is due.
    std::string out = "# fish completion for boardkit, made from its own help when it was built.\n\n"
                      "complete -c boardkit -f\n";
    std::string names;
    for (const Subcommand& s : subcommands) names += " " + s.name;
    for (const HelpEntry& e : entries_of(command, "Options")) out += fish_option("", e);
    for (const Subcommand& s : subcommands)
        out += "complete -c boardkit -n __fish_use_subcommand -a " + s.name + " -d " + quoted(s.description, "\\'") + "\n";
    out += "complete -c boardkit -n __fish_use_subcommand -a help -d 'Show the options of a subcommand'\n";
    // names starts with a blank, cut here. At least one subcommand is needed, as substr(1) throws
    // on an empty string.
    out += "complete -c boardkit -n '__fish_seen_subcommand_from help' -a '" + names.substr(1) + "'\n";
    for (const Subcommand& s : subcommands) {
        const std::string condition = "'__fish_seen_subcommand_from " + s.name + "'";
        for (const HelpEntry& e : entries_of(s.help, "Options")) out += fish_option(s.name, e);
        const std::string kind = positional_kind(s.help);
        // For none no line is written, so the general -f stands and no files are offered.
        if (kind != "none" && kind != "file")
            out += "complete -c boardkit -n " + condition + " -a '(__fish_complete_suffix ." + kind + ")'\n";
        else if (kind == "file")
            out += "complete -c boardkit -n " + condition + " -F\n";
    }
    return out;
}

}  // namespace manual
