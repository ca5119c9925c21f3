// Numbers of Gerber plots and NC drill files: an optional minus sign and a
// run of decimal digits of any length. They are kept as digits, so a
// coordinate or a code is never cut to fit a machine word: what the plot
// says is what is written again.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

namespace boardkit {

class PlotNumber {
public:
    // value * 10 + digit ('0' to '9').
    void push_digit(char digit) {
        if (digits_.empty() && digit == '0') return;
        digits_.push_back(digit);
    }
    void set_negative(bool negative) { negative_ = negative; }

    // The value equals n.
    bool is(unsigned long n) const;
    // The value is less than n.
    bool below(unsigned long n) const;
    // Adds n to a value that is not negative.
    void add(unsigned long n);
    // The value as "%0*d" writes it: a minus sign when negative, then leading
    // zeros up to `width` characters in all (-1200 in width 5 is "-1200").
    std::string padded(int width) const;

private:
    bool negative() const { return negative_ && !digits_.empty(); }
    std::string digits_;  // no leading zeros; empty for 0
    bool negative_ = false;
};

namespace plot_number_detail {
inline constexpr std::uint64_t kZeros = 0x3030303030303030, kAboveNine = 0x7676767676767676,
                               kLows = 0x7F7F7F7F7F7F7F7F, kHighs = 0x8080808080808080;
inline std::uint64_t eight_bytes(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}
}  // namespace plot_number_detail

// The run of digits that leads the eight characters at `p` (all eight
// readable), looked at in one go: how many digits lead them (8: all eight
// are digits) and, below eight, their value in `value`.
inline unsigned eight_digit_run(const char* p, unsigned& value) {
    using namespace plot_number_detail;
    const std::uint64_t d = eight_bytes(p) - kZeros;  // each digit's value in its byte
    // A byte below '0' wraps and one above '9' passes 0x7F: its high bit.
    // Only the first such byte counts, and no byte before it carries.
    const std::uint64_t other = (d | (d + kAboveNine)) & kHighs;
    if (other == 0) return 8;
    const unsigned digits = static_cast<unsigned>(std::countr_zero(other)) / 8;
    if (digits == 0) {
        value = 0;
        return 0;
    }
    // The digits moved up to the last bytes, zeros before them, then added
    // up in pairs, fours and eights.
    std::uint64_t v = d << (8 * (8 - digits));
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FF;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFF;
    v = (v * 10000 + (v >> 32)) & 0xFFFFFFFF;
    value = static_cast<unsigned>(v);
    return digits;
}

// How many of the first `digits` characters at `p` (eight readable) are
// zeros that lead them.
inline unsigned leading_zeros(const char* p, unsigned digits) {
    using namespace plot_number_detail;
    const std::uint64_t d = eight_bytes(p) - kZeros;
    const std::uint64_t nonzero = (((d & kLows) + kLows) | d) & kHighs;  // the high bit of each byte but 0
    return nonzero == 0 ? digits : std::min(digits, static_cast<unsigned>(std::countr_zero(nonzero)) / 8);
}

namespace plot_number_detail {
// ".000" to ".999", the point and decimals of an inch in mils.
inline constexpr std::array<char, 4000> kPointThousandths = [] {
    std::array<char, 4000> t{};
    for (int i = 0; i < 1000; ++i) {
        t[4 * i] = '.';
        t[4 * i + 1] = static_cast<char>('0' + i / 100);
        t[4 * i + 2] = static_cast<char>('0' + i / 10 % 10);
        t[4 * i + 3] = static_cast<char>('0' + i % 10);
    }
    return t;
}();
}  // namespace plot_number_detail

// Mils as decimal inches, three decimals: 1350 is "1.350", -25 is "-0.025";
// `at` has room for the text (12 characters for an int, 24 for a long).
// Answers the end of the text. Excellon holes and the fabrication set's
// Gerber apertures and holes are written so, a hundred thousand at a run:
// inline, the point and decimals one copy from a table.
inline char* decimal_inches(char* at, long mils) {
    if (mils < 0) *at++ = '-';
    const unsigned long m = mils < 0 ? 0UL - static_cast<unsigned long>(mils) : static_cast<unsigned long>(mils);
    if (m < 100000) {  // a board's own inches, below 100: in 32 bits, without a branch on the tens
        const unsigned v = static_cast<unsigned>(m), whole = v / 1000;
        const unsigned tens = whole / 10, tens_written = whole >= 10;
        at[0] = static_cast<char>('0' + (tens_written ? tens : whole - tens * 10));
        at[1] = static_cast<char>('0' + whole - tens * 10);
        at += 1 + tens_written;
        std::memcpy(at, &plot_number_detail::kPointThousandths[4 * (v - whole * 1000)], 4);
        return at + 4;
    }
    const unsigned long whole = m / 1000;
    at = std::to_chars(at, at + 20, whole).ptr;
    std::memcpy(at, &plot_number_detail::kPointThousandths[4 * (m - whole * 1000)], 4);
    return at + 4;
}

}  // namespace boardkit
