// Numbers of Gerber plots and NC drill files: an optional minus sign and a
// run of decimal digits of any length. They are kept as digits, so a
// coordinate or a code is never cut to fit a machine word: what the plot
// says is what is written again.
#pragma once

#include <array>
#include <charconv>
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
    const unsigned long whole = m / 1000;
    if (whole < 10) {  // the common case, a board's own inches
        *at++ = static_cast<char>('0' + whole);
    } else if (whole < 100) {
        *at++ = static_cast<char>('0' + whole / 10);
        *at++ = static_cast<char>('0' + whole % 10);
    } else {
        at = std::to_chars(at, at + 20, whole).ptr;
    }
    std::memcpy(at, &plot_number_detail::kPointThousandths[4 * (m - whole * 1000)], 4);
    return at + 4;
}

}  // namespace boardkit
