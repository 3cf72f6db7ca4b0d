// A form's records read from an archive directory with nothing but reads:
// live records only, in key order, and the document reader over them.
#include "answers/archive_forms.h"

#include "answers/export_formats.h"
#include "charset/charset.h"
#include "archive/document_reader.h"
#include "answers/export_formats.h"
#include "tests/platform/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

class ArchiveFormsTest : public TempDirTest {};

TEST_F(ArchiveFormsTest, OnlyLiveWholeRecordsAreRead) {
    // Header, a live record, a free one (its link in the first four
    // bytes), a live one, and half a record at the end.
    constexpr int L = 8;
    std::string file(L, 'h');
    file += std::string(4, '\0') + "live";
    file += std::string("\xff\xff\xff\xff", 4) + "free";
    file += std::string(4, '\0') + "next";
    file += std::string(4, '\0') + "ha";
    std::ofstream(dir_ / "R.dat", std::ios::binary) << file;
    std::vector<std::vector<uint8_t>> records;
    ASSERT_TRUE(read_live_records((dir_ / "R.dat").string(), L, records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(std::string(records[0].begin() + 4, records[0].end()), "live");
    EXPECT_EQ(std::string(records[1].begin() + 4, records[1].end()), "next");
    EXPECT_FALSE(read_live_records((dir_ / "missing.dat").string(), L, records));
}

TEST_F(ArchiveFormsTest, TheDemoArchiveGivesEachFormItsFieldsInKeyOrderAndItsTitle) {
    ArchiveForms forms;
    std::string why;
    ASSERT_TRUE(forms.load(STATION_DEMO_DIR, why)) << why;
    const uint8_t books[2] = {0x10, 0x02};
    const FormRecords f = forms.form(books);
    ASSERT_EQ(f.dictionary.size(), 13u);
    for (size_t i = 1; i < f.dictionary.size(); ++i)
        EXPECT_LT(
            std::memcmp(f.dictionary[i - 1].bytes + DD_FORM, f.dictionary[i].bytes + DD_FORM, 4),
            0);
    ASSERT_TRUE(f.has_docno);
    EXPECT_EQ(make_export_form(f).title, "کتاب‌ها");
    const uint8_t year[4] = {0x10, 0x02, 5, 0};
    ASSERT_NE(forms.find(year), nullptr);
    EXPECT_EQ(forms.find(year)->type(), TYPE_NUMBER_NATIONAL);
    const uint8_t none[4] = {0x10, 0x02, 5, 1};
    EXPECT_EQ(forms.find(none), nullptr);
    const uint8_t unknown[2] = {0x99, 0x99};
    EXPECT_TRUE(forms.form(unknown).dictionary.empty());

    // Document 1 is the Shahnameh, of 1337.
    DocumentReader reader;
    ASSERT_TRUE(reader.open(std::string(STATION_DEMO_DIR) + "/RBA.dat",
                            std::string(STATION_DEMO_DIR) + "/VELOR.OVR"));
    const std::vector<FieldDescriptor> d = form_descriptors(f.dictionary);
    ASSERT_EQ(reader.read(1, books, d), RecordRead::ok);
    EXPECT_EQ(export_value(d[4], reader.document(), 0), "۱۳۳۷");
    // A number the address table does not reach.
    EXPECT_EQ(reader.read(999999, books, d), RecordRead::no_record);
    EXPECT_EQ(export_value(d[4], reader.document(), 0), "");
    EXPECT_FALSE(reader.open((dir_ / "RBA.dat").string(), (dir_ / "VELOR.OVR").string()));
    EXPECT_FALSE(reader.is_open());
}

TEST_F(ArchiveFormsTest, ADirectoryWithoutADictionaryIsRefused) {
    ArchiveForms forms;
    std::string why;
    EXPECT_FALSE(forms.load(dir_.string(), why));
    EXPECT_NE(why.find("DataDict.dat"), std::string::npos) << why;
}

} // namespace
