// The picker's two searches: a typed code, and a fragment of the texts.
#include "screen/keys.h"
#include "tests/picker/picker_fixture.h"
#include "tests/screen/quiet_keys.h"

#include <set>

using namespace picker_test;

namespace {

constexpr uint16_t TAB = KEY_TAB, SHIFT_TAB = KEY_SHIFT_TAB, ENTER = KEY_ENTER, ESC = KEY_ESC, PGUP = KEY_PGUP;
// Any key closes a notice.
constexpr uint16_t CLOSE_NOTICE = KEY_SPACE;

std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// From row 0 to the text-search field, through the code-search field.
const std::vector<uint16_t> TO_TEXT = {SHIFT_TAB, SHIFT_TAB};
// From the text-search field to row 0, and choose it.
const std::vector<uint16_t> CHOOSE_ROW_0 = {TAB, TAB, ENTER};

// Table 903 in file order: a dead record whose text matches and whose key
// is that of a live item; an item of table 904 that matches; then the items
// b (matches), a, c (matches), d.
class PickerTextSearch : public PickerTest {
protected:
    void SetUp() override {
        PickerTest::SetUp();
        add(903, "x", charset::national("سیب کهنه"), false);
        add(903, "x", charset::national("گلابی"));
        add(904, "b", charset::national("سیب سبز"));
        add(903, "b", charset::national("سیب زرد"));
        add(903, "a", charset::national("انار"));
        add(903, "c", charset::national("سیب سرخ"));
        add(903, "d", charset::national("زرد آلو"));
    }
};

struct SearchCase {
    const char* what;
    std::vector<uint16_t> keys; // from row 0; CHOOSE_ROW_0 is added
    std::string first;          // code on row 0 at the end
};

TEST_F(PickerTextSearch, FindsLiveItemsOfTheTableInFileOrderAndGoesOnWithTheSameText) {
    const std::vector<uint16_t> apple = national_keys("سیب");
    const SearchCase cases[] = {
        {"the first hit skips the dead record and table 904",
         TO_TEXT + apple + std::vector<uint16_t>{ENTER}, "b"},
        {"the same text again finds the next occurrence",
         TO_TEXT + apple + std::vector<uint16_t>{ENTER, ENTER}, "c"},
        {"past the last one: the notice, and the list stays",
         TO_TEXT + apple + std::vector<uint16_t>{ENTER, ENTER, ENTER, CLOSE_NOTICE}, "c"},
        {"a new text starts again from the first record",
         TO_TEXT + apple + std::vector<uint16_t>{ENTER, ENTER} + national_keys("زرد") +
             std::vector<uint16_t>{ENTER},
         "b"},
        {"PgUp forgets the text: the same text starts again",
         TO_TEXT + apple + std::vector<uint16_t>{ENTER, PGUP, ENTER}, "b"},
        {"a fragment inside a word, its last letter joined",
         TO_TEXT + national_keys("سی") + std::vector<uint16_t>{ENTER}, "b"},
        {"a whole text", TO_TEXT + national_keys("انار") + std::vector<uint16_t>{ENTER}, "a"},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.what);
        headless::install();
        push(c.keys + CHOOSE_ROW_0);
        const PickResult& r = pick(903, 1, 0, 1);
        EXPECT_EQ(r.end_key, ENTER);
        EXPECT_EQ(code_of(r), right(c.first, 5));
        EXPECT_EQ(headless::keys_left(), 0u);
    }
}

// A key that neither the filter's editor nor the picker acts on leaves the
// text, the cursor and the place of the next letter as they were: a word,
// every such key of a class, a letter, and the search finds the item of
// the word and the letter.
class PickerQuietKeys : public PickerTextSearch,
                        public ::testing::WithParamInterface<quiet_keys::KeyClass> {};

TEST_P(PickerQuietKeys, LeaveTheTextTheCursorAndThePlaceOfTheNextLetter) {
    static const std::set<uint16_t> acts = {
        ENTER,    ESC,      KEY_HOME,  PGUP,    KEY_END, KEY_PGDN,      TAB,    SHIFT_TAB, KEY_UP,
        KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_INS, KEY_DEL, KEY_BACKSPACE, KEY_F9, KEY_F4};
    const std::vector<uint16_t> quiet = quiet_keys::quiet(GetParam(), acts);
    if (quiet.empty()) GTEST_SKIP() << "the picker acts on every key of the class";
    // "زر" and then "د": the first item whose text holds "زرد" is b
    // ("سیب زرد"); "زر" and any other letter finds none of them first.
    const std::vector<uint16_t> keys = TO_TEXT + national_keys("زر") + quiet;
    quiet_keys::CursorKeeper keeper;
    keeper.inner = platform::installed_backend();
    platform::install_backend(&keeper);
    push(keys + national_keys("د") + std::vector<uint16_t>{ENTER} + CHOOSE_ROW_0);
    const PickResult& r = pick(903, 1, 0, 1);
    platform::install_backend(keeper.inner);
    EXPECT_EQ(r.end_key, ENTER);
    EXPECT_EQ(code_of(r), right("b", 5));
    EXPECT_EQ(headless::keys_left(), 0u);
    const size_t typed = keys.size() - quiet.size();
    ASSERT_GT(keeper.at_wait.size(), keys.size());
    for (size_t i = typed + 1; i <= keys.size(); ++i)
        EXPECT_EQ(keeper.at_wait[i], keeper.at_wait[typed]) << "after key " << keys[i - 1];
}

INSTANTIATE_TEST_SUITE_P(Classes, PickerQuietKeys, ::testing::ValuesIn(quiet_keys::classes()));

TEST_F(PickerTextSearch, NothingFoundShowsTheNoticeOnTheSearchRow) {
    use_field(5, 20, 1, FT_NATIONAL);
    push(TO_TEXT + national_keys("هلو") + std::vector<uint16_t>{ENTER});
    headless::push_snapshot();
    headless::push_keys({CLOSE_NOTICE, ESC});
    const PickResult& r = pick(903, 1, 0, 1);
    EXPECT_EQ(r.end_key, ESC);
    ASSERT_EQ(headless::snapshots().size(), 1u);
    const std::string notice = charset::national("یافت نشد");
    ASSERT_EQ(notice.size(), 8u);
    EXPECT_EQ(snapshot_cells(headless::snapshots()[0], 6 + 10, 20 + 2, 8), notice) << headless::snapshots()[0];
}

// Table 903 with one-letter national codes, as the query form uses it.
class PickerCodeSearch : public PickerTest {
protected:
    void SetUp() override {
        PickerTest::SetUp();
        for (const char* letter : {"ب", "پ", "ت", "ث"}) add(903, charset::national(letter), "item");
    }
};

// The editor leaves the typed letter joined to one still to come; the
// table holds it isolated.
TEST_F(PickerCodeSearch, ATypedCodeBringsItsItemToRowZero) {
    push(std::vector<uint16_t>{SHIFT_TAB} + national_keys("ت") + std::vector<uint16_t>{ENTER, TAB, ENTER});
    const PickResult& r = pick(903, 1, 0, 1);
    EXPECT_EQ(r.end_key, ENTER);
    EXPECT_EQ(code_of(r), right(charset::national("ت"), 5));
    EXPECT_EQ(headless::keys_left(), 0u);
}

TEST_F(PickerCodeSearch, ACodeNotInTheTableShowsTheNoticeAndKeepsTheList) {
    use_field(5, 20, 1, FT_NATIONAL);
    push(std::vector<uint16_t>{SHIFT_TAB} + national_keys("ی") + std::vector<uint16_t>{ENTER});
    headless::push_snapshot();
    headless::push_keys({CLOSE_NOTICE, TAB, ENTER});
    const PickResult& r = pick(903, 1, 0, 1);
    ASSERT_EQ(headless::snapshots().size(), 1u);
    const std::string notice = charset::national("کد نیست!");
    ASSERT_EQ(notice.size(), 8u);
    EXPECT_EQ(snapshot_cells(headless::snapshots()[0], 6 + 10, 20 + 2, 8), notice) << headless::snapshots()[0];
    EXPECT_EQ(code_of(r), right(charset::national("ب"), 5));
}

} // namespace
