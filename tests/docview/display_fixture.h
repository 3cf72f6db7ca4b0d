// A small archive for the document display tests, written with the archive
// writer, and a fixture that opens its catalogue and points the station's
// directories at it.
//
// Form 1001, colours: 0 text 0x07, 1 labels 0x0E, 2 field values 0x1B,
// 3 "Cursor colour" 0x5F. Layout entries:
//
//   idx  field  occ  page row col width   value of document 1
//   0    1/0    0    0    0   10  10      "red fox"
//   1    2/0    0    0    1   0   10      "red red"
//   2,3  3/1 3/2 0   0    3   10,30       "item0", "0"
//   4,5  3/1 3/2 1   0    4               "item1", "11"
//   6,7  3/1 3/2 2   0    5               "item2", "22"   (10 occurrences)
//   8    4/0    0    0    7   10  6       "w0" .. "w3"    (4 occurrences)
//   9    5/0    0    0    8   0   10      national "سلام" (0x9E)
//   10   7/0    0    1    0   5   10      "seven"
//   11   8/0    0    1    1   5   10      "eight"
//   12   9/0    0    2    0   5   10      "nine"
//
// Page 0 also holds the background "Name:" (row 0), "red background"
// (row 20) and "XYZ" in colour index 15, beyond the table (row 21).
// Documents: 1 and 3 of form 1001; 2 has no record. Form 1002 has a damaged
// layout (places off the screen), form 1004 more than 384 places, form 1005
// no layout file, form 1003 a Latin text field. Form 1006 (document 8) has
// field 2 moved, in its dictionary record, past the end of the document
// buffer. Documents 9 and 10 have no readable record: the address of 9 lies
// past the end of VELOR.OVR, the record of 10 has a length that is not a
// number.
#pragma once

#include "archive/packed_record.h"
#include "archive/scramble.h"
#include "charset/charset.h"
#include "docview/display_state.h"
#include "docview/document_display.h"
#include "docview/shared_words.h"
#include "platform/bytes.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "screen/keyboard.h"
#include "store/btree.h"
#include "store/catalogue.h"
#include "tools/mkarchive/archive_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace document_test {

inline const uint8_t FORM[2] = {0x10, 0x01};
inline const uint8_t DAMAGED_FORM[2] = {0x10, 0x02};
inline const uint8_t TEXT_FORM[2] = {0x10, 0x03};
inline const uint8_t CROWDED_FORM[2] = {0x10, 0x04};
inline const uint8_t NO_LAYOUT_FORM[2] = {0x10, 0x05};
inline const uint8_t OUTSIDE_FORM[2] = {0x10, 0x06};
constexpr int16_t OUTSIDE_BASE = DOCUMENT_BYTES - 5; // field 2 of form 1006, 10 bytes long

constexpr uint8_t FIELD_ATTR = 0x1B;
constexpr uint8_t CURSOR_ATTR = 0x5F;
constexpr uint8_t LABEL_ATTR = 0x0E;

inline archive::Page blank_page() {
    archive::Page p;
    std::memset(p.chars, ' ', sizeof p.chars);
    std::memset(p.colours, 0, sizeof p.colours);
    return p;
}

inline void put_text(archive::Page& p, int row, int col, const std::string& text, uint8_t colour) {
    for (size_t i = 0; i < text.size(); ++i) {
        p.chars[row][col + int(i)] = uint8_t(text[i]);
        p.colours[row][col + int(i)] = colour;
    }
}

inline archive::FieldDef def(uint8_t field, uint8_t sub, uint8_t type, int16_t length, int16_t base, uint8_t occ = 1,
                             int16_t stride = 0) {
    archive::FieldDef d;
    d.field = field, d.subfield = sub, d.type = type, d.length = length, d.base = base;
    d.max_occurrences = occ, d.stride = stride;
    return d;
}

inline archive::Place place(uint8_t field, uint8_t sub, uint8_t occ, uint8_t page, uint8_t row, uint8_t col,
                            uint8_t width, uint8_t height = 1) {
    archive::Place p;
    p.field = field, p.subfield = sub, p.occurrence = occ, p.page = page;
    p.row = row, p.column = col, p.width = width, p.height = height;
    return p;
}

inline std::vector<archive::Colour> colours() {
    return {{0x07, "TEXT"}, {LABEL_ATTR, "LABEL"}, {FIELD_ATTR, "FIELD"}, {CURSOR_ATTR, "Cursor colour"}};
}

inline archive::Archive make_archive() {
    archive::Archive a;
    archive::Form f;
    f.code[0] = FORM[0], f.code[1] = FORM[1];
    f.fields = {def(1, 0, 'A', 10, 0),           def(2, 0, 'A', 10, 10),         def(3, 1, 'A', 8, 100, 10, 20),
                def(3, 2, 'N', 4, 108, 10, 20), def(4, 0, 'A', 6, 400, 4, 10),  def(5, 0, 0x9E, 10, 450),
                def(7, 0, 'A', 10, 800),        def(8, 0, 'A', 10, 810),        def(9, 0, 'A', 10, 820)};
    f.layout.present = true;
    f.layout.colours = colours();
    archive::Page p0 = blank_page(), p1 = blank_page(), p2 = blank_page();
    put_text(p0, 0, 0, "Name:", 1);
    put_text(p0, 20, 0, "red background", 0);
    put_text(p0, 21, 0, "XYZ", 15);
    put_text(p1, 5, 0, "Page two", 1);
    put_text(p2, 5, 0, "Page three", 1);
    f.layout.pages = {p0, p1, p2};
    f.layout.places = {place(1, 0, 0, 0, 0, 10, 10), place(2, 0, 0, 0, 1, 0, 10),  place(3, 1, 0, 0, 3, 10, 8),
                       place(3, 2, 0, 0, 3, 30, 4),  place(3, 1, 1, 0, 4, 10, 8),  place(3, 2, 1, 0, 4, 30, 4),
                       place(3, 1, 2, 0, 5, 10, 8),  place(3, 2, 2, 0, 5, 30, 4),  place(4, 0, 0, 0, 7, 10, 6),
                       place(5, 0, 0, 0, 8, 0, 10),  place(7, 0, 0, 1, 0, 5, 10),  place(8, 0, 0, 1, 1, 5, 10),
                       place(9, 0, 0, 2, 0, 5, 10)};
    a.forms.push_back(f);

    archive::Form damaged;
    damaged.code[0] = DAMAGED_FORM[0], damaged.code[1] = DAMAGED_FORM[1];
    damaged.fields = {def(1, 0, 'A', 10, 0), def(2, 0, 'A', 10, 10), def(3, 0, 'A', 10, 20)};
    damaged.layout.present = true;
    damaged.layout.colours = colours();
    damaged.layout.pages = {blank_page()};
    // Field 1 where it belongs; field 2 past the right edge, below the
    // page, beyond the row; field 3 on a page the file does not have.
    damaged.layout.places = {place(1, 0, 0, 0, 6, 0, 10), place(2, 0, 0, 0, 5, 75, 10),
                             place(2, 0, 0, 0, 30, 0, 10), place(2, 0, 0, 0, 6, 200, 10),
                             place(3, 0, 0, 99, 0, 0, 10)};
    a.forms.push_back(damaged);

    archive::Form text;
    text.code[0] = TEXT_FORM[0], text.code[1] = TEXT_FORM[1];
    text.fields = {def(1, 0, 'A', 10, 0), def(2, 0, 'T', 100, 100)};
    text.layout.present = true;
    text.layout.colours = colours();
    text.layout.pages = {blank_page()};
    text.layout.places = {place(1, 0, 0, 0, 0, 10, 10), place(2, 0, 0, 0, 2, 10, 30, 3)};
    a.forms.push_back(text);

    archive::Form crowded;
    crowded.code[0] = CROWDED_FORM[0], crowded.code[1] = CROWDED_FORM[1];
    crowded.fields = {def(1, 0, 'A', 10, 0)};
    crowded.layout.present = true;
    crowded.layout.colours = colours();
    archive::Page cp = blank_page();
    put_text(cp, 2, 0, "Crowded", 1);
    crowded.layout.pages = {cp};
    crowded.layout.places.assign(MAX_LAYOUT_ENTRIES + 1, place(1, 0, 0, 0, 0, 10, 10));
    a.forms.push_back(crowded);

    archive::Form bare;
    bare.code[0] = NO_LAYOUT_FORM[0], bare.code[1] = NO_LAYOUT_FORM[1];
    bare.fields = {def(1, 0, 'A', 10, 0)};
    a.forms.push_back(bare);

    archive::Form outside;
    outside.code[0] = OUTSIDE_FORM[0], outside.code[1] = OUTSIDE_FORM[1];
    outside.fields = {def(1, 0, 'A', 10, 0), def(2, 0, 'A', 10, 10)};
    outside.layout.present = true;
    outside.layout.colours = colours();
    outside.layout.pages = {blank_page()};
    outside.layout.places = {place(1, 0, 0, 0, 0, 10, 10), place(2, 0, 0, 0, 1, 10, 10),
                             place(2, 0, 0, 0, 2, 10, 10)};
    a.forms.push_back(outside);

    archive::Document d1;
    d1.number = 1;
    d1.form[0] = FORM[0], d1.form[1] = FORM[1];
    d1.values[{1, 0, 0}] = "red fox";
    d1.values[{2, 0, 0}] = "red red";
    for (uint8_t k = 0; k < 10; ++k) {
        d1.values[{3, 1, k}] = "item" + std::to_string(k);
        d1.values[{3, 2, k}] = std::to_string(k * 11);
    }
    for (uint8_t k = 0; k < 4; ++k) d1.values[{4, 0, k}] = "w" + std::to_string(k);
    d1.values[{5, 0, 0}] = charset::national("سلام");
    d1.values[{7, 0, 0}] = "seven";
    d1.values[{8, 0, 0}] = "eight";
    d1.values[{9, 0, 0}] = "nine";
    a.documents.push_back(d1);

    archive::Document d3;
    d3.number = 3;
    d3.form[0] = FORM[0], d3.form[1] = FORM[1];
    d3.values[{1, 0, 0}] = "three";
    a.documents.push_back(d3);

    archive::Document d4;
    d4.number = 4;
    d4.form[0] = DAMAGED_FORM[0], d4.form[1] = DAMAGED_FORM[1];
    d4.values[{1, 0, 0}] = "abcdefghij";
    d4.values[{2, 0, 0}] = "offscreen";
    d4.values[{3, 0, 0}] = "nopage";
    a.documents.push_back(d4);

    archive::Document d5;
    d5.number = 5;
    d5.form[0] = TEXT_FORM[0], d5.form[1] = TEXT_FORM[1];
    d5.values[{1, 0, 0}] = "title";
    d5.values[{2, 0, 0}] = std::string("ab\0cd red", 9);
    a.documents.push_back(d5);

    archive::Document d6;
    d6.number = 6;
    d6.form[0] = CROWDED_FORM[0], d6.form[1] = CROWDED_FORM[1];
    d6.values[{1, 0, 0}] = "many";
    a.documents.push_back(d6);

    archive::Document d7;
    d7.number = 7;
    d7.form[0] = NO_LAYOUT_FORM[0], d7.form[1] = NO_LAYOUT_FORM[1];
    d7.values[{1, 0, 0}] = "bare";
    a.documents.push_back(d7);

    archive::Document d8;
    d8.number = 8;
    d8.form[0] = OUTSIDE_FORM[0], d8.form[1] = OUTSIDE_FORM[1];
    d8.values[{1, 0, 0}] = "inside";
    d8.values[{2, 0, 0}] = "outside";
    a.documents.push_back(d8);
    return a;
}

// What the archive writer cannot write: a dictionary record whose place
// lies outside the document buffer, and records that cannot be read.
inline void damage_archive(const std::string& dir) {
    namespace fs = std::filesystem;
    // Field 2 of form 1006: its DataDict record found by its key bytes.
    std::fstream dict(dir + "/DataDict.dat", std::ios::in | std::ios::out | std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(dict)),
                            std::istreambuf_iterator<char>());
    bool patched = false;
    for (size_t at = DATADICT_BYTES; at + DATADICT_BYTES <= bytes.size(); at += DATADICT_BYTES) {
        const auto* r = reinterpret_cast<const uint8_t*>(bytes.data() + at);
        if (r[DD_FORM] == OUTSIDE_FORM[0] && r[DD_FORM + 1] == OUTSIDE_FORM[1] &&
            r[DD_FIELD] == 2 && r[DD_SUBFIELD] == 0) {
            uint8_t base[2];
            put_le16(base, OUTSIDE_BASE);
            dict.clear();
            dict.seekp(static_cast<std::streamoff>(at + DD_BASE));
            dict.write(reinterpret_cast<const char*>(base), 2);
            patched = true;
        }
    }
    ASSERT_TRUE(patched && dict.good());
    dict.close();

    // A record header whose length field is not five digits, at the end of
    // VELOR.OVR; document 9 points past it, document 10 at it.
    const auto data_length = static_cast<int32_t>(fs::file_size(dir + "/VELOR.OVR"));
    const std::string header =
        std::string("\x01") + "000010" + "12a45" + "1006" + std::string(7, char(PACK_BIAS + 1));
    std::vector<uint8_t> scrambled(header.begin(), header.end());
    descramble_block(scrambled.data(), scrambled.size());
    std::ofstream(dir + "/VELOR.OVR", std::ios::app | std::ios::binary)
        .write(reinterpret_cast<const char*>(scrambled.data()),
               static_cast<std::streamsize>(scrambled.size()));

    std::fstream rba(dir + "/RBA.dat", std::ios::in | std::ios::out | std::ios::binary);
    rba.seekp(9 * 4);
    uint8_t entries[8];
    put_le32(entries, data_length + 1000);
    put_le32(entries + 4, data_length);
    rba.write(reinterpret_cast<const char*>(entries), 8);
    ASSERT_TRUE(rba.good());
}

class DisplayTest : public ::testing::Test {
  protected:
    static inline std::string dir;

    static void SetUpTestSuite() {
        const char* t = std::getenv("TMPDIR");
        dir = std::string(t && *t ? t : "/tmp") + "/document-display-" + std::to_string(::getpid());
        std::filesystem::remove_all(dir);
        std::string why;
        ASSERT_TRUE(archive::write_archive(make_archive(), dir, why)) << why;
        damage_archive(dir);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir); }

    void SetUp() override {
        headless::install();
        for (const char* v : {"DAT", "NDX", "DEDAT", "DECD"}) platform::env_set(v, dir);
        init_index();
        open_entry(DATADICT_ENTRY);
        terms = SearchTerms{};
        std::memset(pending.value, ' ', sizeof pending.value);
        pending.value_set = false;
    }
    void TearDown() override {
        close_entry(DATADICT_ENTRY);
        done_index();
    }

    void set_terms(std::initializer_list<const char*> words) {
        terms = SearchTerms{};
        int i = 0;
        for (const char* t : words) std::strncpy(terms.lines[i++], t, SEARCH_TERM_BYTES - 1);
    }

    // The run's words, as the summary hands them to the display.
    SearchTerms terms;
    PendingCriterion pending;
    DocumentWords words() { return {&terms, &pending}; }

    // The bytes of count cells of the display from (row, col).
    static std::string cells(int row, int col, int count) {
        std::string s;
        for (int i = 0; i < count; ++i) s += char(headless::char_at(row, col + i));
        return s;
    }
    static std::string attrs(int row, int col, int count) {
        std::string s;
        for (int i = 0; i < count; ++i) s += char(headless::attr_at(row, col + i));
        return s;
    }
    static std::string repeat(uint8_t attr, int count) { return std::string(size_t(count), char(attr)); }
};

// The display opened and its page drawn for entry `current`, without the
// browse loop: for driving one step at a time.
class OpenedDisplay : public DisplayTest {
  protected:
    OpenDisplay opened;
    bool is_open = false;

    void open(const uint8_t* form, int32_t doc, int current = 0) {
        open_display(form, doc, opened, words());
        is_open = true;
        display.current = current;
        show_page(current, opened.path);
    }
    void TearDown() override {
        if (is_open) close_display(opened);
        DisplayTest::TearDown();
    }
    static const LayoutEntry& entry(int i) { return display.tables.layout[i]; }
};

} // namespace document_test
