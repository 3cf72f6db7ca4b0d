// The tags and layout rules of the window language, and the windows it
// refuses: fields, frames or shadows that would lie off the screen or
// outside the window.
#include "tests/screen/screen_fixture.h"

#include "screen/keys.h"
#include "window/window.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

struct WindowDeleter {
    void operator()(Window* w) const { free_window(w); }
};
using WindowPtr = std::unique_ptr<Window, WindowDeleter>;

class Markup : public ScreenTest {
protected:
    // The markup must outlive the window: it keeps the pointer.
    Window* open(const std::string& markup) {
        texts.push_back(std::make_unique<std::string>(markup));
        Window* w = open_window(texts.back()->c_str(), nullptr, 0, nullptr, nullptr);
        if (w) windows.emplace_back(w);
        return w;
    }
    std::vector<std::unique_ptr<std::string>> texts;
    std::vector<WindowPtr> windows;
};

TEST_F(Markup, DefaultsWithoutGeometryAreTheFullScreen) {
    Window* w = open("$text");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->row, 0);
    EXPECT_EQ(w->col, 0);
    EXPECT_EQ(w->height, 25);
    EXPECT_EQ(w->width, 80);
    EXPECT_EQ(w->text_attr, 0x0E);
    EXPECT_EQ(w->sel_attr, 0x1F);
    EXPECT_EQ(w->frame, 0);
    EXPECT_EQ(w->field_count, 0);
    EXPECT_EQ(w->fields, nullptr);
    EXPECT_EQ(w->hot_keys[0], 0);
    const uint16_t nav[] = {w->next_key, w->prev_key, w->left_key,
                            w->right_key, w->up_key, w->down_key};
    EXPECT_EQ(
        std::vector<uint16_t>(nav, nav + 6),
        (std::vector<uint16_t>{KEY_TAB, KEY_SHIFT_TAB, KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN}));
    EXPECT_EQ(vs_attr(24, 79), 0x0E);

    Window* zero = open("$<W0,0,0,0>");
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->height, 25);
    EXPECT_EQ(zero->width, 80);
}

struct LayoutCase {
    const char* name;
    const char* markup; // in a window at (0, 0), 4 rows of 4 columns
    const char* rows[5];  // the first 5 screen rows, columns 0-5
};

TEST_F(Markup, TextLayout) {
    const LayoutCase cases[] = {
        {"a full line then a line feed leaves a blank line", "abcd\nef",
         {"abcd\0\0", "    \0\0", "ef  \0\0", "    \0\0", "\0\0\0\0\0\0"}},
        {"long text breaks inside words", "abcdefg",
         {"abcd\0\0", "efg \0\0", "    \0\0", "    \0\0", "\0\0\0\0\0\0"}},
        {"no clipping below the window", "\n\n\n\nlow",
         {"    \0\0", "    \0\0", "    \0\0", "    \0\0", "low\0\0\0"}},
        {"<< prints one <", "a<<b<<<<",
         {"a<b<\0\0", "<   \0\0", "    \0\0", "    \0\0", "\0\0\0\0\0\0"}},
        {"blanks go on at the next row", "<C1,2>xx<B3>y",
         {"xx  \0\0", " y  \0\0", "    \0\0", "    \0\0", "\0\0\0\0\0\0"}},
        {"jump counts from 1", "<J3,2>z<J1>q",
         {"  q \0\0", "    \0\0", " z  \0\0", "    \0\0", "\0\0\0\0\0\0"}},
        {"a jump past the width goes on at the next row", "<J1,9>ab",
         {"    \0\0", "ab  \0\0", "    \0\0", "    \0\0", "\0\0\0\0\0\0"}},
        {"a label past the width starts at the next row too", "<J1,9><Pab\\>c",
         {"    \0\0", "abc \0\0", "    \0\0", "    \0\0", "\0\0\0\0\0\0"}},
        {"blanks past the width start at the next row too", "<J1,9><B2>c",
         {"    \0\0", "  c \0\0", "    \0\0", "    \0\0", "\0\0\0\0\0\0"}},
        {"a jump to 0 stands for the first row and column", "ab<J0,0>z",
         {"zb  \0\0", "    \0\0", "    \0\0", "    \0\0", "\0\0\0\0\0\0"}},
        {"a label without P", "< OK \\>!",
         {" OK \0\0", "!   \0\0", "    \0\0", "    \0\0", "\0\0\0\0\0\0"}},
        {"a label wraps at the row end", "ab<Pcdef\\>g",
         {"abcd\0\0", "efg \0\0", "    \0\0", "    \0\0", "\0\0\0\0\0\0"}},
        {"the I tag is not a label", "<Item\\>x",
         {"x   \0\0", "    \0\0", "    \0\0", "    \0\0", "\0\0\0\0\0\0"}},
        {"a P label loses its first letter", "<Print\\>",
         {"rint\0\0", "    \0\0", "    \0\0", "    \0\0", "\0\0\0\0\0\0"}},
        {"a button does not move the cursor", "<P3 rooms\\>ab",
         {"ab  \0\0", "    \0\0", "    \0\0", "    \0\0", "\0\0\0\0\0\0"}},
        {"split number separators", "<G4,M1,0><G4,N1,0>",
         {"  . \0\0", "  / \0\0", "    \0\0", "    \0\0", "\0\0\0\0\0\0"}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(virtual_screen, 0, sizeof virtual_screen);
        ASSERT_NE(open(std::string("$<W0,0,4,4>") + c.markup), nullptr);
        for (int r = 0; r < 5; ++r) EXPECT_EQ(vs_text(r, 0, 6), std::string(c.rows[r], 6)) << r;
    }
}

TEST_F(Markup, ExitKeys) {
    EXPECT_EQ(open("<H>")->hot_keys[0], 0);
    Window* w = open("<H13,27><H 27>");
    EXPECT_EQ(w->hot_keys[0], 27) << "rewritten from its start";
    EXPECT_EQ(w->hot_keys[1], 0);
    std::string many = "<H";
    for (int k = 1; k <= 30; ++k) many += std::to_string(k) + (k < 30 ? "," : ">");
    Window* full = open(many);
    EXPECT_EQ(full->hot_keys[23], 24);
    EXPECT_EQ(full->hot_keys[24], 0);
}

TEST_F(Markup, NavigationKeys) {
    Window* w = open("<KN 13><kp12><KX 5><Kd 400><KL1><KR2><KU3>");
    EXPECT_EQ(w->next_key, 13);
    EXPECT_EQ(w->prev_key, 12);
    EXPECT_EQ(w->down_key, 400);
    EXPECT_EQ(w->left_key, 1);
    EXPECT_EQ(w->right_key, 2);
    EXPECT_EQ(w->up_key, 3);
    Window* x = open("<KX 5>");
    EXPECT_EQ(x->next_key, KEY_TAB);
    EXPECT_EQ(x->down_key, KEY_DOWN);
}

struct FieldCase {
    const char* markup;
    uint8_t type, width, part;
    uint16_t offset, length;
    uint8_t order, action;
    uint16_t hot_key;
};

TEST_F(Markup, FieldTags) {
    const FieldCase cases[] = {
        {"<G10,L,0>", 0x00, 10, 0, 0, 10, 0, 255, 0},
        {"<G10,L,4,30,7,9>", 0x00, 10, 0, 4, 30, 9, 7, 0},
        {"<G5,M,2,99>", 0x01, 5, 0, 2, 5, 0, 255, 0},
        {"<G6,A,8,12>", 0x02, 6, 0, 8, 12, 0, 255, 0},
        {"<G6,N,8,12>", 0x03, 6, 0, 8, 6, 0, 255, 0},
        {"<G6,Q,0>", 0x02, 6, 0, 0, 6, 0, 255, 0},
        {"<G----,A,0>", 0x02, 4, 0, 0, 4, 0, 255, 0},
        {"<G8,H3,1>", 0x10, 8, 3, 1, 8, 0, 255, 0},
        {"<G8,HP12,1>", 0x14, 8, 12, 1, 8, 0, 255, 0},
        {"<G6,MP,0>", 0x05, 6, 0, 0, 6, 0, 255, 0},
        {"<G6,NP,0>", 0x07, 6, 0, 0, 6, 0, 255, 0},
        {"<D,12,40>", 0x08, 12, 0, 40, 12, 255, 255, 0},
        {"<D,12,40,20>", 0x08, 12, 0, 40, 20, 255, 255, 0},
        {"<DH3,5,6>", 0x18, 5, 3, 6, 5, 255, 255, 0},
        {"<DHP4,5,6>", 0x1C, 5, 4, 6, 5, 255, 255, 0},
        {"<DP,5,6>", 0x0C, 5, 0, 6, 5, 255, 255, 0},
        {"<O6,20,3,7,315>", 0x40, 6, 0, 20, 6, 7, 3, 315},
        {"<OP4,2,3,0,0,9>", 0x44, 4, 0, 2, 4, 0, 9, 0},
        {"<P3>", 0x20, 3, 0, 0, 0, 0, 255, 0},
        {"<P3,4,316>", 0x20, 3, 0, 0, 0, 4, 255, 316},
        {"<Pab\\,6,317>", 0x20, 2, 0, 0, 0, 6, 255, 317},
        {"<Pab\\>", 0x20, 2, 0, 0, 0, 0, 255, 0},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.markup);
        Window* w = open(std::string("$<W1,1,5,30><S7,1>xy") + c.markup);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->field_count, 1);
        const WindowField& f = w->fields[0];
        EXPECT_EQ(f.row, 0);
        EXPECT_EQ(f.col, 2);
        EXPECT_EQ(f.attr, 0x71);
        EXPECT_EQ(f.type, c.type);
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.part, c.part);
        EXPECT_EQ(f.offset, c.offset);
        EXPECT_EQ(f.length, c.length);
        EXPECT_EQ(f.order, c.order);
        EXPECT_EQ(f.action, c.action);
        EXPECT_EQ(f.hot_key, c.hot_key);
    }
}

TEST_F(Markup, OrderCounterAndCursorAcrossFields) {
    Window* w = open("$<W0,0,5,20><G3,L,0>a<D,2,0><O2,0>b<P1><Pxy\\><G2,L,0>");
    ASSERT_EQ(w->field_count, 6);
    // Sorted by order: G 0, O 1, button 2, label 3, G 4, display 255.
    const int cols[] = {0, 6, 9, 9, 11, 4};
    const int orders[] = {0, 1, 2, 3, 4, 255};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(w->fields[i].col, cols[i]) << i;
        EXPECT_EQ(w->fields[i].order, orders[i]) << i;
    }
}

TEST_F(Markup, SplitNumbers) {
    struct Split {
        const char* markup;
        char separator;
        uint16_t fraction_offset;
        uint8_t fraction_order;
    } cases[] = {
        {"<G7,M2,10>", '.', 14, 1},
        {"<G7,N2,10>", '/', 14, 1},
        {"<G7,MP2,10>", '.', 12, 1},
        {"<G7,NP2,10>", '/', 12, 1},
        {"<DP2,7,10>", '.', 12, 255},
    };
    for (const Split& c : cases) {
        SCOPED_TRACE(c.markup);
        std::memset(virtual_screen, 0, sizeof virtual_screen);
        Window* w = open(std::string("$<W2,3,3,20><S1,2>") + c.markup + "<S3,4>z");
        ASSERT_EQ(w->field_count, 2);
        const WindowField& whole = w->fields[0];
        const WindowField& fraction = w->fields[1];
        EXPECT_EQ(whole.col, 0);
        EXPECT_EQ(whole.width, 4);
        EXPECT_EQ(whole.length, 4);
        EXPECT_EQ(whole.part, 1);
        EXPECT_EQ(whole.offset, 10);
        EXPECT_EQ(fraction.col, 5);
        EXPECT_EQ(fraction.width, 2);
        EXPECT_EQ(fraction.length, 2);
        EXPECT_EQ(fraction.part, 2);
        EXPECT_EQ(fraction.offset, c.fraction_offset);
        EXPECT_EQ(fraction.order, c.fraction_order);
        EXPECT_EQ(fraction.type, whole.type);
        EXPECT_EQ(fraction.attr, 0x12);
        EXPECT_EQ(vs_text(2, 7, 1), std::string(1, c.separator));
        EXPECT_EQ(vs_text(2, 10, 1), "z") << "the cursor ends after the fraction";
    }
}

TEST_F(Markup, ColourPainting) {
    struct Paint {
        const char* markup; // in a window at (1, 1), 3 x 5, text attribute 0x0E
        uint8_t text_attr;
        const char* attrs; // interior rows, one hex digit pair per cell
    } cases[] = {
        {"<C1,2>", 0x12, "1212121212 1212121212 1212121212"},
        {"x<C1,2,3,2>", 0x12, "0E0E0E1212 120E0E0E0E 0E0E0E0E0E"},
        {"\n<C1,2>", 0x12, "0E0E0E0E0E 1212121212 1212121212"},
        {"<C1,2,0,4>", 0x12, "0E0E0E0E12 1212121212 1212121212"},
        {"<C,5>", 0x05, "0505050505 0505050505 0505050505"},
        {"<C4>", 0x4E, "4E4E4E4E4E 4E4E4E4E4E 4E4E4E4E4E"},
        {"<C>", 0x0E, "0E0E0E0E0E 0E0E0E0E0E 0E0E0E0E0E"},
        {"<C6,,2>", 0x6E, "6E6E0E0E0E 0E0E0E0E0E 0E0E0E0E0E"},
    };
    for (const Paint& c : cases) {
        SCOPED_TRACE(c.markup);
        std::memset(virtual_screen, 0, sizeof virtual_screen);
        Window* w = open(std::string("$<W1,1,3,5>") + c.markup);
        EXPECT_EQ(w->text_attr, c.text_attr);
        std::string got;
        for (int r = 1; r <= 3; ++r) {
            for (int col = 1; col <= 5; ++col) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02X", vs_attr(r, col));
                got += hex;
            }
            if (r < 3) got += ' ';
        }
        EXPECT_EQ(got, c.attrs);
        EXPECT_EQ(vs_attr(4, 1), 0x00) << "painting stops at the last interior row";
    }
}

TEST_F(Markup, SelectionAttribute) {
    EXPECT_EQ(open("<S4,5>")->sel_attr, 0x45);
    EXPECT_EQ(open("<S,5>")->sel_attr, 0x15);
    EXPECT_EQ(open("<S4>")->sel_attr, 0x4F);
}

TEST_F(Markup, TitleIsCentredAboveTheInterior) {
    open("<W5,10,3,20><C1,14>"
         "<Tabc\\>");
    EXPECT_EQ(vs_text(4, 18, 3), "abc");
    EXPECT_EQ(vs_attr(4, 18), 0x1E);
    EXPECT_EQ(video_text(4, 18, 3), "abc");
    open("<W10,10,3,4><Tlonger\\,3,4>");
    EXPECT_EQ(vs_text(9, 9, 6), "longer") << "(4 - 6) / 2 is -1";
    EXPECT_EQ(vs_attr(9, 9), 0x34);
}

TEST_F(Markup, FrameAndFrameKind) {
    std::memset(virtual_screen, 0, sizeof virtual_screen);
    Window* boxed = open("<W5,10,3,20><C1,14><X1>");
    EXPECT_EQ(boxed->frame, 1);
    EXPECT_EQ(virtual_screen[(4 * 80 + 9) * 2], 0xC9);
    EXPECT_EQ(virtual_screen[(8 * 80 + 30) * 2], 0xBC);
    EXPECT_EQ(vs_attr(4, 9), 0x1E);
    EXPECT_EQ(save_under_size(boxed), 5 * 22 * 2);

    Window* coloured = open("$<W15,10,2,5><X0,4,2>");
    EXPECT_EQ(vs_attr(14, 9), 0x42);
    EXPECT_EQ(virtual_screen[(14 * 80 + 9) * 2], 0xDA);
    EXPECT_EQ(coloured->frame, 1);

    EXPECT_EQ(open("<W5,10,3,20><Q><X1>")->frame, 2);
    EXPECT_EQ(open("<W5,10,3,20>text <x> and <q>")->frame, 1);
    EXPECT_EQ(open("plain")->frame, 0);
}

TEST_F(Markup, ShadowBeforeFrameDrawsTheBoxOutsideTheSavedArea) {
    for (int i = 0; i < 2000; ++i) virtual_screen[i * 2] = '.';
    Window* w = open("<W5,10,3,20><Q><X1>");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->frame, 2);
    EXPECT_EQ(virtual_screen[(4 * 80 + 9) * 2], 0xC9);
    hide_window(w);
    EXPECT_EQ(virtual_screen[(4 * 80 + 9) * 2], 0xC9) << "the frame is not restored";
    EXPECT_EQ(vs_text(5, 10, 1), ".");
}

TEST_F(Markup, SaveUnderChoices) {
    EXPECT_EQ(open("<V>")->save_buffer, nullptr);
    uint8_t callers[3 * 4 * 2];
    texts.push_back(std::make_unique<std::string>("<W0,0,3,4><V>"));
    Window* w = open_window(texts.back()->c_str(), nullptr, 0, callers, nullptr);
    ASSERT_NE(w, nullptr);
    windows.emplace_back(w);
    EXPECT_EQ(w->save_buffer, callers);
    EXPECT_EQ(w->save_is_callers, 1);
}

TEST_F(Markup, ImageIsKeptOnlyWithI) {
    Window* kept = open("#<W1,1,2,3><I>ab");
    ASSERT_NE(kept->image, nullptr);
    EXPECT_EQ(kept->image[0], 'a');
    EXPECT_EQ(open("#<W1,1,2,3>ab")->image, nullptr);
    EXPECT_EQ(open("$<W1,1,2,3>ab")->image, nullptr);
    EXPECT_NE(open("$<W1,1,2,3><Item\\>")->image, nullptr) << "a label beginning with I";
}

TEST_F(Markup, LabelsAndNationalCharacters) {
    // '<' followed by a national character starts a label.
    const std::string national_label = "$<W0,0,2,10><\x9E\xA9\\>";
    Window* w = open(national_label);
    ASSERT_EQ(w->field_count, 1);
    EXPECT_EQ(w->fields[0].type, FT_LABEL);
    EXPECT_EQ(w->fields[0].width, 2);
    EXPECT_EQ(vs_text(0, 0, 2), "\x9E\xA9");
    // National bytes in text are placed as they are.
    open("$<W3,0,2,10>\x80\x81\xFF");
    EXPECT_EQ(vs_text(3, 0, 3), "\x80\x81\xFF");
}

TEST_F(Markup, FieldsAreSortedByOrderRowAndColumn) {
    Window* w = open("$<W0,0,5,20><G2,L,0,2,255,5>\n<G2,L,0,2,255,1><G2,L,0,2,255,1>");
    ASSERT_EQ(w->field_count, 3);
    EXPECT_EQ(w->fields[0].order, 1);
    EXPECT_EQ(w->fields[0].col, 0);
    EXPECT_EQ(w->fields[1].col, 2);
    EXPECT_EQ(w->fields[2].order, 5);
}

TEST_F(Markup, AtMost250FieldsAreKept) {
    std::string markup = "$";
    for (int i = 0; i < 260; ++i) markup += "<P1>";
    Window* w = open(markup);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->field_count, 250);
    EXPECT_EQ(w->fields[249].order, 249);
}

TEST_F(Markup, FailedAllocationGivesNull) {
    platform::set_heap_limit(platform::heap_in_use() + 100);
    EXPECT_EQ(open("<W0,0,25,80>"), nullptr);
    EXPECT_FALSE(build_hidden || build_then_show);
    platform::set_heap_limit(0);
}

TEST_F(Markup, UnfinishedTagsEndTheLayout) {
    for (const char* markup : {"<", "<G", "<G5,", "<T abc", "<Pabc", "<C1,", "<K", "<D", "<H1,",
                               "<J", "<X", "<O", "<Tab\\", "<Pab\\", "<F"}) {
        SCOPED_TRACE(markup);
        headless::push_keys({13, 13});
        Window* w = open(std::string("$") + markup);
        if (w != nullptr) {
            EXPECT_LE(w->field_count, 1);
        }
    }
}

// What the window layer reports, in order.
std::vector<std::string> reports;
void keep_report(const char* message) { reports.emplace_back(message); }

TEST_F(Markup, FieldsAndFramesOffTheScreenOrOutsideTheWindowAreRefusedByName) {
    struct Case {
        const char* markup;
        const char* reason; // empty: the window opens
    } cases[] = {
        // A field on the row below the window, the screen's row 25.
        {"<W20,0,5,80><H27><J6,1><G5,L,0>",
         "field 0 (row 5, col 0, 5 cells) lies outside the window's 5x80 interior"},
        // Its last cell one past the interior.
        {"<W2,2,3,10><J3,7><G5,L,0>",
         "field 0 (row 2, col 6, 5 cells) lies outside the window's 3x10 interior"},
        {"<W2,2,3,10><J3,6><G5,L,0>", ""},
        // A frame whose corner would wrap to the next row, or lie above it.
        {"<W24,78,1,2><X1>",
         "the window (row 24, col 78, 1x2) with its frame reaches past the 25x80 screen"},
        {"<W0,0,25,80><X1>", "with its frame reaches past"},
        {"<W1,1,23,78><X1>", ""},
        {"<W5,70,3,20>", "the window (row 5, col 70, 3x20) reaches past the 25x80 screen"},
        // A shadow's columns would wrap; its row may run off the bottom.
        {"<W10,10,2,69><Q>", "with its shadow reaches past"},
        {"<W14,10,11,38><Q>", ""},
    };
    set_window_fault_reporter(keep_report);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        reports.clear();
        std::fill(virtual_screen, virtual_screen + SCREEN_BYTES, uint8_t{7});
        std::fill(platform::video(), platform::video() + SCREEN_BYTES, uint8_t{7});
        Window* w = open(c.markup);
        if (*c.reason == 0) {
            EXPECT_NE(w, nullptr);
            EXPECT_TRUE(reports.empty());
            continue;
        }
        EXPECT_EQ(w, nullptr);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("open error on window markup"), std::string::npos) << reports[0];
        EXPECT_NE(reports[0].find(c.reason), std::string::npos) << reports[0];
        EXPECT_TRUE(std::all_of(platform::video(), platform::video() + SCREEN_BYTES, [](uint8_t b) {
            return b == 7;
        })) << "the refused window left cells on the screen";
    }
    set_window_fault_reporter(nullptr);
}

} // namespace
