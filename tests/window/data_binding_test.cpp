// Windows bound to a data buffer of known size: a field that reaches
// outside it refuses the window (at opening and at a later binding alike),
// a window without a buffer edits nothing, input fields without bytes are
// passed over, and a field placed past the right edge is drawn, highlighted
// and edited in one place.
//
// Buffers are std::vectors of exactly the size given, so that the
// sanitizer build catches any byte read or written past them.
#include "tests/screen/screen_fixture.h"

#include "screen/keys.h"
#include "window/data_binding.h"
#include "window/field_display.h"
#include "window/navigate.h"
#include "window/window.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class Binding : public ScreenTest {
protected:
    void TearDown() override {
        if (w) {
            hide_window(w);
            free_window(w);
        }
    }
    static bool console_shows(const std::string& text) {
        return headless::screen_text().find(text) != std::string::npos;
    }
    // Runs the fields over the scripted keys; every key must be read.
    uint16_t run(std::initializer_list<uint16_t> keys, int start = 0) {
        headless::push_keys(keys);
        uint16_t exit_key = 0;
        navigate_fields(w, static_cast<uint8_t>(start), &exit_key);
        EXPECT_EQ(headless::keys_left(), 0u) << "keys left unread";
        return exit_key;
    }
    std::string markup;
    Window* w = nullptr;
};

struct FitCase {
    const char* markup;
    size_t buffer;
    bool opens;
};

TEST_F(Binding, AFieldThatReachesPastTheBufferRefusesTheWindow) {
    // clang-format off
    const FitCase cases[] = {
        {"$<W2,2,3,30><H27><G20,L,4090>",  4096, false},
        {"$<W2,2,3,30><H27><G20,L,65500>", 4096, false},
        {"$<W2,2,3,30><H27><G20,L,4076>",  4096, true},  // its last byte is the buffer's last
        {"$<W2,2,3,30><H27><G20,L,4077>",  4096, false}, // one byte past
        {"$<W2,2,3,30><G8,A,0,12>",        11,   false}, // the length counts, not the width
        {"$<W2,2,3,30><G4,MP,4094>",       4096, true},  // four packed digits in two bytes
        {"$<W2,2,3,30><G5,NP,4094>",       4096, false}, // five take three
        {"$<W2,2,3,30><D,4,60000>",        7810, false}, // display-only fields as well
        {"$<W2,2,3,30><G6,M2,10>",         13,   false}, // the fraction part ends at 15
        {"$<W2,2,3,30><Pok\\><P3>",        0,    true},  // labels and buttons take no bytes
        {"#<W2,2,3,30><Q><G20,L,4090>",    4096, false}, // shown at once, then taken away
    };
    // clang-format on
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.markup);
        headless::install(); // a fresh console for each message
        std::memset(virtual_screen, '.', sizeof virtual_screen);
        std::memcpy(platform::video(), virtual_screen, SCREEN_BYTES);
        const std::vector<uint8_t> before(virtual_screen, virtual_screen + SCREEN_BYTES);
        // A buffer of 0 bytes still needs a pointer to stand for it.
        Bytes data(std::max<size_t>(c.buffer, 1), ' ');
        Window* opened = open_window(c.markup, data.data(), c.buffer, nullptr, nullptr);
        if (c.opens) {
            ASSERT_NE(opened, nullptr);
            EXPECT_EQ(opened->data, data.data());
            EXPECT_EQ(opened->data_size, c.buffer);
            EXPECT_TRUE(show_field_values(opened, nullptr, 0));
            free_window(opened);
            continue;
        }
        EXPECT_EQ(opened, nullptr);
        EXPECT_TRUE(console_shows("open error on window markup " + std::string(c.markup, 20)));
        EXPECT_TRUE(
            console_shows("reaches past the " + std::to_string(c.buffer) + "-byte data buffer"));
        EXPECT_TRUE(std::equal(before.begin(), before.end(), virtual_screen))
            << "what lay under the window is back";
        EXPECT_FALSE(build_hidden || build_then_show);
    }
}

TEST_F(Binding, TheMessageNamesTheFieldItsOffsetAndTheBuffer) {
    static const char text[] = "$<W2,2,3,30><G4,L,0><G20,L,4090>";
    Bytes data(4096, ' ');
    EXPECT_EQ(open_window(text, data.data(), data.size(), nullptr, nullptr), nullptr);
    EXPECT_TRUE(console_shows("field 1 (offset 4090, 20 bytes) reaches past the 4096-byte data "
                              "buffer"));
}

TEST_F(Binding, ALaterBindingIsCheckedTheSameWay) {
    markup = "$<W2,2,3,30><H27><G4,L,0><G4,L,20>";
    w = open_window(markup.c_str(), nullptr, 0, nullptr, nullptr);
    ASSERT_NE(w, nullptr) << "no buffer yet: nothing to check";

    Bytes small(23, 'x');
    EXPECT_FALSE(show_field_values(w, small.data(), small.size()));
    EXPECT_EQ(w->data, nullptr) << "bound to nothing";
    EXPECT_EQ(vs_text(2, 2, 4), "    ") << "nothing shown";
    EXPECT_TRUE(console_shows("open error on window markup $<W2,2,3,30>"));
    EXPECT_TRUE(console_shows("field 1 (offset 20, 4 bytes) reaches past the 23-byte data buffer"));

    Bytes fits(24, 'y');
    EXPECT_TRUE(show_field_values(w, fits.data(), fits.size()));
    EXPECT_EQ(vs_text(2, 2, 4), "yyyy");
    EXPECT_EQ(w->data_size, 24u);

    // A smaller buffer afterwards unbinds the window rather than keeping
    // the one the caller has given up.
    EXPECT_FALSE(show_field_values(w, small.data(), small.size()));
    EXPECT_EQ(w->data, nullptr);
    EXPECT_FALSE(show_field_values(w, nullptr, 0)) << "nothing to redraw from";
}

// Only numbers are packed: a window file may give a text field the packed
// bit, and its editor still takes a byte for every unit of its length.
TEST_F(Binding, ATextFieldWithThePackedBitTakesItsWholeLength) {
    markup = "$<W2,2,3,30><H27><G8,A,4>";
    w = open_window(markup.c_str(), nullptr, 0, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    w->fields[0].type = FT_NATIONAL | FT_PACKED;
    Bytes half(8, ' ');
    EXPECT_FALSE(show_field_values(w, half.data(), half.size()));
    Bytes whole(12, ' ');
    EXPECT_TRUE(show_field_values(w, whole.data(), whole.size()));
    run({'a', KEY_ESC});
}

TEST_F(Binding, AWindowWithoutABufferEditsNothing) {
    markup = "$<W2,2,3,30><H27><G4,L,0><G4,M,4><G4,NP,8>";
    w = open_window(markup.c_str(), nullptr, 0, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    Bytes small(3, ' ');
    EXPECT_FALSE(show_field_values(w, small.data(), small.size()));
    EXPECT_EQ(run({'a', '1', KEY_TAB, '2', KEY_TAB, '3', KEY_ESC}), KEY_ESC);
    EXPECT_EQ(small, Bytes(3, ' '));
}

struct SkipCase {
    const char* name;
    const char* fields;
    std::vector<uint16_t> keys;
    size_t at;
    std::string typed;
};

TEST_F(Binding, InputFieldsWithoutBytesArePassedOver) {
    // clang-format off
    const SkipCase cases[] = {
        {"an empty length",            "<G5,L,0,0><G4,L,10>",  {'a', 'b', KEY_ESC},       10, "ab  "},
        {"an integer part of width 0", "<G3,M2,0><G4,L,10>",   {'1', '2', KEY_ESC},       0,  "12"},
        {"a width of 0",               "<G0,L,0,4><G4,L,10>",  {'c', KEY_ESC},            10, "c   "},
        {"Tab from the last field",    "<G4,L,10><G5,A,0,0>",  {KEY_TAB, 'd', KEY_ESC},   10, "d   "},
    };
    // clang-format on
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.name);
        markup = std::string("<W2,2,3,30><H27>") + c.fields;
        Bytes data(16, ' ');
        w = open_window(markup.c_str(), data.data(), data.size(), nullptr, nullptr);
        ASSERT_NE(w, nullptr);
        for (uint16_t k : c.keys)
            headless::push_key(k);
        uint16_t exit_key = 0;
        navigate_fields(w, 0, &exit_key);
        EXPECT_EQ(headless::keys_left(), 0u);
        EXPECT_EQ(exit_key, KEY_ESC);
        EXPECT_EQ(std::string(data.begin() + c.at, data.begin() + c.at + c.typed.size()), c.typed);
        hide_window(w);
        free_window(w);
        w = nullptr;
    }
}

TEST_F(Binding, ActivatingAFieldWithoutBytesDirectlyEditsNothing) {
    markup = "<W2,2,3,30><H27><G5,L,0,0>";
    Bytes data(1, ' ');
    w = open_window(markup.c_str(), data.data(), data.size(), nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    activate_field(w, 0);
    EXPECT_EQ(headless::keys_left(), 0u) << "no key was waited for";
    EXPECT_EQ(data, Bytes(1, ' '));
}

// A field placed past the right edge starts at the next row: its value,
// its highlight and its editing are all there.
TEST_F(Binding, AFieldPastTheRightEdgeIsShownHighlightedAndEditedAtTheNextRow) {
    markup = "$<W2,2,3,10><C1,14><S7,0><H27><J1,15><G5,L,0>";
    Bytes data(5, ' ');
    std::memcpy(data.data(), "abcde", 5);
    w = open_window(markup.c_str(), data.data(), data.size(), nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->field_count, 1);
    EXPECT_EQ(w->fields[0].row, 1);
    EXPECT_EQ(w->fields[0].col, 0);

    std::memcpy(platform::video(), virtual_screen, SCREEN_BYTES);
    show_field_values(w, nullptr, 0);
    EXPECT_EQ(video_text(3, 2, 5), "abcde");
    highlight_field(w, 0, 0, 0);
    EXPECT_EQ(video_attr(3, 2), 0x70);
    EXPECT_EQ(video_attr(3, 6), 0x70);
    EXPECT_EQ(video_attr(2, 17), 0x00) << "nothing at the column it was written at";
    unhighlight_field(w);
    EXPECT_TRUE(video_equals_virtual());

    EXPECT_EQ(run({'x', KEY_ESC}), KEY_ESC);
    EXPECT_EQ(std::string(data.begin(), data.end()), "xbcde");
    EXPECT_EQ(video_text(3, 2, 5), "xbcde") << "typed where it is shown";
    EXPECT_EQ(video_text(2, 17, 5), std::string(5, '\0'));
}

TEST_F(Binding, TheLimitOfFieldsIsFoundWhereTheLayoutDropsThem) {
    std::string many = "$<W0,0,25,80>";
    for (int i = 0; i < 250; ++i)
        many += "<P1>";
    EXPECT_EQ(first_field_past_limit(many.c_str()), -1) << "250 fields fit";
    const long at = static_cast<long>(many.size());
    many += "<G4,L,0><P1>";
    std::memset(virtual_screen, '.', sizeof virtual_screen);
    EXPECT_EQ(first_field_past_limit(many.c_str()), at);
    EXPECT_EQ(vs_text(0, 0, 3), "...") << "the screen copy is left as it was";
    EXPECT_FALSE(build_hidden || build_then_show);
    EXPECT_EQ(first_field_past_limit("$<Fwnd\\x.scr>"), -1) << "a file reference lays nothing out";
}

} // namespace
