#include "netlist/netlist.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace boardkit {

std::string_view Token::text() const { return {chars.data(), ::strnlen(chars.data(), kTokenLength)}; }

int compare_keys(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    if (int c = std::memcmp(a.data(), b.data(), n)) return c;  // memcmp compares unsigned bytes
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

void NetlistTable::sort_by(NetlistField field) {
    field_ = field;
    std::stable_sort(entries_.begin(), entries_.end(), [field](const NetlistEntry& a, const NetlistEntry& b) {
        return compare_keys((a.*field).text(), (b.*field).text()) < 0;
    });
}

// Halves the candidates around their middle entry until the key is found or
// none are left.
const NetlistEntry* NetlistTable::find(std::string_view key) const {
    if (key.empty()) return nullptr;
    std::size_t first = 0, number = entries_.size();
    while (number != 0) {
        const std::size_t half = number / 2;
        const NetlistEntry& middle = entries_[first + half];
        const int c = compare_keys(key, (middle.*field_).text());
        if (c == 0) return &middle;
        if (c < 0) {
            number = half;
        } else {
            first += half + 1;
            number -= half + 1;
        }
    }
    return nullptr;
}

namespace {

bool is_separator(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The rest of a component line after its "(": the first four tokens, each cut
// to 8 characters; everything else on the line, parentheses included, is
// passed over. Reads up to and including the line break.
NetlistEntry read_component(DosTextReader& in) {
    NetlistEntry entry;
    Token* const fields[] = {&entry.timestamp, &entry.module_name, &entry.reference, &entry.value};
    constexpr std::size_t kFields = sizeof fields / sizeof fields[0];
    std::size_t token = 0, length = 0;
    bool in_token = false;
    for (int c = in.get_char(); c >= 0 && c != '\n'; c = in.get_char()) {
        if (is_separator(c)) {
            if (in_token) ++token;
            in_token = false;
            continue;
        }
        if (!in_token) length = 0;
        in_token = true;
        if (token < kFields && length < kTokenLength) fields[token]->chars[length++] = static_cast<char>(c);
    }
    return entry;
}

}  // namespace

// The nesting depth counts every "(" up and every ")" down, wherever they
// stand. A "(" that raises it to 2 opens a component, whose tokens follow on
// the same line; the ")" that brings it back to 0 closes the netlist, and
// reading stops at the end of that line.
std::size_t read_netlist(DosTextReader& in, NetlistTable& table) {
    std::vector<NetlistEntry>& entries = table.entries();
    entries.clear();
    long long depth = 0;
    bool closed = false;
    for (int c = in.get_char(); c >= 0; c = in.get_char()) {
        if (c == '(') {
            if (++depth != 2) continue;
            entries.push_back(read_component(in));
            if (closed) break;  // the component line was the closing line's rest
        } else if (c == ')') {
            if (--depth == 0) closed = true;
        } else if (c == '\n' && closed) {
            break;
        }
    }
    return entries.size();
}

NetlistTable load_netlist(Console& con, int argi, NetlistField field) {
    DosTextReader& file = con.open_text(argi, kNetlistFile);
    NetlistTable table;
    try {
        read_netlist(file, table);
    } catch (const std::bad_alloc&) {
        screen().text(kNetlistNoMemory);
        con.end(1);
    }
    // A cut netlist would pass for a shorter one.
    if (line_too_long(file) != 0) con.end(1);
    con.close(file);
    table.sort_by(field);
    return table;
}

}  // namespace boardkit
