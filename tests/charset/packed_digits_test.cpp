// Packed decimal digits over their whole range: every digit in the high and
// the low nibble, both ways, with ASCII and national zeros, for even and odd
// counts. The expected bytes are read from the format itself: two digits a
// byte, the first in the high nibble; for an odd count the first byte holds
// the first digit whole.
#include "charset/packed_digits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string digits_of(int value, int n, uint8_t zero) {
    std::string s(size_t(n), '\0');
    for (int i = n - 1; i >= 0; --i, value /= 10) s[size_t(i)] = char(zero + value % 10);
    return s;
}

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(PackedDigits, EveryDigitInEitherNibbleBothWays) {
    for (uint8_t zero : {uint8_t('0'), uint8_t(0x80)}) {
        for (int high = 0; high <= 9; ++high)
            for (int low = 0; low <= 9; ++low) {
                SCOPED_TRACE(std::to_string(high) + std::to_string(low) + " zero " +
                             std::to_string(zero));
                const std::string text = {char(zero + high), char(zero + low)};
                uint8_t packed[2] = {0, 0xEE};
                pack_digits(packed, bytes(text), 2, zero);
                EXPECT_EQ(packed[0], uint8_t(high * 16 + low));
                EXPECT_EQ(packed[1], 0xEE) << "one byte for two digits";
                uint8_t out[3] = {0, 0, 0xEE};
                unpack_digits(out, packed, 2, zero);
                EXPECT_EQ(out[0], uint8_t(zero + high));
                EXPECT_EQ(out[1], uint8_t(zero + low));
                EXPECT_EQ(out[2], 0xEE);
            }
    }
}

TEST(PackedDigits, AnOddCountKeepsTheFirstDigitWholeInTheFirstByte) {
    struct Case {
        const char* text;
        std::vector<uint8_t> packed;
    };
    const Case cases[] = {
        {"7", {0x07}},
        {"9", {0x09}},
        {"123", {0x01, 0x23}},
        {"989", {0x09, 0x89}},
        {"12345", {0x01, 0x23, 0x45}},
        {"99999", {0x09, 0x99, 0x99}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int n = int(std::strlen(c.text));
        std::vector<uint8_t> packed(c.packed.size() + 1, 0xEE);
        pack_digits(packed.data(), reinterpret_cast<const uint8_t*>(c.text), n, '0');
        EXPECT_EQ(std::vector<uint8_t>(packed.begin(), packed.end() - 1), c.packed);
        EXPECT_EQ(packed.back(), 0xEE);
        std::string out(size_t(n) + 1, '#');
        unpack_digits(reinterpret_cast<uint8_t*>(out.data()), c.packed.data(), n, '0');
        EXPECT_EQ(out, std::string(c.text) + "#");
    }
}

TEST(PackedDigits, EveryFormCodeComesBackAndShowsWithoutLeadingZeros) {
    for (int code = 0; code <= 9999; ++code) {
        const std::string text = digits_of(code, 4, '0');
        uint8_t packed[2];
        pack_digits(packed, bytes(text), 4, '0');
        ASSERT_EQ(packed[0], uint8_t((code / 1000) * 16 + code / 100 % 10)) << code;
        ASSERT_EQ(packed[1], uint8_t((code / 10 % 10) * 16 + code % 10)) << code;
        uint8_t shown[4];
        unpack_for_display(shown, packed, 4, '0');
        std::string want = std::to_string(code);
        want = std::string(4 - want.size(), ' ') + want;
        if (code == 0) want = "    ";
        ASSERT_EQ(std::string(reinterpret_cast<char*>(shown), 4), want) << code;
        // And typed back as shown, blanks for the leading zeros.
        uint8_t again[2];
        pack_from_display(again, shown, 4, '0');
        ASSERT_EQ(again[0], packed[0]) << code;
        ASSERT_EQ(again[1], packed[1]) << code;
    }
}

TEST(PackedDigits, NationalDigitsPackAsTheirValues) {
    const std::string national = {char(0x89), char(0x88), char(0x80), char(0x81)}; // ۹۸۰۱
    uint8_t packed[2];
    pack_digits(packed, bytes(national), 4, 0x80);
    EXPECT_EQ(packed[0], 0x98);
    EXPECT_EQ(packed[1], 0x01);
    uint8_t shown[4];
    unpack_for_display(shown, packed, 4, 0x80);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(shown), 4), national);
    const uint8_t leading[2] = {0x00, 0x09};
    unpack_for_display(shown, leading, 4, 0x80);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(shown), 4), std::string("   ") + char(0x89));
}

} // namespace
