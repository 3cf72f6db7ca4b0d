// Multi-line text fields in the document display: drawn by the text editor,
// zero bytes shown as spaces, and the editor's word and mark keys reaching
// the display's own hooks.
#include "screen/keys.h"
#include "tests/docview/display_fixture.h"

namespace document_test {
namespace {

using TextField = OpenedDisplay;

TEST_F(TextField, ZeroBytesOfATextValueAreShownAsSpaces) {
    open(TEXT_FORM, 5);
    EXPECT_EQ(cells(3, 10, 9), "ab cd red");
    EXPECT_EQ(attrs(3, 10, 9), repeat(FIELD_ATTR, 9));
    EXPECT_EQ(display.document[102], ' ');
    EXPECT_EQ(cells(4, 10, 30), std::string(30, ' '));
}

TEST_F(TextField, SearchTermsAreHighlightedInATextValue) {
    set_terms({"red"});
    open(TEXT_FORM, 5);
    EXPECT_EQ(attrs(3, 16, 3), repeat(CURSOR_ATTR, 3));
}

using TextFieldKeys = DisplayTest;

TEST_F(TextFieldKeys, AltF8InsideATextFieldReachesTheMarkHookNotTheHighlighting) {
    set_terms({"red"});
    headless::push_keys({KEY_TAB, KEY_ALT_F8});
    headless::push_snapshot();
    headless::push_keys({KEY_ESC, KEY_ESC});
    show_document(TEXT_FORM, 5, words());
    EXPECT_EQ(headless::keys_left(), 0u);
    const std::string box = charset::codes_to_utf8(charset::national("این کار در ایستگاه بازیابی نیست"));
    EXPECT_NE(headless::snapshots().at(0).find(box), std::string::npos) << headless::snapshots().at(0);
}

TEST_F(TextFieldKeys, F8InsideATextFieldPicksTheWordUnderTheCursor) {
    headless::push_keys({KEY_TAB, KEY_F8, 'k', KEY_ESC});
    show_document(TEXT_FORM, 5, words());
    EXPECT_EQ(headless::keys_left(), 0u);
    EXPECT_TRUE(pending.value_set);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pending.value), 80), std::string(78, ' ') + "ab");
}

} // namespace
} // namespace document_test
