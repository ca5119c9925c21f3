// The numbers of the exports' texts (the picture's steps, the JSON fields,
// the KiCad board's millimetres), their digits formed in place in the
// output's buffer. A board's text is mostly numbers of one to five digits,
// millions of them, so each is a few comparisons and two-digit copies
// rather than a general conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace boardkit::decimal {

inline constexpr char kDigitPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";

// The unit of put_mm(): 0.0001 mm, in which every length in mils is exact.
inline constexpr long long kUnitsPerMm = 10000;

// The longest number put_signed() writes: a sign and 19 digits.
inline constexpr std::size_t kLongestSigned = 20;
// The longest number put_mm() writes: a sign, 6 whole digits, a point and 4 places.
inline constexpr std::size_t kLongestMm = 12;

// The digits of `v`, below 100,000 (a board's coordinates, sizes and
// counts), at `at`; answers their end. The leading digits of a longer one
// come from a multiplication by a scaled reciprocal of a power of ten, the
// quotient above bit 32 and the remainder's fraction below it, which each
// multiplication by 100 turns into the next two digits: one multiplication
// a pair, where a division would take two and a subtraction. Exact for
// every number below 100,000.
inline char* put_below_100000(char* at, std::uint32_t v) {
    constexpr std::uint64_t kFraction = 0xFFFFFFFFu;
    constexpr std::uint64_t kPerHundred = 42949673;  // 2^32 / 100, rounded up
    constexpr std::uint64_t kPerTenThousand = 429497;  // 2^32 / 10,000, rounded up
    if (v < 100) {
        if (v < 10) {
            *at = static_cast<char>('0' + v);
            return at + 1;
        }
        std::memcpy(at, kDigitPairs + 2 * v, 2);
        return at + 2;
    }
    if (v < 10000) {
        std::uint64_t t = v * kPerHundred;
        if (v < 1000) {
            *at++ = static_cast<char>('0' + (t >> 32));
        } else {
            std::memcpy(at, kDigitPairs + 2 * (t >> 32), 2);
            at += 2;
        }
        t = (t & kFraction) * 100;
        std::memcpy(at, kDigitPairs + 2 * (t >> 32), 2);
        return at + 2;
    }
    std::uint64_t t = v * kPerTenThousand;
    *at = static_cast<char>('0' + (t >> 32));
    t = (t & kFraction) * 100;
    std::memcpy(at + 1, kDigitPairs + 2 * (t >> 32), 2);
    t = (t & kFraction) * 100;
    std::memcpy(at + 3, kDigitPairs + 2 * (t >> 32), 2);
    return at + 5;
}

// A 16-bit field of a record (a coordinate, a width, a NetId) in decimal,
// '-' before a negative one.
inline char* put_short(char* at, std::int32_t v) {
    if (v < 0) {
        *at++ = '-';
        v = -v;
    }
    return put_below_100000(at, static_cast<std::uint32_t>(v));
}

// How many decimal digits `u` has (1 for 0).
inline int digit_count(std::uint64_t u) {
    int n = 1;
    for (; u >= 10000; u /= 10000) n += 4;
    return n + (u >= 10) + (u >= 100) + (u >= 1000);
}

// The digits of `u` at `at`; answers their end. Numbers below 100,000 as
// put_below_100000(); longer ones by their length, found by comparisons,
// which do not wait on each other as divisions would, then two digits at a
// time from the right.
inline char* put_unsigned(char* at, std::uint64_t u) {
    static constexpr std::uint64_t kPowersOfTen[] = {10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL,
            10000000ULL, 100000000ULL, 1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL,
            10000000000000ULL, 100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL,
            100000000000000000ULL, 1000000000000000000ULL, 10000000000000000000ULL};
    if (u < 100000) return put_below_100000(at, static_cast<std::uint32_t>(u));
    std::size_t digits = 6;
    while (digits <= std::size(kPowersOfTen) && u >= kPowersOfTen[digits - 1]) ++digits;
    char* const end = at + digits;
    char* p = end;
    for (; u >= 100; u /= 100) std::memcpy(p -= 2, kDigitPairs + 2 * (u % 100), 2);
    if (u >= 10)
        std::memcpy(p - 2, kDigitPairs + 2 * u, 2);
    else
        p[-1] = static_cast<char>('0' + u);
    return end;
}

// `v` in decimal, '-' before a negative one.
inline char* put_signed(char* at, long long v) {
    std::uint64_t u = static_cast<std::uint64_t>(v);
    if (v < 0) {
        *at++ = '-';
        u = 0 - u;
    }
    return put_unsigned(at, u);
}

// A length in units of 0.0001 mm as millimetres: the whole millimetres,
// then up to four places with the trailing zeros left off (none and no
// point for a whole length). Board lengths are below 2^32 units.
inline char* put_mm(char* at, long long units) {
    if (units < 0) *at++ = '-';
    const std::uint32_t u = static_cast<std::uint32_t>(units < 0 ? -units : units);
    const std::uint32_t whole = u / std::uint32_t{kUnitsPerMm}, frac = u % std::uint32_t{kUnitsPerMm};
    at = put_unsigned(at, whole);
    if (frac == 0) return at;
    *at++ = '.';
    std::memcpy(at, kDigitPairs + 2 * (frac / 100), 2);
    std::memcpy(at + 2, kDigitPairs + 2 * (frac % 100), 2);
    const int places = frac % 10 != 0 ? 4 : frac % 100 != 0 ? 3 : frac % 1000 != 0 ? 2 : 1;
    return at + places;
}

}  // namespace boardkit::decimal
