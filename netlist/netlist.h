// The component entries of an OrCAD/PCB netlist.
//
// A netlist is a nested-parenthesis list: one "(" opens the whole list, each
// component opens a second level with its timestamp, module name, reference
// designator and value on the same line, its pin lines open and close a
// third level, and a last ")" closes the list. The reader keeps the first
// four tokens of every component line in a table; a program sorts the table
// by the field it looks up and finds entries by binary search.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "boardkit/console/console.h"
#include "boardkit/format/dos_text.h"

namespace boardkit {

inline constexpr char kNetlistOpenFailed[] = "ERROR: Cannot open NETLIST file [%s]\n";
inline constexpr char kNetlistCloseFailed[] = "Unable to close NETLIST file...\n";
inline constexpr char kNetlistNoMemory[] = "ERROR: Not enough memory for the NETLIST file\n";
inline constexpr FileTexts kNetlistFile{kNetlistOpenFailed, kNetlistCloseFailed};

// One field of a component: at most 8 characters and a terminating zero. A
// longer token keeps its first 8 characters; a token the line lacks is empty.
inline constexpr std::size_t kTokenLength = 8;
struct Token {
    std::array<char, kTokenLength + 1> chars{};
    // The characters up to the terminator.
    std::string_view text() const;
};

struct NetlistEntry {
    Token reference;    // token 3, matches name 1 of a module
    Token timestamp;    // token 1, matches the module's timestamp
    Token module_name;  // token 2
    Token value;        // token 4, matches name 2 of a module
};

// The field a table is sorted by and searched on.
using NetlistField = Token NetlistEntry::*;

// Byte by byte as unsigned values; a string orders before every longer
// string it is the beginning of. Negative, zero or positive.
int compare_keys(std::string_view a, std::string_view b);

// Every component of a netlist, in file order until it is sorted.
class NetlistTable {
public:
    std::vector<NetlistEntry>& entries() { return entries_; }
    const std::vector<NetlistEntry>& entries() const { return entries_; }
    std::size_t count() const { return entries_.size(); }

    // Ascending by `field`; components with the same key keep their file
    // order.
    void sort_by(NetlistField field);
    // Binary search on the field the table was sorted by. nullptr when no
    // entry matches; an empty key matches nothing.
    const NetlistEntry* find(std::string_view key) const;

private:
    std::vector<NetlistEntry> entries_;
    NetlistField field_ = &NetlistEntry::reference;
};

// Reads the component entries from the current position to the netlist's
// closing parenthesis (or the end of the file) into `table`, from its first
// entry on, and answers how many it holds. Prints nothing. Throws
// std::bad_alloc when memory for the table runs out.
std::size_t read_netlist(DosTextReader& in, NetlistTable& table);

// The netlist steps of a repair program: opens the netlist of argument
// `argi` as a DOS text file, reads it whole, closes it, and answers its table
// sorted by `field`. A netlist that cannot be opened, or that does not fit in
// memory, prints its message and ends the run with status 1.
NetlistTable load_netlist(Console& con, int argi, NetlistField field);

}  // namespace boardkit
