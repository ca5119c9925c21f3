// The exports' numbers against the standard library's: every digit count
// and sign, the edges between the short and the long paths, and KiCad's
// millimetres with their trailing zeros left off.
#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

#include "boardkit/format/decimal_text.h"

namespace {

// The put functions return the end of what they wrote, so the string is built from that range and
// needs no terminator. The longest value, LLONG_MIN, takes 20 characters of the 32.
std::string signed_text(long long v) {
    char digits[32];
    return std::string(digits, boardkit::decimal::put_signed(digits, v));
}

std::string reference(long long v) {
    char digits[32];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
}

std::string mm_text(long long units) {
    char digits[32];
    return std::string(digits, boardkit::decimal::put_mm(digits, units));
}

TEST(DecimalText, EveryNumberUpToAMillionAndBothSigns) {
    for (long long v = 0; v <= 1000000; ++v) {
        // ASSERT ends the test at the first mismatch, so a broken digit path does not report a
        // million failures.
        ASSERT_EQ(signed_text(v), reference(v));
        ASSERT_EQ(signed_text(-v), reference(-v));
    }
}

TEST(DecimalText, EveryRecordFieldOfSixteenBits) {
    // The range joins signed and unsigned 16-bit values, from -32768 to 65535.
    for (long long v = -32768; v <= 65535; ++v) {
        char digits[32];
        ASSERT_EQ(std::string(digits, boardkit::decimal::put_short(digits, static_cast<std::int32_t>(v))),
                reference(v));
    }
}

TEST(DecimalText, EveryPowerOfTenAndItsNeighboursToTheLimits) {
    // p is unsigned because the step after 10^18 makes 10^19, which overflows a signed long long
    // but still fits here and ends the loop.
    for (unsigned long long p = 1; p <= 1000000000000000000ULL; p *= 10)
        for (const long long v : {static_cast<long long>(p) - 1, static_cast<long long>(p),
                                  static_cast<long long>(p) + 1}) {
            EXPECT_EQ(signed_text(v), reference(v));
            EXPECT_EQ(signed_text(-v), reference(-v));
        }
    EXPECT_EQ(signed_text(LLONG_MAX), reference(LLONG_MAX));
    // LLONG_MIN is passed directly, since negating it would overflow.
    EXPECT_EQ(signed_text(LLONG_MIN), reference(LLONG_MIN));
    char digits[32];
    // ULLONG_MAX does not fit the long long that reference() takes, so its digits are spelled out.
    EXPECT_EQ(std::string(digits, boardkit::decimal::put_unsigned(digits, ULLONG_MAX)), "18446744073709551615");
}

TEST(DecimalText, MillimetresKeepTheirPlacesWithoutTrailingZeros) {
    const struct {
        long long units;
        const char* text;
    } cases[] = {
            {0, "0"},          {1, "0.0001"},      {10, "0.001"},         {100, "0.01"},
            {1000, "0.1"},     {10000, "1"},       {254, "0.0254"},       {-254, "-0.0254"},
            {12700, "1.27"},   {-127000, "-12.7"}, {8323290, "832.329"},  {99990000, "9999"},
            {10001, "1.0001"}, {-10010, "-1.001"}, {4294967295, "429496.7295"},
    };
    for (const auto& c : cases) EXPECT_EQ(mm_text(c.units), c.text) << c.units;
    // Every length in mils a board holds, as "%.4f" with its zeros cut.
    for (long long mils = -32768; mils <= 32767; ++mils) {
        char expected[32];
        // A mil is 0.0254 mm, or 254 units, so four decimals hold each length exactly: 50 mils
        // print as "1.2700" and are cut to "1.27".
        std::snprintf(expected, sizeof expected, "%.4f", static_cast<double>(mils) * 0.0254);
        std::string text = expected;
        while (text.back() == '0') text.pop_back();
        // The zero cutting stops at the point, so 5000 mils leave "127." here.
        if (text.back() == '.') text.pop_back();
        if (text == "-0") text = "0";
        ASSERT_EQ(mm_text(mils * 254), text) << mils;
    }
}

}  // namespace
