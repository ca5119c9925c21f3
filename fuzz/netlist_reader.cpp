// libFuzzer target for the netlist reader on its own: the fuzz data is a
// netlist. Besides the sanitizers it checks what the repair programs rely
// on: every field holds at most 8 characters, and after sorting by a field
// every entry is found again by its own key (and an empty key never is).
#include <cstdint>
#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>

#include "netlist/netlist.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "netlist reader: %s\n", what);
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("netlist", MFD_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::lseek(fd, 0, SEEK_SET);

    boardkit::DosTextReader in(fd);  // closes the descriptor
    boardkit::NetlistTable table;
    const std::size_t count = boardkit::read_netlist(in, table);
    check(count == table.count(), "count differs from the table");

    using boardkit::NetlistEntry;
    const boardkit::NetlistField fields[] = {&NetlistEntry::reference, &NetlistEntry::timestamp,
                                             &NetlistEntry::module_name, &NetlistEntry::value};
    for (const NetlistEntry& e : table.entries()) {
        for (boardkit::NetlistField f : fields) {
            check((e.*f).text().size() <= boardkit::kTokenLength, "a field longer than 8 characters");
            check((e.*f).chars[boardkit::kTokenLength] == '\0', "a field without its terminator");
        }
    }
    for (boardkit::NetlistField f : fields) {
        table.sort_by(f);
        check(table.find("") == nullptr, "an empty key was found");
        for (const NetlistEntry& e : table.entries()) {
            const std::string_view key = (e.*f).text();
            if (key.empty()) continue;
            const NetlistEntry* found = table.find(key);
            check(found != nullptr, "an entry was not found by its own key");
            check(boardkit::compare_keys((found->*f).text(), key) == 0, "the search found another key");
        }
    }
    return 0;
}
