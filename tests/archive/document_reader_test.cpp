// The one rule by which every reader of records reads a document: its
// record through the address table, whole and its own, or a notice that
// names the document; never the console's format marker, never a key
// waited for.
#include "archive/document_reader.h"
#include "archive/packed_record.h"
#include "archive/scramble.h"

#include "platform/headless/headless.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const uint8_t FORM[2] = {0x10, 0x01};

// Field 1 of 8 bytes and field 2 of 0 bytes (a dictionary length of 0),
// both left-aligned text.
std::vector<FieldDescriptor> descriptors() {
    FieldDescriptor one{}, two{};
    one.field = 1;
    one.type = 'A';
    one.length = 8;
    one.max_occurrences = 1;
    two = one;
    two.field = 2;
    two.base = 8;
    two.length = 0;
    return {one, two};
}

class DocumentReading : public ::testing::Test {
  protected:
    fs::path dir;
    std::string data; // unscrambled; written scrambled
    std::vector<int32_t> rba;

    void SetUp() override {
        // No key is scripted: a reader that waited for one would fail the
        // test.
        headless::install();
        dir = fs::temp_directory_path() / ("docread-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A record of document number with the items, its length field as
    // given (-1: its true length), addressed under address_as (-1: its
    // own number; -2: not at all).
    void add(int number, const std::string& items, int length = -1, int address_as = -1) {
        const int whole = int(23 + items.size() + 1);
        char head[24];
        std::snprintf(head, sizeof head, "\x01%06d%05d1001", number, length < 0 ? whole : length);
        const int under = address_as == -1 ? number : address_as;
        if (under >= 0) {
            if (size_t(under) >= rba.size()) rba.resize(size_t(under) + 1, -1);
            rba[size_t(under)] = int32_t(data.size());
        }
        data += std::string(head, 16) + std::string(7, char(0x20)) + items + '\n';
    }

    RecordRead read(int32_t doc, std::string& values) {
        std::string scrambled = data;
        descramble_block(reinterpret_cast<uint8_t*>(scrambled.data()), scrambled.size());
        std::FILE* f = std::fopen((dir / "VELOR.OVR").c_str(), "wb");
        std::fwrite(scrambled.data(), 1, scrambled.size(), f);
        std::fclose(f);
        f = std::fopen((dir / "RBA.dat").c_str(), "wb");
        for (int32_t a : rba) {
            uint8_t b[4] = {uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24)};
            std::fwrite(b, 1, 4, f);
        }
        std::fclose(f);
        DocumentReader reader;
        EXPECT_TRUE(reader.open((dir / "RBA.dat").string(), (dir / "VELOR.OVR").string()));
        const RecordRead r = reader.read(doc, FORM, descriptors());
        values = std::string(reinterpret_cast<const char*>(reader.document()), 8);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader.document()) + 8, DOCUMENT_BYTES - 8),
                  std::string(DOCUMENT_BYTES - 8, ' '));
        return r;
    }
};

TEST_F(DocumentReading, ARecordIsReadWholeOrSaidToBeNone) {
    const std::string value = std::string("\x02\x11") + "harbour";
    add(1, value);
    add(2, value, 30);                       // a length shorter than the record
    add(3, value, -1, 15);                   // document 3's record, its address under 15
    add(4, std::string("\x02\x11") + "ab\x05" "cd"); // items that break off
    add(5, value + std::string("\x02\x12") + "x"); // a value longer than its field of 0 bytes
    add(6, value, 99999);                    // a length past the end of the file
    add(7, value);
    data[size_t(rba[7]) + 9] = 'x';          // a length that is not five digits
    rba.resize(12, -1);
    rba[8] = int32_t(data.size()) + 100;     // an address past the data file
    rba[9] = rba[1] + 2;                     // an address inside a record
    rba[10] = rba[1];                        // another document's record
    add(11, value, 20);                      // shorter than a header and an end byte
    struct Case {
        const char* what;
        int32_t doc;
        RecordRead want;
        const char* values;
    };
    const Case cases[] = {
        {"a whole record", 1, RecordRead::ok, "harbour "},
        {"a length shorter than the record", 2, RecordRead::no_record, "        "},
        {"no address", 3, RecordRead::no_record, "        "},
        {"the record under another number", 15, RecordRead::no_record, "        "},
        {"items that break off", 4, RecordRead::broken, "ab      "},
        {"a field of no bytes", 5, RecordRead::broken, "harbour "},
        {"a length past the end of the file", 6, RecordRead::no_record, "        "},
        {"a length that is no number", 7, RecordRead::no_record, "        "},
        {"an address past the data file", 8, RecordRead::no_record, "        "},
        {"an address inside a record", 9, RecordRead::no_record, "        "},
        {"an address of another document's record", 10, RecordRead::no_record, "        "},
        {"a length below a record's least", 11, RecordRead::no_record, "        "},
        {"a number beyond the address table", 40, RecordRead::no_record, "        "},
        {"a negative number", -1, RecordRead::no_record, "        "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string values;
        EXPECT_EQ(read(c.doc, values), c.want);
        EXPECT_EQ(values, c.values);
    }
    // Nothing was written on the console: no format marker.
    EXPECT_EQ(headless::screen_text().find("IEDF"), std::string::npos);
}

} // namespace
