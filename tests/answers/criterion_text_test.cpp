// Criteria written as command-line text: the query rows they make, and the
// texts refused with their reasons.
#include "answers/criterion_text.h"

#include "charset/charset.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Takes n raw bytes of a row from offset at. The explicit length keeps zero bytes and blanks, so a
// comparison sees the place exactly as the row holds it.
std::string bytes(const uint8_t* row, int at, int n) {
    return std::string(reinterpret_cast<const char*>(row) + at, size_t(n));
}

// The value field as a row holds it: right-aligned in 80.
std::string value_field(const std::string& stored) {
    // The subtraction is unsigned, so stored may be at most QR_VALUE_LEN bytes; a longer one would
    // wrap round to a huge count. Four stored digits get QR_VALUE_LEN - 4 blanks before them.
    return std::string(QR_VALUE_LEN - stored.size(), ' ') + stored;
}

// The demo archive is loaded on the first call and shared by later callers. After a failed load
// the flag stays false, so the next call tries again and reports again. EXPECT is used because
// ASSERT cannot stand in a function that returns a value.
const ArchiveForms& demo_forms() {
    static ArchiveForms forms;
    static bool loaded = false;
    if (!loaded) {
        std::string why;
        loaded = forms.load(STATION_DEMO_DIR, why);
        EXPECT_TRUE(loaded) << why;
    }
    return forms;
}

TEST(CriterionText, RowsHoldWhatTheQueryFormWouldHold) {
    // An argument reads form:field:subfield:operator:value, and one without colons is all value.
    // Form 1002 packs two digits to a byte, 0x10 0x02. Field 5 is the digit byte 0x85,
    // right-aligned in three. A one-character operator is right-aligned in two, and a part left
    // out is blank.
    const struct {
        const char* arg;
        std::string form, field, subfield, op, value;
    } cases[] = {
        {"کتابخانه", "  ", "   ", "   ", "  ", value_field(charset::national("کتابخانه"))},
        {"1002:5::>=:۱۳۷۱", "\x10\x02", "  \x85", "   ", ">=", value_field("\x81\x83\x87\x81")},
        {"2001:6:1::وزارت", "\x20\x01", "  \x86", "  \x81", "  ",
         value_field(charset::national("وزارت"))},
        {"1002:5::<:1371", "\x10\x02", "  \x85", "   ", " <", value_field("\x81\x83\x87\x81")},
        // the whole value
        {"1002:7::=:نشر نی", "\x10\x02", "  \x87", "   ", " =",
         value_field(charset::national("نشر نی"))},
        // what the set writes as its own letters is taken, as mkarchive takes it
        {"1002:7:::مسئول", "\x10\x02", "  \x87", "   ", "  ",
         value_field(charset::national("مسیول"))},
        // a field of a Latin type is searched with the text as it stands
        {"1002:3:::Kings", "\x10\x02", "  \x83", "   ", "  ", value_field("Kings")},
        {"1002:4:::978-964", "\x10\x02", "  \x84", "   ", "  ", value_field("978-964")},
        // a text may hold colons of its own
        {"1002:3:::a:b", "\x10\x02", "  \x83", "   ", "  ", value_field("a:b")},
    };
    CriterionTextOptions options;
    // The forms give each field's type, which decides whether a value is converted to the national
    // set or kept as Latin bytes, as for fields 3 and 4.
    options.forms = &demo_forms();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        uint8_t row[QUERY_ROW_BYTES];
        std::string why;
        // The row starts uninitialised, so a refusal has to end the test before its bytes are
        // read.
        ASSERT_TRUE(criterion_row(c.arg, options, row, why)) << why;
        EXPECT_EQ(bytes(row, QR_FORM, 2), c.form);
        EXPECT_EQ(bytes(row, QR_FIELD, 3), c.field);
        EXPECT_EQ(bytes(row, QR_SUBFIELD, 3), c.subfield);
        EXPECT_EQ(bytes(row, QR_OPERATOR, 2), c.op);
        EXPECT_EQ(bytes(row, QR_VALUE, QR_VALUE_LEN), c.value);
        // Each of these rows belongs to query 1, written as a digit byte right-aligned in three.
        EXPECT_EQ(bytes(row, QR_QUERY, 3), "  \x81");
    }
}

TEST(CriterionText, BadCriteriaAreRefusedWithTheirReason) {
    // Each reason is a fragment of the message, not the whole of it. Positions count bytes from 1:
    // the three letters before the stray 0xD8 take two bytes each, so it stands at 7. Field 3 is
    // Latin and checked byte by byte, so the ï of naïve is reported by its first byte, 0xC3.
    const struct {
        const char* arg;
        const char* reason;
    } cases[] = {
        {"", "needs a value"},
        {"1002:5:::", "needs a value"},
        {"12:5:::x", "not four digits"},
        {"1002:x:::y", "field 'x' is not a number"},
        {"1002:5:240::y", "subfield '240' is not a number from 0 to 239"},
        {"1002::1::y", "a subfield needs its field"},
        {":5:::y", "a field needs its form code"},
        {"1002:5::==:۱", "unknown operator '=='"},
        {"1002:5::=>:۱", "unknown operator '=>'"},
        // characters the station's set cannot hold, named
        {"کتاب😀", "U+1F600 '😀' is not in the station's character set"},
        {"\xff\xfe", "byte 0xFF at 1 of the text is not UTF-8"},
        {"کتا\xd8", "byte 0xD8 at 7 of the text is not UTF-8"},
        {"a\tb", "U+0009 is not in the station's character set"},
        {"\xed\xa0\x80", "byte 0xED at 1 of the text is not UTF-8"}, // a surrogate
        {"1002:3:::ab\xff", "byte 0xFF is not a character of Latin text"},
        {"1002:3:::naïve", "byte 0xC3 is not a character of Latin text"},
        {"1002:3:::ab\x7f", "byte 0x7F is not a character of Latin text"}, // DEL
        {"1002:3:::ab\x1f", "byte 0x1F is not a character of Latin text"},
        {"1002:::<:۱", "give the form code and the field"},
        {"9999::::x", "no form 9999"},
        {"1002:5:2::x", "form 1002 has no field 5.2"},
        {"\"۱\"", "earlier query"},
    };
    CriterionTextOptions options;
    options.forms = &demo_forms();
    for (const auto& c : cases) {
        uint8_t row[QUERY_ROW_BYTES];
        std::string why;
        EXPECT_FALSE(criterion_row(c.arg, options, row, why)) << c.arg;
        // Looking for the fragment makes a criterion refused for some other reason fail too.
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.arg << ": " << why;
    }
    uint8_t row[QUERY_ROW_BYTES];
    std::string why;
    // Eighty characters fill the value place exactly and one more is refused. A bare value names
    // no form, so it is accepted with no forms given.
    EXPECT_TRUE(criterion_row(std::string(80, 'x'), {true, nullptr}, row, why)) << why;
    EXPECT_FALSE(criterion_row(std::string(81, 'x'), {true, nullptr}, row, why));
}

TEST(CriterionText, ConnectivesJoinTheRowBeforeToTheOneAfter) {
    // A connective is kept in the row before it, and the last row has a blank. For a | b & c d the
    // rows hold |, & and &, the last one supplied because nothing stands between c and d.
    const struct {
        std::vector<std::string> args;
        std::string connectives; // of each row
        const char* refused;     // nullptr: accepted
    } cases[] = {
        {{"a"}, " ", nullptr},
        {{"a", "b"}, "& ", nullptr},
        {{"a", "|", "b", "&", "c", "d"}, "|&& ", nullptr},
        {{}, "", "no criterion"},
        {{"&", "a"}, "", "stands between two criteria"},
        {{"a", "|", "&", "b"}, "", "stands between two criteria"},
        {{"a", "|"}, "", "joins nothing"},
        {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}, "", "at most 10"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> rows;
        std::string why;
        const bool ok = query_rows_from_text(c.args, {true, nullptr}, rows, why);
        EXPECT_EQ(ok, c.refused == nullptr) << why;
        if (!ok) {
            // A refused list is checked by its reason alone; its rows are not looked at.
            EXPECT_NE(why.find(c.refused), std::string::npos) << why;
            continue;
        }
        std::string connectives;
        // The rows lie end to end in one vector, so row r starts at r * QUERY_ROW_BYTES.
        for (size_t r = 0; r < rows.size() / QUERY_ROW_BYTES; ++r)
            connectives += char(rows[r * QUERY_ROW_BYTES + QR_CONNECTIVE]);
        EXPECT_EQ(connectives, c.connectives);
    }
}

} // namespace
