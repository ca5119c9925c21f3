/*
 * Compares, increases and prints a number of any length kept as decimal digits, with zero as the
 * empty string and no leading zeros.
 */
#include "boardkit/plot_number.h"

namespace boardkit {

namespace {
std::string digits_of(unsigned long n) { return n == 0 ? std::string() : std::to_string(n); }
}  // namespace

bool PlotNumber::is(unsigned long n) const { return !negative() && digits_ == digits_of(n); }

bool PlotNumber::below(unsigned long n) const {
    if (negative()) return true;
    const std::string other = digits_of(n);
    // More digits means a larger number; text order is right only at equal length, as "9" sorts
    // after "10".
    if (digits_.size() != other.size()) return digits_.size() < other.size();
    return digits_ < other;
}

// Adds from the last digit: 95 + 7 writes 2, 0, 1, reversed afterwards.
void PlotNumber::add(unsigned long n) {
    std::string sum;
    int carry = 0;
    auto a = digits_.rbegin();
    for (; a != digits_.rend() || n != 0 || carry != 0;) {
        int d = carry + static_cast<int>(n % 10);
        if (a != digits_.rend()) d += *a++ - '0';
        n /= 10;
        carry = d / 10;
        sum.push_back(static_cast<char>('0' + d % 10));
    }
    digits_.assign(sum.rbegin(), sum.rend());
    while (!digits_.empty() && digits_.front() == '0') digits_.erase(digits_.begin());
}

// The sign counts towards the width and precedes the zeros: -5 at width 4 gives "-005".
std::string PlotNumber::padded(int width) const {
    std::string s = negative() ? "-" : "";
    const std::string& digits = digits_.empty() ? std::string("0") : digits_;
    const std::size_t used = s.size() + digits.size();
    if (width > 0 && used < static_cast<std::size_t>(width)) s.append(static_cast<std::size_t>(width) - used, '0');
    return s + digits;
}

}  // namespace boardkit
