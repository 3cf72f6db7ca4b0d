// Terminal input decoding: for every key the station knows, the bytes each
// family of terminals sends for it, and the PC key code they must give.
//
// A blank column: that terminal cannot give the key. tmux (3.3) passes
// Ctrl-Enter and Ctrl-Backspace on as CSI 13;5u and CSI 127;5u once the
// program has asked for modifyOtherKeys, which the back end does. The Linux console
// (default keymap) cannot give: Alt-F1..F10 (they switch consoles),
// Ctrl-F1..F10 (they send the plain F keys), Ctrl with the cursor keys,
// Home, End, PgUp, PgDn, Ins, Del (the plain sequences), and Ctrl-Enter
// other than as Ctrl-J. Its Shift-F1..F10 send F11..F20, so its F11 and F12
// read as Shift-F1 and Shift-F2; rxvt's the same.
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/key_table.h"

#include "charset/charset.h"
#include "screen/keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using platform::terminal::decode_keys;
using platform::terminal::Family;
using platform::terminal::KeyDecoder;
using platform::terminal::terminfo_name;

struct KeyCase {
    const char* key;
    uint16_t code;
    // xterm, rxvt, Linux console, tmux/screen, kitty protocol, xterm with
    // modifyOtherKeys; nullptr: the terminal cannot give this key.
    const char* bytes[6];
};

// modifyOtherKeys is xterm's own: the xterm family reads its column.
constexpr Family FAMILIES[6] = {Family::XTERM, Family::RXVT,  Family::LINUX_CONSOLE,
                                Family::TMUX,  Family::KITTY, Family::XTERM};
const char* const FAMILY_NAMES[6] = {"xterm", "rxvt", "linux", "tmux", "kitty", "modifyOtherKeys"};

Family family_at(int column) { return FAMILIES[column]; }

#define E "\033"
// clang-format off
const KeyCase KEY_CASES[] = {
    // key             code                 xterm       rxvt        linux     tmux           kitty        modifyOtherKeys
    {"Backspace",       KEY_BACKSPACE,      {"\x7f",     "\x7f",     "\x7f",   "\x7f",        "\x7f",      "\x7f"}},
    {"Ctrl-Backspace",  KEY_CTRL_BACKSPACE, {"\x08",     "\x08",     "\x08",   "\x08",        E "[127;5u", E "[27;5;127~"}},
    {"Ctrl-Backspace",  KEY_CTRL_BACKSPACE, {nullptr,    nullptr,    nullptr,  E "[127;5u",   E "[127;5u", E "[127;5u"}},
    {"Tab",             KEY_TAB,            {"\t",       "\t",       "\t",     "\t",          "\t",        "\t"}},
    {"Shift-Tab",       KEY_SHIFT_TAB,      {E "[Z",     E "[Z",     E "\t",   E "[Z",        E "[9;2u",   E "[Z"}},
    {"Ctrl-J",          KEY_CTRL_ENTER,     {"\n",       "\n",       "\n",     "\n",          E "[106;5u", "\n"}},
    {"Ctrl-Enter",      KEY_CTRL_ENTER,     {nullptr,    nullptr,    nullptr,  E "[13;5u",    E "[13;5u",  E "[27;5;13~"}},
    {"Ctrl-Enter",      KEY_CTRL_ENTER,     {nullptr,    nullptr,    nullptr,  E "[27;5;13~", E "[13;5u",  E "[13;5u"}},
    {"Enter",           KEY_ENTER,          {"\r",       "\r",       "\r",     "\r",          "\r",        "\r"}},
    {"Esc",             KEY_ESC,            {E,          E,          E,        E,             E "[27u",    E}},
    {"Space",           KEY_SPACE,          {" ",        " ",        " ",      " ",           " ",         " "}},
    {"Alt-O",           KEY_ALT_O,          {E "o",      E "o",      E "o",    E "o",         E "[111;3u", E "o"}},
    {"Alt-Shift-O",     KEY_ALT_O,          {E "O",      E "O",      E "O",    E "O",         E "[111;4u", E "O"}},
    {"Alt-9",           KEY_ALT_9,          {E "9",      E "9",      E "9",    E "9",         E "[57;3u",  E "9"}},
    {"Ctrl-A",          1,                  {"\x01",     "\x01",     "\x01",   "\x01",        E "[97;5u",  "\x01"}},
    {"Ctrl-Z",          26,                 {"\x1a",     "\x1a",     "\x1a",   "\x1a",        E "[122;5u", "\x1a"}},
    {"F1",              KEY_F1,             {E "OP",     E "[11~",   E "[[A",  E "OP",        E "[P",      E "OP"}},
    {"F4",              KEY_F4,             {E "OS",     E "[14~",   E "[[D",  E "OS",        E "[S",      E "OS"}},
    {"F5",              KEY_F5,             {E "[15~",   E "[15~",   E "[[E",  E "[15~",      E "[15~",    E "[15~"}},
    {"F6",              KEY_F6,             {E "[17~",   E "[17~",   E "[17~", E "[17~",      E "[17~",    E "[17~"}},
    {"F8",              KEY_F8,             {E "[19~",   E "[19~",   E "[19~", E "[19~",      E "[19~",    E "[19~"}},
    {"F9",              KEY_F9,             {E "[20~",   E "[20~",   E "[20~", E "[20~",      E "[20~",    E "[20~"}},
    {"F10",             324,                {E "[21~",   E "[21~",   E "[21~", E "[21~",      E "[21~",    E "[21~"}},
    {"Shift-F1",        340,                {E "[1;2P",  E "[23~",   E "[23~", E "[1;2P",     E "[1;2P",   E "[1;2P"}},
    {"Shift-F8",        KEY_SHIFT_F8,       {E "[19;2~", E "[32~",   E "[32~", E "[19;2~",    E "[19;2~",  E "[19;2~"}},
    {"Ctrl-F8",         KEY_CTRL_F8,        {E "[19;5~", E "[19^",   nullptr,  E "[19;5~",    E "[19;5~",  E "[19;5~"}},
    {"Ctrl-F1",         350,                {E "[1;5P",  E "[11^",   nullptr,  E "[1;5P",     E "[1;5P",   E "[1;5P"}},
    {"Alt-F3",          KEY_ALT_F3,         {E "[1;3R",  E E "[13~", nullptr,  E "[1;3R",     E "[13;3~",  E "[1;3R"}},
    {"Alt-F4",          KEY_ALT_F4,         {E "[1;3S",  E E "[14~", nullptr,  E "[1;3S",     E "[1;3S",   E "[1;3S"}},
    {"Alt-F8",          KEY_ALT_F8,         {E "[19;3~", E E "[19~", nullptr,  E "[19;3~",    E "[19;3~",  E "[19;3~"}},
    {"Home",            KEY_HOME,           {E "[H",     E "[7~",    E "[1~",  E "[1~",       E "[H",      E "[H"}},
    {"Up",              KEY_UP,             {E "[A",     E "[A",     E "[A",   E "[A",        E "[A",      E "[A"}},
    {"PgUp",            KEY_PGUP,           {E "[5~",    E "[5~",    E "[5~",  E "[5~",       E "[5~",     E "[5~"}},
    {"Left",            KEY_LEFT,           {E "[D",     E "[D",     E "[D",   E "[D",        E "[D",      E "[D"}},
    {"Right",           KEY_RIGHT,          {E "[C",     E "[C",     E "[C",   E "[C",        E "[C",      E "[C"}},
    {"End",             KEY_END,            {E "[F",     E "[8~",    E "[4~",  E "[4~",       E "[F",      E "[F"}},
    {"Down",            KEY_DOWN,           {E "[B",     E "[B",     E "[B",   E "[B",        E "[B",      E "[B"}},
    {"PgDn",            KEY_PGDN,           {E "[6~",    E "[6~",    E "[6~",  E "[6~",       E "[6~",     E "[6~"}},
    {"Ins",             KEY_INS,            {E "[2~",    E "[2~",    E "[2~",  E "[2~",       E "[2~",     E "[2~"}},
    {"Del",             KEY_DEL,            {E "[3~",    E "[3~",    E "[3~",  E "[3~",       E "[3~",     E "[3~"}},
    {"Shift-Left",      KEY_LEFT,           {E "[1;2D",  E "[d",     nullptr,  E "[1;2D",     E "[1;2D",   E "[1;2D"}},
    {"Ctrl-Left",       KEY_CTRL_LEFT,      {E "[1;5D",  E "Od",     nullptr,  E "[1;5D",     E "[1;5D",   E "[1;5D"}},
    {"Ctrl-Right",      KEY_CTRL_RIGHT,     {E "[1;5C",  E "Oc",     nullptr,  E "[1;5C",     E "[1;5C",   E "[1;5C"}},
    {"Ctrl-End",        KEY_CTRL_END,       {E "[1;5F",  E "[8^",    nullptr,  E "[1;5F",     E "[1;5F",   E "[1;5F"}},
    {"Ctrl-Home",       375,                {E "[1;5H",  E "[7^",    nullptr,  E "[1;5H",     E "[1;5H",   E "[1;5H"}},
    {"Ctrl-PgDn",       374,                {E "[6;5~",  E "[6^",    nullptr,  E "[6;5~",     E "[6;5~",   E "[6;5~"}},
    {"Ctrl-PgUp",       388,                {E "[5;5~",  E "[5^",    nullptr,  E "[5;5~",     E "[5;5~",   E "[5;5~"}},
    {"Shift-Del",       KEY_DEL,            {E "[3;2~",  E "[3$",    nullptr,  E "[3;2~",     E "[3;2~",   E "[3;2~"}},
    {"a",               'a',                {"a",        "a",        "a",      "a",           "a",         "a"}},
    {"Shift-A",         'A',                {"A",        "A",        "A",      "A",           "A",         "A"}},
    {"~",               '~',                {"~",        "~",        "~",      "~",           "~",         "~"}},
    {"Half-space",      KEY_HALF_SPACE,     {"\u200c",   "\u200c",   "\u200c", "\u200c",      "\u200c",    "\u200c"}},
    {"Shift-Space",     KEY_HALF_SPACE,     {nullptr,    nullptr,    nullptr,  nullptr,       E "[32;2u",  E "[27;2;32~"}},
};
// clang-format on
#undef E

class KeyCodesOfEveryFamily : public testing::TestWithParam<int> {};

TEST_P(KeyCodesOfEveryFamily, EveryKeyOfTheTableGivesItsCode) {
    int column = GetParam();
    for (const KeyCase& c : KEY_CASES) {
        const char* bytes = c.bytes[column];
        if (!bytes) continue;
        EXPECT_EQ(decode_keys(bytes, family_at(column)), std::vector<uint16_t>{c.code})
            << c.key << " on " << FAMILY_NAMES[column];
    }
}

TEST_P(KeyCodesOfEveryFamily, KeysRunTogetherInOneReadComeApart) {
    int column = GetParam();
    std::string all;
    std::vector<uint16_t> expected;
    for (const KeyCase& c : KEY_CASES) {
        // A lone Esc would join the next key as its Alt prefix.
        if (!c.bytes[column] || c.code == 27) continue;
        all += c.bytes[column];
        expected.push_back(c.code);
    }
    EXPECT_EQ(decode_keys(all, family_at(column)), expected) << FAMILY_NAMES[column];
}

TEST_P(KeyCodesOfEveryFamily, AKeyCutBetweenTwoReadsAtAnyByteIsStillOneKey) {
    int column = GetParam();
    for (const KeyCase& c : KEY_CASES) {
        std::string bytes = c.bytes[column] ? c.bytes[column] : "";
        for (size_t cut = 1; cut < bytes.size(); cut++) {
            KeyDecoder decoder(family_at(column), terminfo_name(family_at(column)), 0x7F);
            decoder.feed(std::string_view(bytes).substr(0, cut));
            decoder.feed(std::string_view(bytes).substr(cut));
            decoder.finish();
            std::vector<uint16_t> codes;
            for (uint16_t code; decoder.next(code);)
                codes.push_back(code);
            EXPECT_EQ(codes, std::vector<uint16_t>{c.code})
                << c.key << " on " << FAMILY_NAMES[column] << " cut at " << cut;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeyCodesOfEveryFamily, testing::Range(0, 6),
                         [](const testing::TestParamInfo<int>& info) {
                             std::string name = FAMILY_NAMES[info.param];
                             return name;
                         });

TEST(BackspaceBytes, TheTerminalsKbsIsBackspaceAndTheOtherByteCtrlBackspace) {
    EXPECT_EQ(decode_keys("\x7f\x08", Family::XTERM, 0x7F), (std::vector<uint16_t>{8, 127}));
    EXPECT_EQ(decode_keys("\x7f\x08", Family::XTERM, 0x08), (std::vector<uint16_t>{127, 8}));
    // In the kitty protocol the keys say what they are, whatever kbs is.
    EXPECT_EQ(decode_keys("\033[127u\033[127;5u", Family::KITTY, 0x08), (std::vector<uint16_t>{8, 127}));
    EXPECT_EQ(decode_keys("\033\x7f", Family::XTERM, 0x7F), (std::vector<uint16_t>{270})); // Alt-Backspace
    // With Alt too, where the terminal's Backspace sends ^H.
    EXPECT_EQ(decode_keys("\033\x08", Family::XTERM, 0x08), (std::vector<uint16_t>{270}));
    // Ctrl-Alt-Backspace has no code.
    EXPECT_TRUE(decode_keys("\033\x7f", Family::XTERM, 0x08).empty());
}

TEST(EscapeTiming, ALoneEscWaitsForTheInputToGoQuiet) {
    KeyDecoder decoder(Family::XTERM, terminfo_name(Family::XTERM), 0x7F);
    uint16_t code;
    decoder.feed("\033");
    EXPECT_TRUE(decoder.holding());
    EXPECT_FALSE(decoder.next(code));
    decoder.finish();
    ASSERT_TRUE(decoder.next(code));
    EXPECT_EQ(code, 27);
    EXPECT_FALSE(decoder.holding());
}

TEST(EscapeTiming, ASequenceSplitAcrossReadsIsOneKey) {
    KeyDecoder decoder(Family::LINUX_CONSOLE, terminfo_name(Family::LINUX_CONSOLE), 0x7F);
    uint16_t code;
    for (const char* part : {"\033", "[", "[", "A"}) {
        EXPECT_FALSE(decoder.next(code));
        decoder.feed(part);
    }
    ASSERT_TRUE(decoder.next(code));
    EXPECT_EQ(code, 315); // the console's F1
    decoder.feed("\033[1");
    decoder.feed("9;3~");
    ASSERT_TRUE(decoder.next(code));
    EXPECT_EQ(code, 322 + 45); // Alt-F8
}

TEST(EscapeTiming, EscsBeforeTheFirstIsReadAreEachAnEsc) {
    EXPECT_EQ(decode_keys("\033\033", Family::XTERM), (std::vector<uint16_t>{KEY_ESC, KEY_ESC}));
    EXPECT_EQ(decode_keys("\033\033\033", Family::XTERM),
              (std::vector<uint16_t>{KEY_ESC, KEY_ESC, KEY_ESC}));
    // Esc, then Alt-O: not Alt-O alone.
    EXPECT_EQ(decode_keys("\033\033o", Family::XTERM), (std::vector<uint16_t>{KEY_ESC, KEY_ALT_O}));
    // Alt-Esc is two Escs, however the terminal reports it.
    EXPECT_EQ(decode_keys("\033[27;3u", Family::KITTY), (std::vector<uint16_t>{KEY_ESC, KEY_ESC}));
}

TEST(IgnoredInput, RepliesMouseReportsAndUnknownSequencesGiveNoKey) {
    for (const char* bytes : {"\033[?1u", "\033[?62;22c", "\033[200~", "\033[12;40R", "\033[M !!", "\033[99;5x",
                              "\033[57427u", "\xc2\x85", "\033[1;7D"})
        EXPECT_TRUE(decode_keys(bytes, Family::XTERM).empty()) << testing::PrintToString(std::string(bytes));
}

TEST(IgnoredInput, SequencesWithIntermediateBytesAndEightBitIntroducersGiveNoKey) {
    // Control sequences with intermediate bytes, and the 8-bit introducers.
    EXPECT_TRUE(decode_keys("\033[ A", Family::XTERM).empty());
    EXPECT_TRUE(decode_keys("\033[1;2 A", Family::RXVT).empty());
    EXPECT_EQ(decode_keys("\033\033[?1$Z", Family::XTERM), std::vector<uint16_t>{27});
    EXPECT_EQ(decode_keys("\x9b.A", Family::XTERM), (std::vector<uint16_t>{'.', 'A'}));
    EXPECT_EQ(decode_keys("\x8f A", Family::KITTY), (std::vector<uint16_t>{' ', 'A'}));
    // A character whose second byte is 0x9B (U+061B ARABIC SEMICOLON), cut
    // between two reads, is still the character.
    int semicolon = charset::key_for_unicode(U'\u061B');
    if (semicolon <= 0) semicolon = charset::from_unicode(U'\u061B');
    ASSERT_GT(semicolon, 0);
    KeyDecoder decoder(Family::XTERM, terminfo_name(Family::XTERM), 0x7F);
    decoder.feed("\xd8");
    decoder.feed("\x9b");
    uint16_t code = 0;
    EXPECT_TRUE(decoder.next(code));
    EXPECT_EQ(code, semicolon);
    EXPECT_FALSE(decoder.holding());
}

// Bytes no keyboard sends: a garbled report, a paste of escape codes, line
// noise. The real keys among them still come through, the rest gives
// nothing, and the decoder is ready for the next key.
struct GarbledCase {
    const char* what;
    std::string bytes;
    std::vector<uint16_t> codes;
};

uint16_t alef_key() {
    return static_cast<uint16_t>(charset::key_for_unicode(U'\u0627'));
}

const std::vector<GarbledCase>& garbled_cases() {
    static const std::vector<GarbledCase> cases = {
        // These ten bytes once ended the station with SIGSEGV. NUL is Ctrl-Space.
        {"a sequence cut by another",
         std::string("\x00\x09\x1b\x5b\x1b\x5b\x25\x41\x25\x41", 10),
         {KEY_SPACE, KEY_TAB, '%', 'A'}},
        {"ESC inside a sequence begins the next", "\033[1;5\033[A", {KEY_UP}},
        {"a control inside a sequence is a key of its own", "\033[1;5\tD", {KEY_TAB, 'D'}},
        {"DEL inside a sequence is Backspace",
         "\033[1\x7f"
         "D",
         {KEY_BACKSPACE, 'D'}},
        {"a letter in UTF-8 inside a sequence", "\033[2\xd8\xa7~", {alef_key(), '~'}},
        {"an SGR mouse report", "\033[<0;10;5Ma", {'a'}},
        {"an X10 mouse report", "\033[M !!a", {'a'}},
        {"an X10 mouse report cut by a key", "\033[M \033[A", {KEY_UP}},
        {"modifyOtherKeys without its code point", "\033[27;5~a", {'a'}},
        {"CSI u without a key", "\033[ua", {'a'}},
        {"numbers beyond any key",
         "\033[99999999999999999999~\033[1;99999999999A"
         "a",
         {'a'}},
        {"a private byte after the first",
         "\033[1<5A"
         "a",
         {'a'}},
        {"a parameter after an intermediate",
         "\033[1 5A"
         "a",
         {'a'}},
        {"an over-long sequence is dropped to its final byte",
         "\033[" + std::string(200, '1') + "Aa",
         {'a'}},
        {"an over-long sequence cut by a control",
         "\033[" + std::string(200, ';') + "\r",
         {KEY_ENTER}},
        {"a UTF-8 lead byte cut by a letter",
         "\xd8"
         "a",
         {'a'}},
        {"lone continuation and C1 bytes", "\x80\x9b\x8f\xbf", {}},
        {"overlong UTF-8 and a surrogate", "\xc0\x80\xed\xa0\x80", {}},
    };
    return cases;
}

TEST(GarbledInput, RealKeysAmongTheBytesComeThroughAndTheRestGivesNothing) {
    for (const GarbledCase& c : garbled_cases())
        for (Family family : FAMILIES)
            EXPECT_EQ(decode_keys(c.bytes, family), c.codes)
                << c.what << " on " << FAMILY_NAMES[static_cast<int>(family)];
}

TEST(GarbledInput, AnOverLongSequenceIsSkippedAcrossReadsAndNothingIsHeldAfterIt) {
    std::string bytes = "\033[" + std::string(500, '1') + "A";
    for (size_t chunk : {1u, 7u, 64u}) {
        KeyDecoder decoder(Family::XTERM, terminfo_name(Family::XTERM), 0x7F);
        uint16_t code;
        for (size_t at = 0; at < bytes.size(); at += chunk) {
            decoder.feed(std::string_view(bytes).substr(at, chunk));
            EXPECT_FALSE(decoder.next(code)) << "chunk " << chunk << " at " << at;
        }
        EXPECT_FALSE(decoder.holding()) << chunk;
        decoder.feed("a");
        ASSERT_TRUE(decoder.next(code)) << chunk;
        EXPECT_EQ(code, 'a');
    }
}

TEST(GarbledInput, TheInputGoingQuietEndsTheSkippingOfAnOverLongSequence) {
    KeyDecoder decoder(Family::XTERM, terminfo_name(Family::XTERM), 0x7F);
    decoder.feed("\033[" + std::string(100, '1'));
    EXPECT_TRUE(decoder.holding());
    decoder.finish();
    EXPECT_FALSE(decoder.holding());
    decoder.feed("12");
    uint16_t code;
    ASSERT_TRUE(decoder.next(code));
    EXPECT_EQ(code, '1');
}

TEST(KittyEvents, AReleaseGivesNothingAndARepeatTheKeyAgain) {
    // Event types after the modifiers: 1 press, 2 repeat, 3 release.
    EXPECT_EQ(decode_keys("\033[97;5:1u\033[97;5:2u\033[97;5:3u", Family::KITTY),
              (std::vector<uint16_t>{1, 1}));
    EXPECT_EQ(decode_keys("\033[1;1:2A\033[1;1:3A", Family::KITTY), std::vector<uint16_t>{KEY_UP});
    EXPECT_EQ(decode_keys("\033[13;5:3u\033[19;3:3~", Family::KITTY), std::vector<uint16_t>{});
    // Alternate keys (shifted, base layout) after the code point are not the key.
    EXPECT_EQ(decode_keys("\033[97:65;3u", Family::KITTY),
              std::vector<uint16_t>{256 + 0x1E}); // Alt-A
}

TEST(TerminfoEntry, ATermWithoutAnEntryReadsWithItsFamilysEntry) {
    KeyDecoder decoder(Family::LINUX_CONSOLE, "no-such-terminal-in-any-database", 0x7F);
    decoder.feed("\033[[A\033\t");
    std::vector<uint16_t> codes;
    for (uint16_t code; decoder.next(code);)
        codes.push_back(code);
    EXPECT_EQ(codes, (std::vector<uint16_t>{KEY_F1, KEY_SHIFT_TAB}));
}

TEST(KittyKeypad, KeypadKeysGiveTheirPcKeys) {
    EXPECT_EQ(decode_keys("\033[57400u\033[57414u\033[57417u\033[57422;5u", Family::KITTY),
              (std::vector<uint16_t>{'1', 13, 331, 374}));
}

TEST(Utf8Input, ANationalLetterBecomesTheKeyTheKeyboardTableMapsToIt) {
    // U+0627 ARABIC LETTER ALEF, as a Persian keyboard layout types it.
    int key = charset::key_for_unicode(U'\u0627');
    ASSERT_GT(key, 0) << "the keyboard table has no key for alef";
    EXPECT_EQ(decode_keys("\xd8\xa7", Family::XTERM), std::vector<uint16_t>{static_cast<uint16_t>(key)});
}

TEST(Utf8Input, OtherCharactersTakeTheirStationCodeOrAreDropped) {
    // U+2502 BOX DRAWINGS LIGHT VERTICAL is a code of the set; U+4E00 is not.
    int bar = charset::from_unicode(U'\u2502');
    ASSERT_GT(bar, 0);
    EXPECT_EQ(decode_keys("\xe2\x94\x82", Family::XTERM), std::vector<uint16_t>{static_cast<uint16_t>(bar)});
    EXPECT_TRUE(decode_keys("\xe4\xb8\x80", Family::XTERM).empty());
}

// A bracketed paste is text: its characters are typed, a line break or a
// tab is one space, and no control code or sequence in it is a key.
struct PasteCase {
    const char* what;
    std::string bytes;
    std::vector<uint16_t> codes;
};

const std::vector<PasteCase>& paste_cases() {
    static const std::vector<PasteCase> cases = {
        {"text, then a key after its end", "\033[200~ab\033[201~c", {'a', 'b', 'c'}},
        {"line breaks and a tab are a space each",
         "\033[200~a\r\nb\nc\rd\te\033[201~",
         {'a', ' ', 'b', ' ', 'c', ' ', 'd', ' ', 'e'}},
        {"control codes and sequences give no key",
         "\033[200~a\033[A\033[19~\x03\x7f\x08\033\033[27;5;13~b\033[201~",
         {'a', 'b'}},
        {"an Esc before a letter is no Alt", "\033[200~\033ox\033[201~", {'o', 'x'}},
        {"after its end the keys are keys again", "\033[200~\r\033[201~\r\033[A", {' ', KEY_ENTER, KEY_UP}},
        {"an empty paste", "\033[200~\033[201~a", {'a'}},
    };
    return cases;
}

TEST(BracketedPaste, IsTypedAsTextOnEveryTerminal) {
    for (const PasteCase& c : paste_cases())
        for (Family family : FAMILIES)
            EXPECT_EQ(decode_keys(c.bytes, family), c.codes)
                << c.what << " on " << FAMILY_NAMES[static_cast<int>(family)];
}

TEST(BracketedPaste, ArrivingOneByteAtATimeGivesTheSameKeys) {
    for (const PasteCase& c : paste_cases()) {
        KeyDecoder decoder(Family::XTERM, terminfo_name(Family::XTERM), 0x7F);
        for (char b : c.bytes)
            decoder.feed(std::string_view(&b, 1));
        decoder.finish();
        std::vector<uint16_t> codes;
        for (uint16_t code; decoder.next(code);)
            codes.push_back(code);
        EXPECT_EQ(codes, c.codes) << c.what;
    }
}

TEST(BracketedPaste, PersianTextGivesTheKeysItsLettersGiveTyped) {
    const std::string word = "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85"; // salaam
    const std::vector<uint16_t> typed = decode_keys(word, Family::XTERM);
    ASSERT_EQ(typed.size(), 4u);
    EXPECT_EQ(decode_keys("\033[200~" + word + "\033[201~", Family::XTERM), typed);
}

TEST(BracketedPaste, AnEndThatNeverComesIsEndedByTheQuiet) {
    KeyDecoder decoder(Family::XTERM, terminfo_name(Family::XTERM), 0x7F);
    decoder.feed("\033[200~a\r");
    EXPECT_TRUE(decoder.holding()) << "the station must wake to end it";
    decoder.finish();
    EXPECT_FALSE(decoder.holding());
    decoder.feed("\r\033");
    decoder.finish();
    std::vector<uint16_t> codes;
    for (uint16_t code; decoder.next(code);)
        codes.push_back(code);
    EXPECT_EQ(codes, (std::vector<uint16_t>{'a', ' ', KEY_ENTER, KEY_ESC}));
}

// Bytes as a slow link delivers them: each piece pause_ms after the one
// before, read the way the back end reads them, on a clock of the test's
// own: whatever is held when its deadline passes before the next piece
// counts as typed then.
struct Piece {
    int pause_ms;
    std::string bytes;
};

std::vector<uint16_t> keys_over_time(const std::vector<Piece>& pieces) {
    KeyDecoder decoder(Family::XTERM, terminfo_name(Family::XTERM), 0x7F);
    int64_t now = 0;
    for (const Piece& p : pieces) {
        const int64_t arrival = now + p.pause_ms;
        if (decoder.deadline() >= 0 && decoder.deadline() <= arrival)
            decoder.expire(decoder.deadline());
        decoder.feed_at(p.bytes, arrival);
        now = arrival;
    }
    if (decoder.holding()) {
        EXPECT_TRUE(decoder.expire(decoder.deadline()));
    }
    EXPECT_FALSE(decoder.holding());
    std::vector<uint16_t> codes;
    for (uint16_t code; decoder.next(code);) codes.push_back(code);
    return codes;
}

struct SplitCase {
    const char* what;
    std::string before, after;   // the pause falls between them
    std::vector<uint16_t> codes; // empty: what the bytes give together
};

TEST(SplitSequences, APauseInsideASequenceOrAPasteMarkerKeepsItOneKey) {
    // clang-format off
    const SplitCase cases[] = {
        {"CSI after its introducer",   "\033[",                  "19~",              {KEY_F8}},
        {"CSI inside its parameters",  "\033[1",                 "9;5~",             {KEY_CTRL_F8}},
        {"CSI before its final byte",  "\033[19",                "~",                {KEY_F8}},
        {"SS3 before its letter",      "\033O",                  "P",                {KEY_F1}},
        {"Alt before a CSI",           "\033\033[",              "19~",              {322 + 45}},
        {"a paste's start",            "\033[20",                "0~a\r\033[201~b",  {'a', ' ', 'b'}},
        {"a paste's end, at its ~",    "\033[200~a\033[201",     "~\r",              {'a', KEY_ENTER}},
        {"a paste's end, after ESC [", "\033[200~a\033[",        "201~\r",           {'a', KEY_ENTER}},
        {"a paste's end, after ESC",   "\033[200~a\033",         "[201~\r",          {'a', KEY_ENTER}},
        {"the text of a paste",        "\033[200~a\r",           "\rb\033[201~",     {'a', ' ', ' ', 'b'}},
        {"a character's UTF-8",        "\xd8",                   "\xb3",             {}},
    };
    // clang-format on
    for (const SplitCase& c : cases) {
        std::vector<uint16_t> whole = decode_keys(c.before + c.after, Family::XTERM);
        if (!c.codes.empty()) {
            EXPECT_EQ(whole, c.codes) << c.what;
        }
        EXPECT_FALSE(whole.empty()) << c.what;
        for (int pause : {100, 300, 900})
            EXPECT_EQ(keys_over_time({{0, c.before}, {pause, c.after}}), whole)
                << c.what << ", " << pause << " ms apart";
    }
}

TEST(SplitSequences, ALoneEscActsAtOnceAndDoesNotWaitForASequence) {
    KeyDecoder decoder(Family::XTERM, terminfo_name(Family::XTERM), 0x7F);
    uint16_t code;
    decoder.feed_at("\033", 5000);
    EXPECT_LE(decoder.deadline(), 5000 + 100) << "Esc must not wait for a slow sequence";
    EXPECT_FALSE(decoder.expire(5000));
    EXPECT_TRUE(decoder.expire(5100));
    ASSERT_TRUE(decoder.next(code));
    EXPECT_EQ(code, KEY_ESC);
    EXPECT_EQ(decoder.deadline(), -1);
    // Esc, then a key typed a tenth of a second later: two keys, no Alt.
    EXPECT_EQ(keys_over_time({{0, "\033"}, {100, "o"}}), (std::vector<uint16_t>{KEY_ESC, 'o'}));
    EXPECT_EQ(keys_over_time({{0, "\033\033"}, {100, "["}}),
              (std::vector<uint16_t>{KEY_ESC, KEY_ESC, '['}));
}

TEST(SplitSequences, TheWaitIsBoundedAndCountsFromTheLastByte) {
    // Longer than a second apart: what came first counts as typed.
    const std::vector<uint16_t> late = keys_over_time({{0, "\033[1"}, {1100, "9~"}});
    EXPECT_EQ(std::vector<uint16_t>(late.end() - 2, late.end()), (std::vector<uint16_t>{'9', '~'}));
    EXPECT_EQ(std::find(late.begin(), late.end(), KEY_F8), late.end());
    // Bytes that keep coming, each within the wait, are one key however
    // long the whole takes.
    EXPECT_EQ(keys_over_time({{0, "\033["}, {900, "1"}, {900, "9"}, {900, "~"}}),
              std::vector<uint16_t>{KEY_F8});
    // A paste whose end never comes is ended by a second's quiet; the keys
    // after it are keys.
    EXPECT_EQ(keys_over_time({{0, "\033[200~a\r"}, {1100, "\r"}}),
              (std::vector<uint16_t>{'a', ' ', KEY_ENTER}));
}

TEST(PcPairs, CharacterKeysCarryAScanCodeAndOtherKeysOnlyTheScanCode) {
    using platform::terminal::keystroke_for_code;
    struct Pair {
        uint16_t code;
        uint8_t ch, scan;
    } pairs[] = {{'a', 'a', 0x1E}, {'A', 'A', 0x1E}, {13, 13, 0x1C}, {10, 10, 0x1C}, {8, 8, 0x0E},
                 {127, 127, 0x0E}, {27, 27, 0x01},  {1, 1, 0x1E},    {322, 0, 0x42}, {271, 0, 0x0F}};
    for (const Pair& p : pairs) {
        platform::KeyStroke k = keystroke_for_code(p.code);
        EXPECT_EQ(k.ch, p.ch) << p.code;
        EXPECT_EQ(k.scan, p.scan) << p.code;
        EXPECT_EQ(k.ch ? k.ch : 256 + k.scan, p.code);
    }
}

} // namespace
