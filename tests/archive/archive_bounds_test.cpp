// The document formats at their bounds, each exactly at and one past: a
// value ending on the last of the 32,000 bytes of the document buffer, a
// record of 22,000 bytes in the packed-record buffer, and the six-digit
// document numbers. The buffers carry guard bytes that nothing may touch,
// and are also used at exactly their size on the heap, where the
// sanitizers see a write past them. Records are written here from the
// format: record start 01h, six digits of number, five of length, four of
// form code, seven date bytes, items (02h and field + 16, the value), 0Ah.
#include "archive/packed_record.h"
#include "archive/scramble.h"

#include "platform/headless/headless.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr size_t GUARD = 16;
constexpr uint8_t GUARD_BYTE = 0xEE;
constexpr int32_t DOCUMENT = 32000; // bytes of the document buffer
constexpr int32_t PACKED = 22000;   // bytes of the packed-record buffer

FieldDescriptor desc(uint8_t field, int16_t base, int16_t length, int16_t stride = 0,
                     uint8_t occ = 1) {
    FieldDescriptor d{};
    d.field = field;
    d.type = 'A';
    d.base = base;
    d.length = length;
    d.stride = stride;
    d.max_occurrences = occ;
    return d;
}

std::string record(int32_t number, const std::string& items) {
    char head[24];
    std::snprintf(head, sizeof head, "\x01%06d%05d1001", number, int(23 + items.size() + 1));
    return std::string(head, 16) + std::string(7, char(0x20)) + items + "\n";
}
std::string item(int field, const std::string& value, int occurrence = -1) {
    std::string s = {'\x02', char(field + 16)};
    if (occurrence >= 0) s += std::string{'\x04', char(occurrence + 16)};
    return s + value;
}

// Unpacks into a document buffer with guard bytes after it, and into one of
// exactly its size; both must agree.
std::vector<uint8_t> unpack_guarded(const std::string& packed,
                                    const std::vector<FieldDescriptor>& d) {
    std::vector<uint8_t> doc(size_t(DOCUMENT) + GUARD, GUARD_BYTE);
    std::fill(doc.begin(), doc.begin() + DOCUMENT, ' ');
    std::unique_ptr<uint8_t[]> exact(new uint8_t[DOCUMENT]);
    std::fill(exact.get(), exact.get() + DOCUMENT, ' ');
    for (uint8_t* out : {doc.data(), exact.get()}) {
        PackContext c;
        c.packed = reinterpret_cast<const uint8_t*>(packed.data());
        c.document = out;
        c.descriptors = d.data();
        c.descriptor_count = int16_t(d.size());
        c.packed_capacity = int32_t(packed.size());
        unpack_record(c);
    }
    for (size_t i = 0; i < GUARD; ++i)
        EXPECT_EQ(doc[size_t(DOCUMENT) + i], GUARD_BYTE) << "written past the buffer";
    EXPECT_TRUE(std::equal(exact.get(), exact.get() + DOCUMENT, doc.begin()));
    doc.resize(DOCUMENT);
    return doc;
}

class ArchiveBounds : public ::testing::Test {
  protected:
    void SetUp() override { headless::install(); }
};

TEST_F(ArchiveBounds, AValueEndingOnTheLastByteOfTheDocumentIsPlacedAndOnePastIsSkipped) {
    struct Case {
        const char* name;
        FieldDescriptor d;
        int occurrence;
        bool placed;
        int at; // where the value starts
    };
    const Case cases[] = {
        {"one byte, the last", desc(1, 31999, 1), -1, true, 31999},
        {"two bytes from the last", desc(1, 31999, 2), -1, false, 31999},
        {"four bytes ending on the last", desc(1, 31996, 4), -1, true, 31996},
        {"four bytes ending one past", desc(1, 31997, 4), -1, false, 31997},
        {"the third occurrence ending on the last", desc(1, 0, 2, 15999, 3), 2, true, 31998},
        {"the third occurrence ending one past", desc(1, 1, 2, 15999, 3), 2, false, 31999},
        {"the first byte", desc(1, 0, 1), -1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The value fills its place; a second field after it shows that
        // the skipped one was read past correctly.
        const std::string value(size_t(c.d.length), 'v');
        const std::vector<uint8_t> doc = unpack_guarded(
            record(7, item(1, value, c.occurrence) + item(2, "ok")), {c.d, desc(2, 100, 2)});
        const std::string placed(doc.begin() + c.at,
                                 doc.begin() + std::min(c.at + int(value.size()), DOCUMENT));
        if (c.placed) {
            EXPECT_EQ(placed, value);
        } else {
            EXPECT_EQ(placed, std::string(placed.size(), ' '));
        }
        EXPECT_EQ(std::string(doc.begin() + 100, doc.begin() + 102), "ok");
    }
}

class RecordFiles : public ArchiveBounds {
  protected:
    fs::path dir;
    void SetUp() override {
        ArchiveBounds::SetUp();
        dir = fs::temp_directory_path() / ("archive-bounds-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes VELOR.OVR holding the record and an address table that finds
    // it as document `number`.
    void write(int32_t number, const std::string& rec) {
        std::string bytes = rec;
        descramble_block(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
        std::FILE* f = std::fopen((dir / "VELOR.OVR").c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        f = std::fopen((dir / "RBA.dat").c_str(), "wb");
        const uint8_t none[4] = {0xFF, 0xFF, 0xFF, 0xFF}, zero[4] = {0, 0, 0, 0};
        for (int32_t i = 0; i < number; ++i) std::fwrite(none, 1, 4, f);
        std::fwrite(zero, 1, 4, f);
        std::fclose(f);
    }
    // Reads document `number` into a packed buffer of 22,000 bytes with
    // guard bytes after it.
    int32_t read(int32_t number, std::vector<uint8_t>& packed) {
        packed.assign(size_t(PACKED) + GUARD, GUARD_BYTE);
        std::vector<uint8_t> doc(static_cast<size_t>(DOCUMENT));
        const int rba = platform::file_open((dir / "RBA.dat").string(), platform::OPEN_READ);
        std::FILE* data = std::fopen((dir / "VELOR.OVR").c_str(), "rb");
        const int32_t got =
            read_packed_record(rba, data, packed.data(), doc.data(), number, PACKED);
        std::fclose(data);
        platform::file_close(rba);
        for (size_t i = 0; i < GUARD; ++i)
            EXPECT_EQ(packed[size_t(PACKED) + i], GUARD_BYTE) << "read past the buffer";
        return got;
    }
};

TEST_F(RecordFiles, ARecordOf22000BytesIsReadAndOneOf22001IsNone) {
    for (int32_t length : {21999, 22000, 22001}) {
        SCOPED_TRACE(length);
        // Header, one item, end byte: the value takes the rest.
        write(5, record(5, item(1, std::string(size_t(length - 23 - 2 - 1), 'r'))));
        std::vector<uint8_t> packed;
        const int32_t got = read(5, packed);
        EXPECT_EQ(got, length <= 22000 ? length : 0);
        if (got > 0) {
            EXPECT_EQ(packed[0], 0x01);
            EXPECT_EQ(packed[size_t(got) - 1], 0x0A);
        }
    }
}

TEST_F(RecordFiles, SixDigitDocumentNumbersUpTo999999) {
    for (int32_t number : {0, 9, 999999}) {
        SCOPED_TRACE(number);
        write(number, record(number, item(1, "n")));
        std::vector<uint8_t> packed;
        ASSERT_EQ(read(number, packed), 23 + 3 + 1);
        char digits[8];
        std::snprintf(digits, sizeof digits, "%06d", number);
        EXPECT_EQ(std::string(packed.begin() + 1, packed.begin() + 7), digits);
        // The address table holds nothing beyond it.
        EXPECT_EQ(read(number + 1, packed), 0);
    }
}

} // namespace
