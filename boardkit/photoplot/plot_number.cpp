/*
 * Compares, adds to and writes decimal numbers as strings of digits, with zero as the empty
 * string; the comparisons rely on there being no leading zeros.
 */
#include "boardkit/photoplot/plot_number.h"

namespace boardkit {

namespace {
// Zero gives no digits, as in digits_, so is(0) matches.
std::string digits_of(unsigned long n) { return n == 0 ? std::string() : std::to_string(n); }
}  // namespace

bool PlotNumber::is(unsigned long n) const { return !negative() && digits_ == digits_of(n); }

bool PlotNumber::below(unsigned long n) const {
    if (negative()) return true;
    const std::string other = digits_of(n);
    // The longer run is the larger number; text order alone would put "10" before "9".
    if (digits_.size() != other.size()) return digits_.size() < other.size();
    return digits_ < other;
}

void PlotNumber::add(unsigned long n) {
    std::string sum;
    int carry = 0;
    auto a = digits_.rbegin();
    // Lowest digit first: 95 + 7 gives 2 carry 1, 0 carry 1, then 1, reversed below to 102.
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

std::string PlotNumber::padded(int width) const {
    std::string s;
    if (negative()) s.push_back('-');
    // Zero stores no digit but is written as one.
    const std::size_t digits = digits_.empty() ? 1 : digits_.size();
    if (width > 0 && s.size() + digits < static_cast<std::size_t>(width))
        s.append(static_cast<std::size_t>(width) - s.size() - digits, '0');
    if (digits_.empty()) {
        s.push_back('0');
    } else {
        s.append(digits_);
    }
    return s;
}

}  // namespace boardkit
