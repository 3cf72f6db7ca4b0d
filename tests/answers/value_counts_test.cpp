// The count of a field's distinct values: what a stored value is, one
// count per document, and the order of the ranking.
#include "answers/value_counts.h"

#include "charset/charset.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Doc {
    uint8_t b[DOCUMENT_BYTES];
    Doc() { std::memset(b, ' ', sizeof b); }
    Doc& at(int offset, const std::string& bytes) {
        std::memcpy(b + offset, bytes.data(), bytes.size());
        return *this;
    }
};

TEST(ValueCounts, AStoredValueLosesTheBlanksAroundIt) {
    const struct {
        uint8_t type;
        std::string bytes; // the field's 10 bytes
        std::string value;
    } cases[] = {
        {TYPE_TEXT_NATIONAL, "    " + std::string("\xA8\xA9\xAA"), "\xA8\xA9\xAA"},
        {TYPE_NUMBER_NATIONAL, "      \x81\x83\x87\x81", "\x81\x83\x87\x81"},
        // as a query row holds it: no blank at either end
        {TYPE_TEXT_LATIN, "  ab cd   ", "ab cd"},
        {TYPE_TEXT_LATIN, std::string("ab\0\0\0\0\0\0\0\0", 10), "ab"},
        {TYPE_NUMBER_LATIN, "   12 34  ", "12 34"},
        {TYPE_TEXT_NATIONAL, "          ", ""},
    };
    for (const auto& c : cases) {
        Doc d;
        d.at(100, c.bytes);
        const FieldDescriptor f{1, 0, c.type, 0, 100, 10, 10, 1, 0, 0};
        EXPECT_EQ(stored_value(f, d.b, 0), c.value) << c.bytes;
    }
    const FieldDescriptor outside{1, 0, TYPE_TEXT_LATIN, 0, DOCUMENT_BYTES - 5, 10, 10, 1, 0, 0};
    EXPECT_EQ(stored_value(outside, Doc().b, 0), "");
}

TEST(ValueCounts, RankedByDocumentsThenByValueEachDocumentCountedOnce) {
    // A field of three occurrences of 4 bytes from offset 0.
    const FieldDescriptor f{5, 0, TYPE_TEXT_LATIN, 0, 0, 4, 4, 3, 0, 0};
    const std::vector<std::vector<std::string>> documents = {
        {"bb", "bb", "aa"},                                  // bb twice in one document counts once
        {"aa", "", ""},     {"cc", "bb", ""},  {"", "", ""}, // no value
        {"dd", "", "cc"},   {"\xB0x", "", ""},               // ░ after the Latin letters
    };
    ValueCounter counter(f);
    for (const auto& occurrences : documents) {
        Doc d;
        for (size_t k = 0; k < occurrences.size(); ++k)
            d.at(int(k) * 4, occurrences[k]);
        counter.add(d.b);
    }
    const std::vector<std::pair<std::string, int>> expected = {
        {"aa", 2}, {"bb", 2}, {"cc", 2}, {"dd", 1}, {"\xB0x", 1}};
    std::vector<std::pair<std::string, int>> got;
    for (const ValueCount& v : counter.ranking())
        got.emplace_back(v.value, v.documents);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(counter.documents(), 6);
    EXPECT_EQ(counter.without_value(), 1);
}

TEST(ValueCounts, NationalValuesCompareAsStoredWhateverTheirPadding) {
    // The same year right-aligned in fields of the same place: one value.
    const FieldDescriptor year{5, 0, TYPE_NUMBER_NATIONAL, 0, 10, 6, 6, 1, 0, 0};
    ValueCounter counter(year);
    for (const char* y : {"۱۳۷۱", "۱۳۷۱", "۱۴۰۲", "۹۹"}) {
        Doc d;
        d.at(10, charset::national_right(y, 6));
        counter.add(d.b);
    }
    const std::vector<ValueCount> r = counter.ranking();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].value, charset::national("۱۳۷۱"));
    EXPECT_EQ(r[0].documents, 2);
    EXPECT_EQ(r[0].text, "۱۳۷۱");
    // Equal counts by the text: "۱۴۰۲" before "۹۹".
    EXPECT_EQ(r[1].value, charset::national("۱۴۰۲"));
    EXPECT_EQ(r[2].value, charset::national("۹۹"));
}

// Persian values stored in visual order end, in their bytes, with their
// first letter: ordered by the stored bytes they would sort by their last
// letters. Equal counts go by the reading-order text, code point by code
// point: the Arabic letters in their order, then the Persian ones after
// them (پ U+067E after ت U+062A, ی U+06CC last).
TEST(ValueCounts, EqualCountsAreOrderedByTheirReadingOrderText) {
    const FieldDescriptor name{2, 0, TYPE_TEXT_NATIONAL, 0, 0, 20, 20, 1, 0, 0};
    ValueCounter counter(name);
    for (const char* v : {"یزدانی", "بهرامی", "تهرانی", "پاکزاد", "احمدی", "احمدی"}) {
        Doc d;
        d.at(0, charset::national_right(v, 20));
        counter.add(d.b);
    }
    std::vector<std::string> got;
    for (const ValueCount& v : counter.ranking())
        got.push_back(v.text);
    EXPECT_EQ(got, (std::vector<std::string>{"احمدی", "بهرامی", "تهرانی", "پاکزاد", "یزدانی"}));
    // By the stored bytes, the last letters (ی, ی, ی, د, ی) would have
    // put پاکزاد first.
    EXPECT_LT(charset::national("پاکزاد"), charset::national("بهرامی"));
}

} // namespace
