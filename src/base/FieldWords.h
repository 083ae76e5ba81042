#pragma once
// Numeric fields of up to eight bytes read a whole machine word at a time:
// the procedures and the aggregation read millions of them, and a loop over
// the characters costs a branch on each.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The units of a field of `width` (4..8) bytes as a numeric format of
// `decimals` (0..width - 2) decimals writes it: digits ending at the field's
// end, the point `decimals` places before it and blanks in front. Read with
// whole-word steps and no branch on the characters (the count of leading
// blanks changes from value to value); false for any other field. Little-
// endian machines only.
[[gnu::always_inline]] inline bool FormattedWordUnits(const char* field, std::size_t width, int decimals,
                                                      int64_t& units) {
    static_assert(std::endian::native == std::endian::little);
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    // The field in the top bytes of a word (its first character in the
    // lowest of them), blanks below it.
    uint32_t head = 0;
    uint32_t tail = 0;
    std::memcpy(&head, field, 4);
    std::memcpy(&tail, field + width - 4, 4);
    uint64_t v = head | (uint64_t{tail} << (8 * (width - 4)));
    if (width < 8) v = (v << (8 * (8 - width))) | (kOnes * ' ' >> (8 * width));
    // The point where the format puts it.
    bool formed = true;
    if (decimals > 0) {
        // The point out, what stands before it moved up one byte.
        const unsigned at = 7 - static_cast<unsigned>(decimals);
        formed = formed && static_cast<unsigned char>(v >> (8 * at)) == '.';
        const uint64_t below = (uint64_t{1} << (8 * at)) - 1;
        v = ((v & below) << 8) | (v & ~(below | (below + 1) * 0xFF)) | ' ';
    }
    // Leading blanks become zeros; blanks anywhere else do not.
    const uint64_t y = v ^ (kOnes * ' ');
    const uint64_t blanks = ~(((y & ~kHigh) + ~kHigh) | y | ~kHigh);
    const uint64_t blankBytes = (blanks >> 7) * 0xFF;
    // The decimals (or the last character) are no blanks.
    const uint64_t decimalBytes = ~uint64_t{0} << (8 * (8 - std::max(decimals, 1)));
    formed = formed && (blankBytes & (blankBytes + 1)) == 0 && (blanks & decimalBytes) == 0;
    v |= blanks >> 3;
    formed = formed && (v & (kOnes * 0xF0)) == kOnes * 0x30 &&
             (((v & (kOnes * 0x0F)) + kOnes * 6) & (kOnes * 0xF0)) == 0;
    if (!formed) return false;
    v -= kOnes * '0';
    v = (v * 10) + (v >> 8);
    v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
         (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
        32;
    units = static_cast<int64_t>(v);
    return true;
}

// The decimals a field of `width` (4..8) bytes shows: the characters after
// its last point, 0 when it has none. Found in the same word, without a loop.
[[gnu::always_inline]] inline int FieldWordDecimals(const char* field, std::size_t width) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    uint32_t head = 0;
    uint32_t tail = 0;
    std::memcpy(&head, field, 4);
    std::memcpy(&tail, field + width - 4, 4);
    // The field in the top bytes, as FormattedWordUnits puts it.
    const uint64_t v = (head | (uint64_t{tail} << (8 * (width - 4)))) << (8 * (8 - width));
    const uint64_t y = v ^ (kOnes * '.');
    // The high bit of each byte that is a point (none below the field: its
    // bytes there are 0).
    const uint64_t points = ~(((y & ~kHigh) + ~kHigh) | y | ~kHigh);
    if (points == 0) return 0;
    return std::countl_zero(points) / 8;
}
