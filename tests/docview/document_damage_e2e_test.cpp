// A damaged archive as the operator meets it in the real station: a letter
// whose record is gone after the search, a field whose place lies outside
// the document, a form without its layout file. Each is said in a box, and
// the summary goes on working.
#include "archive/dictionary.h"
#include "charset/charset.h"
#include "platform/bytes.h"
#include "tests/e2e/station_dir.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The first letter the summary of "اسناد" lists: document 3, from
// آرش کریمی.
constexpr int FIRST_LETTER = 3;
const uint8_t LETTERS[2] = {0x10, 0x01};

class DamagedArchiveE2E : public StationTest {
  protected:
    void start_station() {
        start();
        wait_for_form();
    }
    // The summary of the letters that hold the word.
    void open_summary(const char* word) {
        ASSERT_NO_FATAL_FAILURE(open_statistics(word));
        s_->send_key("Enter");
        ASSERT_TRUE(s_->wait_for_text(shown("نمایش سند"))) << s_->screen_dump();
        s_->settle();
    }
    bool on_screen(const std::string& national_text) const {
        return s_->screen_dump().find(charset::shown_utf8(national_text)) != std::string::npos;
    }
    // Enter on the summary's current line, then Esc: the letter opens on
    // its form and the summary comes back.
    void open_and_leave_letter() {
        s_->send_key("Enter");
        ASSERT_TRUE(s_->wait_for_text(shown("شماره نامه"))) << s_->screen_dump();
        s_->settle();
        s_->send_key("Esc");
        ASSERT_TRUE(s_->wait_for_text(shown("نمایش سند"))) << s_->screen_dump();
        s_->settle();
    }
    void write_at(const fs::path& file, std::streamoff at, const uint8_t* bytes, size_t n) {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(at);
        f.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
        ASSERT_TRUE(f.good()) << file;
    }
};

TEST_F(DamagedArchiveE2E, ALetterWhoseRecordWentAfterTheSearchIsSaidOnceAndTheSummaryGoesOn) {
    start_station();
    ASSERT_NO_FATAL_FAILURE(open_statistics("اسناد"));
    // After the search its address comes to lie past the end of the
    // document data file.
    uint8_t address[4];
    put_le32(address, static_cast<int32_t>(fs::file_size(station_ / "VELOR.OVR")) + 100);
    ASSERT_NO_FATAL_FAILURE(write_at(station_ / "RBA.dat", FIRST_LETTER * 4, address, 4));
    const std::string notice =
        charset::national("سند " + std::to_string(FIRST_LETTER) + " رکورد خوانایی ندارد");

    // The summary says it in one box, and the line says it too.
    s_->send_key("Enter");
    ASSERT_TRUE(s_->wait_for_text(charset::shown_utf8(notice))) << s_->screen_dump();
    s_->settle();
    EXPECT_EQ(s_->screen_dump().find("IEDF"), std::string::npos) << s_->screen_dump();
    s_->send_key("Esc");
    ASSERT_TRUE(s_->wait_for_text(shown("نمایش سند"))) << s_->screen_dump();
    s_->settle();
    EXPECT_TRUE(on_screen(notice)) << "the line is marked\n" << s_->screen_dump();

    // Enter on it: the document display says the same.
    s_->send_key("Enter");
    ASSERT_TRUE(s_->wait_for_text(charset::shown_utf8(notice))) << s_->screen_dump();
    s_->settle();
    s_->send_key("Esc");
    ASSERT_TRUE(s_->wait_for_text(shown("نمایش سند"))) << s_->screen_dump();
    s_->settle();
    EXPECT_FALSE(on_screen(charset::national("شماره نامه"))) << s_->screen_dump();

    // F2: the export leaves it out and says so in the same words.
    s_->send_key("F2");
    ASSERT_TRUE(s_->wait_for_text(shown("قالب پرونده را برگزینید"))) << s_->screen_dump();
    s_->send_key("Enter"); // CSV
    ASSERT_TRUE(s_->wait_for_text(shown("نام پرونده"))) << s_->screen_dump();
    s_->settle();
    s_->send_key("Enter");
    ASSERT_TRUE(s_->wait_for_text(shown("1 سند کنار ماند"), 10000)) << s_->screen_dump();
    s_->settle();
    EXPECT_TRUE(on_screen(charset::national("کنار ماند (رکورد ناخوانا): " +
                                            std::to_string(FIRST_LETTER))))
        << s_->screen_dump();
    s_->send_key("Esc");
    ASSERT_TRUE(s_->wait_for_text(shown("نمایش سند"))) << s_->screen_dump();
    s_->settle();

    // The next letter opens as ever, and no box stands in the way.
    s_->send_key("Down");
    s_->settle();
    ASSERT_NO_FATAL_FAILURE(open_and_leave_letter());
}

TEST_F(DamagedArchiveE2E, AFieldOutsideTheDocumentIsNamedOnceAndTheLetterShowsWithoutIt) {
    // The sender's name (field 3.1) moved past the end of the document
    // buffer in its dictionary record.
    std::ifstream in(station_ / "DataDict.dat", std::ios::binary);
    const std::vector<char> dict((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    in.close();
    std::streamoff record = -1;
    for (size_t at = DATADICT_BYTES; at + DATADICT_BYTES <= dict.size(); at += DATADICT_BYTES) {
        const auto* r = reinterpret_cast<const uint8_t*>(dict.data() + at);
        if (r[DD_FORM] == LETTERS[0] && r[DD_FORM + 1] == LETTERS[1] && r[DD_FIELD] == 3 &&
            r[DD_SUBFIELD] == 1)
            record = static_cast<std::streamoff>(at);
    }
    ASSERT_GE(record, 0);
    uint8_t base[2];
    put_le16(base, DOCUMENT_BYTES - 10);
    ASSERT_NO_FATAL_FAILURE(write_at(station_ / "DataDict.dat", record + DD_BASE, base, 2));
    start_station();
    ASSERT_NO_FATAL_FAILURE(open_summary("اسناد"));

    s_->send_key("Enter");
    const std::string warning = charset::national("فرم 1001، فیلد 3 زیرفیلد 1 بیرون از سند است و "
                                                  "نشان داده نمی‌شود");
    ASSERT_TRUE(s_->wait_for_text(charset::shown_utf8(warning))) << s_->screen_dump();
    s_->settle();
    s_->send_key("Esc");
    ASSERT_TRUE(s_->wait_for_text(shown("شماره نامه"))) << s_->screen_dump();
    s_->settle();
    EXPECT_FALSE(on_screen(warning)) << "named once\n" << s_->screen_dump();
    EXPECT_FALSE(on_screen(charset::national("آرش"))) << s_->screen_dump();
    EXPECT_TRUE(on_screen(charset::national("رییس کتابخانه"))) << "the other subfield stays\n"
                                                               << s_->screen_dump();
    s_->send_key("Esc");
    ASSERT_TRUE(s_->wait_for_text(shown("نمایش سند"))) << s_->screen_dump();
}

TEST_F(DamagedArchiveE2E, AFormWithoutItsLayoutFileIsSaidSoAndTheSummaryGoesOn) {
    fs::remove(station_ / "DECF1001.001");
    start_station();
    ASSERT_NO_FATAL_FAILURE(open_summary("اسناد"));

    const std::string box =
        charset::national("فرم 1001 پرونده‌ی صفحه‌آرایی ندارد");
    for (int line = 0; line < 2; ++line) {
        SCOPED_TRACE(line);
        s_->send_key("Enter");
        ASSERT_TRUE(s_->wait_for_text(charset::shown_utf8(box))) << s_->screen_dump();
        s_->settle();
        s_->send_key("Esc");
        s_->settle();
        EXPECT_FALSE(on_screen(box)) << s_->screen_dump();
        EXPECT_TRUE(on_screen(charset::national("نمایش سند"))) << s_->screen_dump();
        s_->send_key("Down");
        s_->settle();
    }
    // Esc leaves the summary for the statistics; the station runs on.
    s_->send_key("Esc");
    ASSERT_TRUE(s_->wait_for_text(shown("آمار پاسخ پرسش"))) << s_->screen_dump();
}

} // namespace
