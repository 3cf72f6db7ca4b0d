// The checks of the criterion box: what the operator may type for a row's
// form code, field, subfield and operator, and how the row stores it.
#include "screens/criterion_box.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string nat(const char* ascii) {
    std::string s(ascii);
    for (char& c : s)
        if (c >= '0' && c <= '9') c = char(0x80 + (c - '0'));
    return s;
}

TEST(CriterionBox, FormCodeIsFourDigitsPackedOrNothing) {
    uint8_t out[2] = {0xEE, 0xEE};
    ASSERT_TRUE(criterion_form_code(nat("1001"), out));
    EXPECT_EQ(out[0], 0x10);
    EXPECT_EQ(out[1], 0x01);
    ASSERT_TRUE(criterion_form_code(nat("  12"), out));
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0x12);
    ASSERT_TRUE(criterion_form_code("    ", out));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    for (std::string bad : {nat("1 01"), std::string("1001"), nat("12") + "a ", nat("10") + "  "})
        EXPECT_FALSE(criterion_form_code(bad, out)) << bad;
}

TEST(CriterionBox, FieldNumbersAreRightAlignedNationalDigits) {
    uint8_t out[3];
    ASSERT_TRUE(criterion_number(nat("  7"), out));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), nat("  7"));
    ASSERT_TRUE(criterion_number(std::string("\0\0\0", 3), out));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "   ");
    EXPECT_FALSE(criterion_number(nat("7  "), out));
    EXPECT_FALSE(criterion_number("  7", out)) << "Latin digits are not the station's field numbers";
}

TEST(CriterionBox, OperatorsAreStoredRightAligned) {
    struct Case {
        const char* typed;
        bool valid;
        const char* stored;
    } cases[] = {{"< ", true, " <"}, {" <", true, " <"}, {"> ", true, " >"}, {"=<", true, "=<"},
                 {">=", true, ">="}, {"# ", true, " #"}, {"  ", true, "  "}, {"<=", false, ""},
                 {"==", false, ""},  {"a ", false, ""},  {"<>", false, ""}, {"= ", true, " ="}};
    for (const Case& c : cases) {
        uint8_t out[2] = {'?', '?'};
        EXPECT_EQ(criterion_operator(c.typed, out), c.valid) << c.typed;
        if (c.valid) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), c.stored) << c.typed;
        }
    }
}

TEST(CriterionBox, AnOperatorNeedsAFormCodeAndAField) {
    struct Case {
        const char* form;
        const char* field;
        const char* op;
        bool refused;
    } cases[] = {{"1002", "  5", " >", false}, {"    ", "  5", " >", true}, {"1002", "   ", " >", true},
                 {"    ", "   ", "=<", true},  {"    ", "   ", "  ", false}, {"1002", "   ", "  ", false}};
    for (const Case& c : cases)
        EXPECT_EQ(operator_without_field(nat(c.form), nat(c.field), c.op), c.refused)
            << c.form << "|" << c.field << "|" << c.op;
}

} // namespace
