// The worked example of the window language, cell by cell.
#include "tests/screen/screen_fixture.h"

#include "screen/keys.h"
#include "window/window.h"

namespace {

using WorkedExample = ScreenTest;

TEST_F(WorkedExample, NameFormWithOkLabel) {
    static const char markup[] = "#<W5,10,3,20><C1,15><S7,0><H27>Name: <G10,L,0>\n< OK \\>";
    Window* w = open_window(markup, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->row, 5);
    EXPECT_EQ(w->col, 10);
    EXPECT_EQ(w->height, 3);
    EXPECT_EQ(w->width, 20);
    EXPECT_EQ(w->frame, 0);
    EXPECT_EQ(w->text_attr, 0x1F);
    EXPECT_EQ(w->sel_attr, 0x70);
    EXPECT_NE(w->save_buffer, nullptr) << "saved under";
    EXPECT_EQ(w->image, nullptr) << "no <I>: the image is not kept";
    EXPECT_EQ(w->markup, markup);
    EXPECT_FALSE(build_hidden || build_then_show);

    for (int r = 5; r < 8; ++r)
        for (int c = 10; c < 30; ++c) EXPECT_EQ(vs_attr(r, c), 0x1F) << r << "," << c;
    EXPECT_EQ(vs_text(5, 10, 20), "Name:" + std::string(15, ' '));
    EXPECT_EQ(vs_text(6, 10, 20), " OK " + std::string(16, ' '));
    EXPECT_EQ(vs_text(7, 10, 20), std::string(20, ' '));
    EXPECT_EQ(vs_attr(5, 9), 0x00) << "nothing outside the interior";
    EXPECT_EQ(vs_attr(8, 10), 0x00);
    EXPECT_TRUE(video_equals_virtual()) << "built off screen and shown at once";

    ASSERT_EQ(w->field_count, 2);
    const WindowField& name = w->fields[0];
    EXPECT_EQ(name.row, 0);
    EXPECT_EQ(name.col, 6);
    EXPECT_EQ(name.width, 10);
    EXPECT_EQ(name.type, 0x00);
    EXPECT_EQ(name.offset, 0);
    EXPECT_EQ(name.length, 10);
    EXPECT_EQ(name.order, 0);
    EXPECT_EQ(name.attr, 0x70);
    EXPECT_EQ(name.action, 255);
    EXPECT_EQ(name.hot_key, 0);
    const WindowField& ok = w->fields[1];
    EXPECT_EQ(ok.row, 1);
    EXPECT_EQ(ok.col, 0);
    EXPECT_EQ(ok.width, 4);
    EXPECT_EQ(ok.type, FT_LABEL);
    EXPECT_EQ(ok.order, 1);
    EXPECT_EQ(ok.offset, 0);
    EXPECT_EQ(ok.length, 0);

    EXPECT_EQ(w->hot_keys[0], KEY_ESC);
    EXPECT_EQ(w->hot_keys[1], 0);
    EXPECT_EQ(w->next_key, KEY_TAB);
    EXPECT_EQ(w->prev_key, KEY_SHIFT_TAB);
    EXPECT_EQ(w->down_key, KEY_DOWN);

    hide_window(w);
    EXPECT_EQ(vs_attr(5, 10), 0x00);
    EXPECT_EQ(video_attr(6, 12), 0x00);
    free_window(w);
}

TEST_F(WorkedExample, WithoutPrefixTheLayoutIsDrawnAsItGoes) {
    // Cells nothing draws keep on the display what was there: the blank
    // fill is made in virtual_screen only.
    std::memset(platform::video(), 'x', SCREEN_BYTES);
    Window* w = open_window("<W2,2,2,10>ab", nullptr, 0, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(video_text(2, 2, 3), "abx");
    EXPECT_EQ(vs_text(2, 2, 3), "ab ");
    free_window(w);
}

TEST_F(WorkedExample, DollarBuildsHiddenAndImageShowsLater) {
    Window* w = open_window("$<W2,2,2,10><C1,14>hidden<I>", nullptr, 0, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(vs_text(2, 2, 6), "hidden");
    EXPECT_EQ(video_text(2, 2, 6), std::string(6, '\0'));
    ASSERT_NE(w->image, nullptr);
    show_window(w);
    EXPECT_EQ(video_text(2, 2, 6), "hidden");
    EXPECT_EQ(video_attr(2, 2), 0x1E);
    free_window(w);
}

} // namespace
