// The netlist reader: which "(" opens a component, what its four tokens
// become, and the sorted table's binary search.
#include "netlist/netlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/support/netlist_fixture.h"
#include "tests/support/runner.h"

using namespace boardkit;
using fixture::Sandbox;

namespace {

// One component as the reader stores it, in token order:
// timestamp, module name, reference designator, value.
using Row = std::array<std::string, 4>;

// Copies the four texts into strings of their own, so the rows stay valid after the table they
// came from is gone.
Row row(const NetlistEntry& e) {
    return {std::string(e.timestamp.text()), std::string(e.module_name.text()), std::string(e.reference.text()),
            std::string(e.value.text())};
}

// Passes the text through a real file, so line breaks and Ctrl-Z take the same way as in a netlist
// on disk. The table is not sorted here: the rows come back in the order in which the reader
// stored them.
std::vector<Row> read_text(const std::string& text) {
    Sandbox box;
    box.write("n.net", text);
    std::unique_ptr<DosTextReader> in = DosTextReader::open(box.path("n.net").c_str());
    EXPECT_TRUE(in);
    NetlistTable table;
    const std::size_t count = read_netlist(*in, table);
    // The returned count must agree with the table's own.
    EXPECT_EQ(count, table.count());
    std::vector<Row> rows;
    for (const NetlistEntry& e : table.entries()) rows.push_back(row(e));
    return rows;
}

// Builds an entry without the reader, for the tests of the table alone. The strings are copied
// with no length check and are not cut as the reader cuts its tokens, so each must fit into
// Token's chars; the longest used here has six characters.
NetlistEntry entry(const std::string& timestamp, const std::string& module, const std::string& reference,
                   const std::string& value) {
    NetlistEntry e;
    auto put = [](Token& t, const std::string& s) { std::copy(s.begin(), s.end(), t.chars.begin()); };
    put(e.timestamp, timestamp);
    put(e.module_name, module);
    put(e.reference, reference);
    put(e.value, value);
    return e;
}

TEST(NetlistReader, ComponentEntriesAndTheirTokens) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<Row> rows;
    };
    // Moves tokens and parentheses more than 150 columns into a line, where they must count just
    // as they do near its start.
    const std::string blanks150(150, ' ');
    // The rows follow from the depth of open parentheses. A "(" met at depth 1 opens a component
    // and takes the rest of its line as tokens, so parentheses there no longer count. In "( {
    // netlist (rev 2) }" the second "(" therefore stores "rev", "2)" and "}", and the depth stays
    // 2; the "(" before T then stands at depth 2 and opens nothing. Once a ")" brings the depth to
    // 0, reading stops at that line's end, even if later parentheses raise it again: T2 on the
    // closing line is stored, T3 on the next is not.
    const Case cases[] = {
        {"a netlist as OrCAD writes it, DOS line breaks",
         "( { OrCAD/SDT PCB netlist, Revised: 1/12/26 }\r\n"
         " ( 2F3A1B00 DIP14 U1 74HC14\r\n"
         "  ( 1 CLK )\r\n"
         "  ( 14 VCC )\r\n"
         " )\r\n"
         " ( 2F3A1B01 CK05 C1 100NF\r\n"
         "  ( 1 VCC )\r\n"
         " )\r\n"
         ")\r\n",
         {{"2F3A1B00", "DIP14", "U1", "74HC14"}, {"2F3A1B01", "CK05", "C1", "100NF"}}},
        {"header comment and pin lines alone give no entry",
         "( { header }\n ( T M R V\n  ( 1 GND )\n  ( 2 VCC )\n )\n)\n",
         {{"T", "M", "R", "V"}}},
        {"a parenthesis inside the header comment counts",
         "( { netlist (rev 2) }\n ( T M R V\n )\n)\n",
         {{"rev", "2)", "}", ""}}},
        {"text after the last ) is not read",
         "(\n ( T1 M1 R1 V1\n )\n)\n ( T2 M2 R2 V2\n )\n( ( T3 M3 R3 V3\n",
         {{"T1", "M1", "R1", "V1"}}},
        {"the closing line is scanned to its end",
         "(\n ( T1 M1 R1 V1\n )\n) ( ( T2 M2 R2 V2\n ) ( T3 M3 R3 V3\n",
         {{"T1", "M1", "R1", "V1"}, {"T2", "M2", "R2", "V2"}}},
        {"extra tokens after the fourth are ignored",
         "(\n ( T M R V EXTRA ( MORE\n )\n ( T2 M2 R2 V2\n )\n)\n",
         {{"T", "M", "R", "V"}, {"T2", "M2", "R2", "V2"}}},
        {"two ( on one line at depth 0", "(( T M R V\n )\n)\n", {{"T", "M", "R", "V"}}},
        {"a ( at the end of its line: empty fields, the next line is no entry",
         "(\n (\n T M R V\n )\n)\n",
         {{"", "", "", ""}}},
        {"missing fields are empty", "(\n ( T M\n )\n ( T2\n )\n)\n", {{"T", "M", "", ""}, {"T2", "", "", ""}}},
        {"tokens longer than 8 keep their first 8",
         "(\n ( 123456789 MODULENAME9 REFERENCE1 12345678\n )\n)\n",
         {{"12345678", "MODULENA", "REFERENC", "12345678"}}},
        {"tab, vertical tab and form feed separate tokens", "(\n (\tT\vM\fR \t V\t\n )\n)\n", {{"T", "M", "R", "V"}}},
        {"tokens far into a long line are read", "(\n (" + blanks150 + "T M R V\n )\n)\n", {{"T", "M", "R", "V"}}},
        {"parentheses far into a component line are ignored",
         "(\n ( T1 M1 R1 V1" + blanks150 + "((((\n )\n ( T2 M2 R2 V2\n )\n)\n",
         {{"T1", "M1", "R1", "V1"}, {"T2", "M2", "R2", "V2"}}},
        {"a ) far into a long line closes the netlist at that line's end",
         "(\n" + blanks150 + ")" + blanks150 + "(\n ( T M R V\n )\n)\n",
         {}},
        {"Ctrl-Z ends the file", "(\n ( T1 M1 R1 V1\n )\x1A ( T2 M2 R2 V2\n )\n)\n", {{"T1", "M1", "R1", "V1"}}},
        {"a depth that never returns to 0 is read to the end",
         "(\n ( T1 M1 R1 V1\n )\n ( T2 M2 R2 V2",
         {{"T1", "M1", "R1", "V1"}, {"T2", "M2", "R2", "V2"}}},
        {"empty file", "", {}},
        {"no parentheses", "just some text\nT M R V\n", {}},
        {"bytes above 127 are token characters", "(\n ( T\xE9 M R V\xFF\n )\n)\n", {{"T\xE9", "M", "R", "V\xFF"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(read_text(c.text), c.rows) << c.what;
}

TEST(NetlistReader, HoldsEveryComponentOfALongNetlist) {
    std::vector<fixture::Component> components;
    // Even the longest names, such as TS2500, stay under the eight characters a token keeps, so no
    // two components become alike by cutting.
    for (int i = 1; i <= 2500; ++i) {
        const std::string n = std::to_string(i);
        components.push_back({"TS" + n, "RC04", "R" + n, "10K"});
    }
    const std::vector<Row> rows = read_text(fixture::netlist(components));
    ASSERT_EQ(rows.size(), 2500u);
    // The numbers start at 1, so index 999 holds component 1000.
    EXPECT_EQ(rows[999], (Row{"TS1000", "RC04", "R1000", "10K"}));
    EXPECT_EQ(rows[1000], (Row{"TS1001", "RC04", "R1001", "10K"}));
    EXPECT_EQ(rows[2499], (Row{"TS2500", "RC04", "R2500", "10K"}));
}

TEST(NetlistKeys, CompareUnsignedBytesShorterPrefixFirst) {
    struct Case {
        std::string a, b;
        int sign;
    };
    // Keys are compared byte by byte, not as numbers: R2 comes after R10 because "2" is above "1".
    // The byte 0x80 counts as 128 and follows "z", which is 122; as a signed char it would be
    // negative and come first. Case matters too: "a" is 97, "B" is 66.
    const Case cases[] = {
        {"U1", "U1", 0}, {"U1", "U2", -1}, {"U10", "U1", 1}, {"U1", "U10", -1}, {"", "A", -1},
        {"", "", 0},     {"\x80", "z", 1}, {"a", "B", 1},    {"R2", "R10", 1},
    };
    for (const Case& c : cases) {
        const int got = compare_keys(c.a, c.b);
        // Only the sign of the result is part of the rule, so it is reduced to -1, 0 or 1 before
        // comparing.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(NetlistTable, FindsByTheSortedFieldOnly) {
    NetlistTable table;
    // The entries are put in unsorted, and the order by reference differs from the order by
    // timestamp. A search after the wrong sort would thus not pass by luck.
    table.entries() = {entry("T5", "M", "U10", "A"),   entry("T3", "M", "U2", "B"), entry("T9", "M", "C1", "C"),
                       entry("T1", "M", "\xE9X", "D"), entry("T4", "M", "U1", "E"), entry("T2", "M", "", "F")};
    // The field given here is also the one that find() compares, until the next sort_by(). By
    // reference the order becomes empty, C1, U1, U10, U2, \xE9X.
    table.sort_by(&NetlistEntry::reference);
    for (const char* ref : {"U10", "U2", "C1", "\xE9X", "U1"}) {
        const NetlistEntry* e = table.find(ref);
        ASSERT_NE(e, nullptr) << ref;
        EXPECT_EQ(e->reference.text(), ref);
    }
    // Near misses, and the empty key that the entry without a reference must not match.
    for (const char* miss : {"U", "U100", "u1", "A", "ZZZ", "C", ""}) EXPECT_EQ(table.find(miss), nullptr) << miss;
    // Sorted by timestamp, the table answers timestamps, not references.
    table.sort_by(&NetlistEntry::timestamp);
    // U1 is still in the table, but as a reference, and the search now looks at timestamps.
    EXPECT_EQ(table.find("U1"), nullptr);
    ASSERT_NE(table.find("T4"), nullptr);
    EXPECT_EQ(table.find("T4")->reference.text(), "U1");
}

TEST(NetlistTable, SameKeysKeepTheirFileOrderAndOneOfThemIsFound) {
    NetlistTable table;
    table.entries() = {entry("T1", "M", "R1", "first"), entry("T2", "M", "C1", "x"), entry("T3", "M", "R1", "second"),
                       entry("T4", "M", "A1", "y"), entry("T5", "M", "R1", "third")};
    // The sort must be stable: A1 and C1 move to the front, while the three R1 entries stay in the
    // order first, second, third.
    table.sort_by(&NetlistEntry::reference);
    std::vector<std::string> values;
    for (const NetlistEntry& e : table.entries()) values.emplace_back(e.value.text());
    EXPECT_EQ(values, (std::vector<std::string>{"y", "x", "first", "second", "third"}));
    // Which of the three R1 entries is returned is left open, so only its key is checked.
    const NetlistEntry* e = table.find("R1");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->reference.text(), "R1");
}

// Small tables of each size from 0 to 40 cover the empty table, a single entry, and both even and
// odd counts, where the halving steps of a search fall differently.
TEST(NetlistTable, BinarySearchFindsEveryKeyOfEverySize) {
    // The fixed seed gives the same shuffles on each run with the same library, so a failure can
    // be repeated.
    std::mt19937 rng(7);
    for (std::size_t size = 0; size <= 40; ++size) {
        // Distinct even numbers as keys; odd numbers fall between them.
        std::vector<int> numbers(size);
        // Size 3 gives the numbers 2, 4 and 6.
        for (std::size_t i = 0; i < size; ++i) numbers[i] = static_cast<int>(2 * i + 2);
        // Shuffled, so that the order find() needs must come from sort_by() and not from the order
        // of insertion.
        std::shuffle(numbers.begin(), numbers.end(), rng);
        // The zeros in front make byte order equal number order: K00002 comes before K00010, while
        // K2 would come after K10. Six characters also fit into a token uncut.
        auto key = [](int n) {
            char buf[9];
            std::snprintf(buf, sizeof buf, "K%05d", n);
            return std::string(buf);
        };
        NetlistTable table;
        for (int n : numbers) table.entries().push_back(entry(key(n), "M", "R", std::to_string(n)));
        table.sort_by(&NetlistEntry::timestamp);
        // Runs past both ends of the table. For size 3, n goes from 1 to 9: 2, 4 and 6 are found,
        // 1 lies before the first key, 3 and 5 lie between keys, and 7 to 9 lie after the last.
        // For size 0, all three searches must find nothing.
        for (int n = 1; n <= static_cast<int>(2 * size + 3); ++n) {
            const NetlistEntry* e = table.find(key(n));
            if (n % 2 == 0 && n <= static_cast<int>(2 * size)) {
                ASSERT_NE(e, nullptr) << size << " " << n;
                // The value holds the plain number, which shows that the entry found is the one
                // stored under this key.
                EXPECT_EQ(e->value.text(), std::to_string(n));
            } else {
                EXPECT_EQ(e, nullptr) << size << " " << n;
            }
        }
    }
}

}  // namespace
