// The summary's descriptors and column map, and its reading of a record.
#include "tests/screens/summary_fixture.h"

#include <string>

using namespace summary_test;

namespace {

class SummaryTablesTest : public SummaryFiles {};

TEST_F(SummaryTablesTest, LabelEntriesGiveNoDescriptorButStillCount) {
    add_field({1, 0, 'A', 5, 0, "", 5, 1, 1, 0x07});
    add_field({2, 0, 'L', 0, 0});
    add_field({2, 1, NATIONAL_TEXT, 8, 5, "", 8, 2});
    add_field({3, 0, 'L', 0, 0});
    add_field({4, 0, 'I', 4, 13});
    write_documents({});
    load_summary_tables(view_.tables, FORM);
    const SummaryTables& t = view_.tables;
    EXPECT_EQ(t.descriptor_count, 5);
    const int fields[][2] = {{1, 0}, {2, 1}, {4, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.descriptors[i].field, fields[i][0]) << i;
        EXPECT_EQ(t.descriptors[i].subfield, fields[i][1]) << i;
    }
    for (int i = 3; i < 5; ++i) {
        const FieldDescriptor zero{};
        EXPECT_EQ(std::memcmp(&t.descriptors[i], &zero, sizeof zero), 0) << i;
    }
    // Only the dictionary's two flag bits, and no mark of the 'I' field.
    EXPECT_EQ(t.descriptors[0].flags, 0x03);
    EXPECT_EQ(t.descriptors[2].flags, 0x00);
    EXPECT_EQ(t.descriptors[1].base, 5);
    EXPECT_EQ(t.descriptors[1].length, 8);
    EXPECT_EQ(t.descriptors[1].summary_width, 8);
    EXPECT_EQ(t.column_map[1], 0);
    EXPECT_EQ(t.column_map[2], 1);
    EXPECT_EQ(t.column_map[3], -1);
}

TEST_F(SummaryTablesTest, ColumnMapTakesTheLaterFieldAndKeepsToPositionsBelow80) {
    add_field({1, 0, 'A', 5, 0, "", 5, 3});
    add_field({2, 0, 'A', 5, 5, "", 5, 3});
    add_field({3, 0, 'A', 5, 10, "", 5, 79});
    add_field({4, 0, 'A', 5, 15, "", 5, 80});
    add_field({5, 0, 'A', 5, 20, "", 5, 255});
    add_field({6, 0, 'A', 5, 25, "", 5, 0});
    write_documents({});
    load_summary_tables(view_.tables, FORM);
    const SummaryTables& t = view_.tables;
    EXPECT_EQ(t.column_map[3], 1);
    EXPECT_EQ(t.column_map[79], 2);
    for (int p = 0; p < SUMMARY_COLUMN_MAP; ++p) {
        if (p != 3 && p != 79) {
            EXPECT_EQ(t.column_map[p], -1) << p;
        }
    }
}

TEST_F(SummaryTablesTest, ReadsTheRecordTheAddressTableNamesAndLeavesNothingOfAnEarlierOne) {
    add_field({1, 0, 'A', 5, 0});
    const std::string big(SUMMARY_PACKED_BYTES, 'x');
    // Document 0 first in the data file; 1 and 3 without a record; 4 too
    // long for the buffer; entries 6 and 7 point past the data file and
    // before its start.
    write_documents(
        {{0, {{1, 0, "zero"}}}, {2, {{1, 0, "two"}}}, {4, {{1, 0, big}}}, {5, {{1, 0, "five"}}}},
        {1 << 30, -5});
    load_summary_tables(view_.tables, FORM);
    struct Case {
        int32_t doc;
        const char* value; // null: no record
    } cases[] = {{0, "zero "}, {1, nullptr}, {2, "two  "}, {3, nullptr}, {4, nullptr},
                 {5, "five "}, {6, nullptr}, {7, nullptr}, {8, nullptr}, {-1, nullptr}};
    for (const Case& c : cases) {
        std::memset(view_.tables.document, 'q', DOCUMENT_BYTES);
        const RecordRead r = read_summary_document(view_.tables, c.doc, FORM);
        EXPECT_EQ(r, c.value ? RecordRead::ok : RecordRead::no_record) << "document " << c.doc;
        std::string want(DOCUMENT_BYTES, ' ');
        if (c.value) want.replace(0, 5, c.value);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(view_.tables.document), DOCUMENT_BYTES), want)
            << c.doc;
    }
}

} // namespace
