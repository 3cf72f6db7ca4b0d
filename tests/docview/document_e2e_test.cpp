// The document display as an operator reaches it in the real station: a
// search on the demo archive, its statistics, the summary, Enter on a
// letter; its pages, the search word highlighted, a word picked, and back.
#include "charset/charset.h"
#include "tests/e2e/station_dir.h"

namespace {

class DocumentE2E : public StationTest {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        start();
        wait_for_form();
    }
    // A word on the first row, F8, the statistics, the summary of the first
    // line's form (the letters), Enter on its first document.
    void open_letter(const char* word) { open_first_document(word, "شماره نامه"); }
    // Cells of the screen in the attribute.
    int cells_in(uint8_t attr, int first_row, int last_row) const {
        int n = 0;
        for (int r = first_row; r <= last_row; ++r)
            for (int c = 0; c < 80; ++c) n += s_->attribute(r, c) == attr;
        return n;
    }
};

TEST_F(DocumentE2E, ALetterShowsItsFormWithTheSearchWordHighlightedAndPagesThrough) {
    const char* word = "اسناد";
    open_letter(word);
    const std::string dump = s_->screen_dump();
    EXPECT_NE(dump.find(shown("نامه‌های اداری")), std::string::npos) << dump;
    // The status line of the active field, in national digits.
    EXPECT_NE(s_->row_text(24).find(shown("فیلد")), std::string::npos) << dump;
    EXPECT_EQ(s_->attribute(24, 40), 0x70);
    // The word is found in the values and drawn in the cursor colour of
    // the form ("field cursor", 0x4F).
    const std::string stored = charset::national(word);
    bool highlighted = false;
    for (int r = 1; r <= 23 && !highlighted; ++r) {
        const std::string row = codes(r, 0, 80);
        for (size_t at = row.find(stored); at != std::string::npos && !highlighted; at = row.find(stored, at + 1))
            highlighted = s_->attribute(r, int(at)) == 0x4F;
    }
    EXPECT_TRUE(highlighted) << dump;

    s_->send_key("PgDn");
    ASSERT_TRUE(s_->wait_for_text(shown("متن و کلیدواژه‌ها"))) << s_->screen_dump();
    s_->settle();
    s_->send_key("PgDn"); // the last page: nothing changes
    s_->settle();
    EXPECT_NE(s_->screen_dump().find(shown("متن و کلیدواژه‌ها")), std::string::npos);
    s_->send_key("PgUp");
    ASSERT_TRUE(s_->wait_for_text(shown("نامه‌های اداری"))) << s_->screen_dump();
    s_->settle();

    s_->send_key("Esc");
    ASSERT_TRUE(s_->wait_for_text(shown("نمایش سند"))) << s_->screen_dump();
    s_->settle();
    EXPECT_EQ(s_->screen_dump().find(shown("شماره نامه")), std::string::npos) << s_->screen_dump();
}

TEST_F(DocumentE2E, F8PicksTheWordUnderTheCursorOntoTheTopLine) {
    open_letter("اسناد");
    // To the sender's name (after the number and the date): the national
    // editor's cursor stands on its first letter, at the right edge.
    s_->send_key("Tab");
    s_->settle();
    s_->send_key("Tab");
    s_->settle();
    s_->send_key("F8");
    ASSERT_TRUE(s_->wait_for_text(shown("واژه‌ی برگزیده"))) << s_->screen_dump();
    s_->settle();
    const std::string name = charset::national("آرش");
    EXPECT_EQ(codes(0, 62 - int(name.size()), int(name.size())), name) << s_->screen_dump();
    s_->send_key("Enter"); // the key the picked word waits for
    s_->settle();
    s_->send_key("Esc");
    ASSERT_TRUE(s_->wait_for_text(shown("نمایش سند"))) << s_->screen_dump();
}

} // namespace
