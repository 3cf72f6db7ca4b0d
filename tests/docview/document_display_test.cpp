// The whole display from show_document to its return: what the operator
// sees, the keys that leave, a document without a readable record, fields
// left out, refused and missing layouts, and what it gives back.
#include "tests/docview/display_fixture.h"

#include "screen/keys.h"
#include "screen/screen.h"

#include <cstring>
#include <iterator>
#include <string>

namespace document_test {
namespace {

using ShowDocument = DisplayTest;

// Counts the openings of layout files, which happen once per drawn page.
int layout_opens = 0;
int (*real_open)(const char*, int, int) = nullptr;
int counting_open(const char* path, int flags, int mode) {
    if (std::strstr(path, "DECF")) ++layout_opens;
    return real_open(path, flags, mode);
}

std::string line_of(const std::string& screen, int row) {
    size_t at = 0;
    for (int r = 0; r < row && at != std::string::npos; ++r) {
        at = screen.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos) return "";
    return screen.substr(at, screen.find('\n', at) - at);
}

TEST_F(ShowDocument, ShowsTheFormWithTheActiveFieldAndGivesTheScreenBack) {
    print_at(10, 0, 0x07, "underneath", 10);
    const size_t heap = platform::heap_in_use();
    headless::push_snapshot();
    headless::push_key(KEY_ESC);
    show_document(FORM, 1, words());

    ASSERT_EQ(headless::snapshots().size(), 1u);
    const std::string& s = headless::snapshots()[0];
    EXPECT_EQ(line_of(s, 1).substr(0, 17), "Name:     red fox");
    EXPECT_EQ(line_of(s, 4).substr(10, 5), "item0");
    // The active field is entry 0 (there is no field 0): its status line.
    EXPECT_EQ(line_of(s, 24).substr(0, 25), std::string(25, ' '));
    EXPECT_NE(line_of(s, 24).find(charset::codes_to_utf8("\x81")), std::string::npos);

    EXPECT_EQ(cells(10, 0, 10), "underneath");
    EXPECT_EQ(platform::heap_in_use(), heap) << "the working storage is released";
}

TEST_F(ShowDocument, CtrlEndLeavesAsEscDoes) {
    headless::push_keys({KEY_TAB, KEY_CTRL_END});
    show_document(FORM, 1, words());
    EXPECT_EQ(headless::keys_left(), 0u);
}

TEST_F(ShowDocument, ScrollingShowsTheNewOccurrenceOnTheStatusLine) {
    // Entry 2 (3/1), down to its third row, then one scroll.
    headless::push_keys({KEY_TAB, KEY_TAB, KEY_DOWN, KEY_DOWN, KEY_DOWN});
    headless::push_snapshot();
    headless::push_key(KEY_ESC);
    show_document(FORM, 1, words());
    const std::string& s = headless::snapshots().at(0);
    EXPECT_EQ(line_of(s, 4).substr(10, 5), "item1");
    EXPECT_EQ(line_of(s, 6).substr(10, 5), "item3");
    const std::string percent = charset::codes_to_utf8("% \x84\x80");
    EXPECT_EQ(line_of(s, 24).substr(0, percent.size()), percent);
}

TEST_F(ShowDocument, PagesAreReadAgainOnlyWhenThePageChanges) {
    layout_opens = 0;
    real_open = platform::file_ops().open;
    platform::file_ops().open = counting_open;
    // PgUp on the first page, then to pages 1 and 2, then PgDn on the last.
    headless::push_keys({KEY_PGUP, KEY_PGDN, KEY_PGDN});
    headless::push_snapshot();
    headless::push_keys({KEY_PGDN, KEY_ESC});
    show_document(FORM, 1, words());
    platform::reset_file_ops();
    EXPECT_EQ(layout_opens, 1 + 3) << "loading the form, then pages 0, 1 and 2";
    EXPECT_NE(headless::snapshots().at(0).find("Page three"), std::string::npos);
    EXPECT_NE(headless::snapshots().at(0).find("nine"), std::string::npos);
}

TEST_F(ShowDocument, ADocumentWithoutAReadableRecordIsSaidSoAndTheScreenUnderneathStays) {
    const struct {
        const char* what;
        int32_t doc;
    } cases[] = {
        {"address -1", 2},
        {"address past the end of the data file", 9},
        {"length that is not a number", 10},
        {"number beyond the address table", 11},
    };
    print_at(10, 0, 0x07, "underneath", 10);
    const size_t heap = platform::heap_in_use();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        headless::push_snapshot();
        headless::push_key(KEY_ESC); // the notice
        show_document(FORM, cases[i].doc, words());
        EXPECT_EQ(headless::keys_left(), 0u) << "one notice, and no form to browse";
        const std::string& s = headless::snapshots().at(i);
        const std::string notice =
            charset::national("سند " + std::to_string(cases[i].doc) + " رکورد خوانایی ندارد");
        EXPECT_NE(s.find(charset::codes_to_utf8(notice)), std::string::npos) << s;
        EXPECT_EQ(s.find("IEDF"), std::string::npos) << s;
        EXPECT_EQ(s.find("Name:"), std::string::npos) << "the form is not drawn\n" << s;
        EXPECT_EQ(cells(10, 0, 10), "underneath");
        EXPECT_EQ(platform::heap_in_use(), heap);
    }
}

TEST_F(ShowDocument, AFieldWhosePlaceLiesOutsideTheDocumentIsLeftOutAfterOneWarning) {
    headless::push_snapshot();
    headless::push_key(KEY_ESC); // the warning
    headless::push_snapshot();
    headless::push_key(KEY_ESC); // leaves the display
    show_document(OUTSIDE_FORM, 8, words());
    EXPECT_EQ(headless::keys_left(), 0u);
    ASSERT_EQ(headless::snapshots().size(), 2u);
    LeftOut named;
    named.count = 1, named.field = 2, named.subfield = 0;
    const std::string warning = charset::codes_to_utf8(left_out_message(OUTSIDE_FORM, named));
    EXPECT_NE(headless::snapshots()[0].find(warning), std::string::npos)
        << headless::snapshots()[0];
    const std::string& form = headless::snapshots()[1];
    EXPECT_EQ(line_of(form, 1).substr(10), "inside");
    EXPECT_EQ(line_of(form, 2), "") << "both places of field 2 are left out";
    EXPECT_EQ(form.find("outside"), std::string::npos);
}

TEST_F(ShowDocument, ALayoutWithTooManyEntriesShowsPageZeroWithoutFields) {
    headless::push_key(KEY_ESC); // the refusal's box
    headless::push_snapshot();
    headless::push_keys({KEY_TAB, KEY_PGDN, KEY_F1});
    headless::push_key(KEY_ESC);
    show_document(CROWDED_FORM, 6, words());
    EXPECT_EQ(headless::keys_left(), 0u);
    const std::string& s = headless::snapshots().at(0);
    EXPECT_NE(s.find("Crowded"), std::string::npos);
    EXPECT_EQ(s.find("many"), std::string::npos);
    EXPECT_GE(headless::bell_count(), 1);
}

TEST_F(ShowDocument, AFormWithoutALayoutFileIsSaidSoAndTheScreenUnderneathStays) {
    print_at(10, 0, 0x07, "underneath", 10);
    const size_t heap = platform::heap_in_use();
    headless::push_snapshot();
    headless::push_key(KEY_ESC); // the box
    show_document(NO_LAYOUT_FORM, 7, words());
    EXPECT_EQ(headless::keys_left(), 0u);
    const std::string box = charset::codes_to_utf8(
        charset::national("فرم 1005 پرونده‌ی صفحه‌آرایی ندارد"));
    EXPECT_NE(headless::snapshots().at(0).find(box), std::string::npos) << headless::snapshots()[0];
    EXPECT_EQ(cells(10, 0, 10), "underneath");
    EXPECT_EQ(platform::heap_in_use(), heap);
}

TEST_F(ShowDocument, AWorkingBufferThatCannotBeHadEndsTheProgram) {
    EXPECT_EXIT(
        {
            headless::push_keys({KEY_ESC, KEY_ESC});
            platform::set_heap_limit(platform::heap_in_use() + 8000); // the window, not the document
            show_document(FORM, 1, words());
        },
        ::testing::ExitedWithCode(255), "");
}

TEST_F(ShowDocument, AMissingAddressTableEndsTheProgramNamingIt) {
    EXPECT_EXIT(
        {
            headless::push_keys({KEY_ESC, KEY_ESC});
            platform::env_set("DAT", dir + "/nowhere");
            show_document(FORM, 1, words());
        },
        ::testing::ExitedWithCode(1), "Error In Openning File .*nowhere/RBA.dat");
}

TEST_F(ShowDocument, APlaceOnAPageTheFormDoesNotHaveIsNamedAndNoBlankPageIsShown) {
    headless::push_snapshot();
    headless::push_key(KEY_ESC); // the warning
    // Every key that moves: the display stays on field 1 of page 0.
    headless::push_keys({KEY_TAB, KEY_PGDN, KEY_PGDN, KEY_SHIFT_TAB});
    headless::push_snapshot();
    headless::push_key(KEY_ESC);
    show_document(DAMAGED_FORM, 4, words());
    EXPECT_EQ(headless::keys_left(), 0u);
    ASSERT_EQ(headless::snapshots().size(), 2u);
    // Two fields are left out: the warning names the first and counts the other.
    EXPECT_NE(headless::snapshots()[0].find(charset::codes_to_utf8(charset::national("فیلد 2"))),
              std::string::npos)
        << headless::snapshots()[0];
    EXPECT_EQ(line_of(headless::snapshots()[1], 7).substr(0, 10), "abcdefghij");
    EXPECT_EQ(headless::snapshots()[1].find("nopage"), std::string::npos);
}

} // namespace
} // namespace document_test
