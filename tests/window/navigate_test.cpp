// Field navigation: movements, exit-key classes, activation of hot items and
// labels, editing in place and the order of action procedure calls.
#include "window/navigate.h"

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "screen/keyboard.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "window/window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

struct Call {
    int field; // the window's current field at the call
    int mode;
    bool operator==(const Call&) const = default;
};
std::vector<Call> calls;
int repeat_left = 0; // after-activation calls still to answer non-zero

int16_t record(Window* w, uint8_t*, uint8_t mode) {
    calls.push_back({w->current_field, mode});
    if (mode != ACT_ENTER && repeat_left > 0) {
        --repeat_left;
        return 1;
    }
    return 0;
}
ActionProc actions[] = {record};

std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << "(" << c.field << "," << c.mode << ")";
}

class Navigation : public ::testing::Test {
protected:
    void SetUp() override {
        headless::install();
        std::memset(virtual_screen, 0, sizeof virtual_screen);
        clear_pending_key();
        calls.clear();
        repeat_left = 0;
        std::memset(data, ' ', sizeof data);
    }
    void TearDown() override {
        if (w) {
            hide_window(w);
            free_window(w);
        }
    }
    void open(const std::string& m) {
        markup = m;
        w = open_window(markup.c_str(), data, sizeof data, nullptr, actions);
        ASSERT_NE(w, nullptr) << markup;
    }
    // Runs the loop over the scripted keys; every key must be read.
    int run(std::initializer_list<uint16_t> keys, int start = 0) {
        headless::push_keys(keys);
        exit_key = 0;
        const int order = navigate_fields(w, static_cast<uint8_t>(start), &exit_key);
        EXPECT_EQ(headless::keys_left(), 0u) << "keys left unread";
        return order;
    }

    std::string markup;
    Window* w = nullptr;
    uint8_t data[64];
    uint16_t exit_key = 0;
};

// ------------------------------------------------------ exit-key classes

struct ClassCase {
    std::vector<uint16_t> list; // without the 0 word
    uint16_t key;
    ExitClass cls;
};

class ExitKeyClass : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ExitKeyClass, ClassifiesTheKeyAgainstTheList) {
    std::vector<uint16_t> list = GetParam().list;
    list.push_back(0);
    EXPECT_EQ(check_exit_key(GetParam().key, list.data()), GetParam().cls);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Navigation, ExitKeyClass, ::testing::Values(
    ClassCase{{},                        'x',       ExitClass::EXIT},
    ClassCase{{KEY_ENTER, KEY_ESC},      KEY_ENTER, ExitClass::EXIT},
    ClassCase{{KEY_ENTER, KEY_ESC},      KEY_ESC,   ExitClass::EXIT},
    ClassCase{{KEY_ENTER, KEY_ESC},      KEY_TAB,   ExitClass::HANDLE},
    ClassCase{{KEY_ESC, KEY_ONE_SHOT},   'a',       ExitClass::ONE_SHOT},
    ClassCase{{KEY_ESC, KEY_ONE_SHOT},   KEY_ESC,   ExitClass::EXIT},
    ClassCase{{KEY_ESC, KEY_NAV_ONLY},   'a',       ExitClass::NAV_ONLY},
    ClassCase{{KEY_NAV_ONLY},            KEY_ESC,   ExitClass::NAV_ONLY}));
// clang-format on

// ------------------------------------------------------------ movements

// Seven buttons on three rows (columns in brackets):
//   row 0: 0 [0]  1 [9]  2 [19]
//   row 1: 3 [0]  4 [14]
//   row 2: 5 [4]  6 [19]
const char* const GRID = "<W2,2,10,40><H27,9999><J1,1><P3><J1,10><P3><J1,20><P3>"
                         "<J2,1><P3><J2,15><P3><J3,5><P3><J3,20><P3>";

struct MoveCase {
    int from;
    uint16_t key;
    int to;
};

class GridMoves : public Navigation, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(GridMoves, MoveToTheExpectedField) {
    open(GRID);
    // KEY_ONE_SHOT: the loop ends after the first key not in the list.
    EXPECT_EQ(run({GetParam().key}, GetParam().from), GetParam().to);
    EXPECT_EQ(exit_key, KEY_ONE_SHOT);
}

INSTANTIATE_TEST_SUITE_P(
    Navigation, GridMoves,
    ::testing::Values(MoveCase{0, KEY_DOWN, 3}, MoveCase{1, KEY_DOWN, 4}, MoveCase{2, KEY_DOWN, 4},
                      MoveCase{4, KEY_DOWN, 6}, MoveCase{3, KEY_DOWN, 5},
                      MoveCase{6, KEY_DOWN, 2}, // past the last row: the first row
                      MoveCase{5, KEY_UP, 3}, MoveCase{6, KEY_UP, 4}, MoveCase{4, KEY_UP, 1},
                      MoveCase{0, KEY_UP, 5}, // from the first row: the last field's row
                      MoveCase{1, KEY_UP, 5}, MoveCase{2, KEY_UP, 6},
                      MoveCase{6, KEY_TAB, 0}, MoveCase{0, KEY_SHIFT_TAB, 6},
                      MoveCase{3, KEY_RIGHT, 4}, MoveCase{3, KEY_LEFT, 2},
                      MoveCase{3, 'z', 3}));

TEST_F(Navigation, StartsOnTheFieldOfTheStartOrderOrOnTheFirst) {
    open(GRID);
    EXPECT_EQ(run({'z'}, 4), 4);
    EXPECT_EQ(run({'z'}, 200), 0);
}

TEST_F(Navigation, HotKeyMovesToItsField) {
    open("<W2,2,5,40><H27><P One\\,0,49><P Two\\,0,50><P Three\\,0,51>");
    EXPECT_EQ(run({'3', '2', KEY_ESC}), 1);
    EXPECT_EQ(exit_key, KEY_ESC);
}

TEST_F(Navigation, LeavingAFieldRemovesItsHighlight) {
    open("<W2,2,5,40><C1,15><S7,0><H27><P One\\><P Two\\>");
    headless::push_keys({KEY_TAB});
    headless::push_key(KEY_ESC);
    navigate_fields(w, 0, &exit_key);
    // First label (cols 2..5) back to the window's colour, second shown in
    // the selection colour.
    EXPECT_EQ(headless::attr_at(2, 2), 0x1F);
    EXPECT_EQ(headless::attr_at(2, 6), 0x70);
}

// ------------------------------------------------------- exit-key lists

TEST_F(Navigation, EmptyExitListEndsOnTheFirstKey) {
    open("<W2,2,5,40><H><P One\\><P Two\\>");
    EXPECT_EQ(run({KEY_TAB}), 0);
    EXPECT_EQ(exit_key, KEY_TAB);
}

TEST_F(Navigation, WindowWithoutFieldsWaitsForAListedKey) {
    open("<W2,2,5,40><H27,9998>Message");
    run({'a', KEY_TAB, KEY_ENTER, KEY_ESC});
    EXPECT_EQ(exit_key, KEY_ESC);
}

TEST_F(Navigation, WindowWithoutFieldsAndOneShotEndsOnAnyKey) {
    open("<W2,2,5,40><H27,9999>Message");
    run({'a'});
    EXPECT_EQ(exit_key, KEY_ONE_SHOT);
}

TEST_F(Navigation, NavOnlyListEndsOnAKeyThatIsNoNavigationKey) {
    open("<W2,2,5,40><H27,9998><P One\\><P Two\\><P Three\\>");
    EXPECT_EQ(run({KEY_DOWN, KEY_F8}), 0); // Down from the only row wraps to it
    EXPECT_EQ(exit_key, KEY_F8);
    EXPECT_EQ(run({KEY_TAB, KEY_TAB, 'q'}), 2);
    EXPECT_EQ(exit_key, 'q');
}

TEST_F(Navigation, EnterAsNextFieldKeyMovesLikeTab) {
    open("<W2,2,5,40><KN 13><H27><P One\\><P Two\\><P Three\\>");
    EXPECT_EQ(run({KEY_ENTER, KEY_TAB, KEY_ESC}), 2);
    EXPECT_EQ(exit_key, KEY_ESC);
}

TEST_F(Navigation, EnterAsNextFieldKeyWithNavOnlyListMakesTabEnd) {
    open("<W2,2,5,40><KN 13><H27,9998><P One\\><P Two\\><P Three\\>");
    EXPECT_EQ(run({KEY_ENTER, KEY_TAB}), 1);
    EXPECT_EQ(exit_key, KEY_TAB);
}

// ------------------------------------------------------------ activation

TEST_F(Navigation, HotItemNeedsASecondActivationBeforeItsAfterCall) {
    open("<W2,2,5,40><H27><G5,H,0,5,0><J2,1><G5,H,5,5,0>");
    run({KEY_TAB, KEY_SHIFT_TAB, ' ', KEY_ESC});
    // Moving onto an item only highlights it; Space activates the same item
    // again, which then gets its after-activation call.
    const std::vector<Call> want = {{0, ACT_ENTER}, {1, ACT_ENTER},      {0, ACT_ENTER},
                                    {0, ACT_ENTER}, {0, ACT_STILL_EMPTY}};
    EXPECT_EQ(calls, want);
}

TEST_F(Navigation, SingleFieldIsActivatedAgainAfterEveryKey) {
    open("<W2,2,5,40><H27><P Only\\,0,0,0>");
    // Fix the label's action index: labels take none from markup.
    w->fields[0].action = 0;
    run({KEY_TAB, 'x', KEY_ESC});
    int enters = 0;
    for (const Call& c : calls) enters += c.mode == ACT_ENTER;
    // Start, Tab (again after the key), 'x' (at once and again after it).
    EXPECT_EQ(enters, 4);
}

TEST_F(Navigation, ActionModesFollowTheValueBeforeAndAfterEditing) {
    std::memcpy(data + 8, "xy  ", 4);
    open("<W2,2,5,40><H27><G4,L,0,4,0><G4,L,4,4,0><G4,L,8,4,0>");
    run({'a', 'b', KEY_TAB, KEY_TAB, KEY_TAB, KEY_ESC});
    const std::vector<Call> want = {{0, ACT_ENTER}, {0, ACT_NEW_VALUE},  {1, ACT_ENTER},
                                    {1, ACT_STILL_EMPTY}, {2, ACT_ENTER}, {2, ACT_HAD_VALUE},
                                    {0, ACT_ENTER}, {0, ACT_HAD_VALUE}};
    EXPECT_EQ(calls, want);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 4), "ab  ");
    EXPECT_EQ(exit_key, KEY_ESC);
}

TEST_F(Navigation, ActionIsCalledAgainWhileItAnswersNonZero) {
    open("<W2,2,5,40><H27><G4,L,0,4,0>");
    repeat_left = 2;
    run({KEY_ESC});
    const std::vector<Call> want = {{0, ACT_ENTER}, {0, ACT_STILL_EMPTY}, {0, ACT_STILL_EMPTY},
                                    {0, ACT_STILL_EMPTY}};
    EXPECT_EQ(calls, want);
}

TEST_F(Navigation, TypingPastAFullFieldMovesToTheNext) {
    open("<W2,2,5,40><H27><G2,L,0><G3,L,2>");
    EXPECT_EQ(run({'a', 'b', 'c', KEY_ESC}), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 5), "abc  ");
}

TEST_F(Navigation, NumberFieldsAreRightJustifiedAndPackedBack) {
    data[0] = 0x00;
    data[1] = 0x00;
    // National-digit packed number of 4 digits, and a Latin-digit one.
    open("<W2,2,5,40><H27><G4,NP,0><G4,M,2>");
    run({'1', '2', KEY_TAB, '7', KEY_ESC});
    EXPECT_EQ(data[0], 0x00);
    EXPECT_EQ(data[1], 0x12);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data + 2), 4), "   7");
    // What the field shows: national digits 1 and 2 at its right end.
    EXPECT_EQ(headless::char_at(2, 4), 0x81);
    EXPECT_EQ(headless::char_at(2, 5), 0x82);
}

TEST_F(Navigation, FieldTableIsPutBackAfterTheCall) {
    open("<W2,2,5,40><H27><D,4,10><G4,L,0,4,0,1><G4,L,4,4,0,0>");
    WindowField* fields = w->fields;
    const int count = w->field_count;
    EXPECT_EQ(count, 3);
    EXPECT_EQ(run({KEY_ESC}), 0);
    // The loop started on order 0, the field at offset 4.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(w->fields, fields);
    EXPECT_EQ(w->field_count, count);
}

TEST_F(Navigation, WithoutMemoryForTheFieldCopyNoKeyIsRead) {
    open("<W2,2,5,40><H27><P One\\>");
    headless::push_key(KEY_ESC);
    platform::set_heap_limit(platform::heap_in_use());
    exit_key = 1234;
    EXPECT_EQ(navigate_fields(w, 0, &exit_key), 0);
    platform::set_heap_limit(0);
    EXPECT_EQ(exit_key, 1234);
    EXPECT_EQ(headless::keys_left(), 1u);
    clear_pending_key();
    read_key();
}

TEST_F(Navigation, NullWindowReturnsAtOnce) {
    EXPECT_EQ(navigate_fields(nullptr, 0, &exit_key), 0);
}

} // namespace
