// Loading a form: the layout file, the dictionary records of the form, and
// their joining into layout entries and field descriptors.
#include "archive/layout.h"

#include "charset/charset.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "screen/keys.h"
#include "store/btree.h"
#include "store/catalogue.h"
#include "store/record_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Dict {
    uint8_t field, sub, type;
    int16_t length;
    uint8_t occ = 1;
    int16_t base = 0, stride = 0;
    uint8_t flags = 0;
};

struct Place {
    uint8_t field, sub, occ = 0, page = 0, row = 0, col = 0, width = 0, height = 1;
};

const uint8_t FORM[2] = {0x10, 0x01};
const uint8_t OTHER_FORM[2] = {0x10, 0x02};

class LoadForm : public ::testing::Test {
  protected:
    fs::path dir;
    std::vector<LayoutEntry> layout = std::vector<LayoutEntry>(MAX_LAYOUT_ENTRIES + 8);
    std::vector<ColourEntry> colours = std::vector<ColourEntry>(MAX_COLOURS + 8);
    std::vector<FieldDescriptor> descriptors = std::vector<FieldDescriptor>(MAX_DICT_ENTRIES);
    FormTables tables;

    void SetUp() override {
        headless::install();
        dir = fs::temp_directory_path() / ("load-form-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        init_index();
        create_file(entry_data_file(DATADICT_ENTRY), (dir / "DataDict.dat").c_str(), 73);
        create_index(entry_index_file(DATADICT_ENTRY), (dir / "DataDict.ndx").c_str(), 4, 0);
        tables.layout = layout.data();
        tables.colours = colours.data();
        tables.descriptors = descriptors.data();
        // A record of another form on each side must not be read.
        add(OTHER_FORM, {1, 0, 'A', 5});
        add(std::array<uint8_t, 2>{0x09, 0x99}.data(), {1, 0, 'A', 5});
    }
    void TearDown() override {
        close_index(entry_index_file(DATADICT_ENTRY));
        close_file(entry_data_file(DATADICT_ENTRY));
        done_index();
        fs::remove_all(dir);
    }

    void add(const uint8_t* form, const Dict& d) {
        uint8_t r[73];
        std::memset(r, ' ', sizeof r);
        std::memset(r, 0, 4);
        r[4] = form[0];
        r[5] = form[1];
        r[6] = d.field;
        r[7] = d.sub;
        r[38] = d.type;
        r[39] = d.flags;
        r[40] = uint8_t(d.length), r[41] = uint8_t(d.length >> 8);
        r[42] = d.occ;
        r[44] = uint8_t(d.base), r[45] = uint8_t(d.base >> 8);
        r[46] = uint8_t(d.stride), r[47] = uint8_t(d.stride >> 8);
        r[48] = 0x34, r[49] = 0x12;
        r[70] = 7, r[71] = 2;
        int32_t n = new_rec(entry_data_file(DATADICT_ENTRY));
        put_rec(entry_data_file(DATADICT_ENTRY), n, r);
        insert_key(entry_index_file(DATADICT_ENTRY), n, r + 4);
    }
    void add(const Dict& d) { add(FORM, d); }

    // A layout file with one page; counts as declared in the trailer unless
    // given.
    std::string write(const std::vector<Place>& places, const std::vector<std::pair<uint8_t, std::string>>& cols,
                      int declared_fields = -1, int declared_colours = -1) {
        std::vector<uint8_t> b(3840, 0);
        for (const auto& [attr, name] : cols) {
            uint8_t e[24] = {};
            e[1] = attr;
            std::memcpy(e + 2, name.data(), std::min<size_t>(20, name.size()));
            b.insert(b.end(), e, e + 24);
        }
        for (const Place& p : places) {
            uint8_t e[21] = {};
            e[0] = p.field, e[1] = p.sub, e[2] = p.occ, e[3] = p.page;
            e[14] = p.row, e[15] = p.col, e[16] = p.width, e[17] = p.height;
            b.insert(b.end(), e, e + 21);
        }
        int nf = declared_fields < 0 ? static_cast<int>(places.size()) : declared_fields;
        int nc = declared_colours < 0 ? static_cast<int>(cols.size()) : declared_colours;
        uint8_t t[6] = {1, 0, uint8_t(nf), uint8_t(nf >> 8), uint8_t(nc), uint8_t(nc >> 8)};
        b.insert(b.end(), t, t + 6);
        std::string path = (dir / "DECF1001.001").string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
        return path;
    }

    int load(const std::string& path) { return load_form(FORM, tables, path.c_str()); }
};

const std::vector<std::pair<uint8_t, std::string>> PLAIN = {{0x17, "BACK"}, {0x1E, "LABEL"}, {0x70, "FIELD"}};

TEST_F(LoadForm, ThreeHundredEightyFourEntriesLoadAndOneMoreIsRefused) {
    add({1, 0, 'A', 4, 240, 0, 4});
    std::vector<Place> places;
    for (int i = 0; i < 385; ++i) places.push_back({1, 0, uint8_t(i % 240), 0, uint8_t(i % 24), 0, 4});
    std::vector<Place> full(places.begin(), places.begin() + 384);
    EXPECT_EQ(load(write(full, PLAIN)), 384);
    headless::push_key(KEY_ESC); // the error box waits for Esc
    EXPECT_EQ(load(write(places, PLAIN)), -1);
    EXPECT_EQ(headless::keys_left(), 0u);
    EXPECT_EQ(tables.refusal, FormRefusal::too_many_entries);
    // The colours were read first: the page can still be drawn in them.
    EXPECT_EQ(tables.colour_count, 3);
    EXPECT_EQ(colours[2].attribute(), 0x70);
}

TEST_F(LoadForm, RefusesDamagedOrMissingFiles) {
    add({1, 0, 'A', 4});
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"more than 20 colours", write({}, PLAIN, 0, 21)},
        {"tables larger than the file", write({{1, 0}}, PLAIN, 300, 3)},
        {"missing file", (dir / "DECF9999.001").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless::push_key(KEY_ESC);
        EXPECT_EQ(load(c.path), -1);
        EXPECT_EQ(headless::keys_left(), 0u);
    }
    EXPECT_EQ(tables.refusal, FormRefusal::no_layout);
    std::FILE* f = std::fopen((dir / "short.001").c_str(), "wb");
    std::fputs("abc", f);
    std::fclose(f);
    headless::push_key(KEY_ESC);
    EXPECT_EQ(load((dir / "short.001").string()), -1);
    EXPECT_EQ(tables.refusal, FormRefusal::damaged);
}

TEST_F(LoadForm, CursorColourIsTheFirstNameHoldingCursorInAnyCase) {
    add({1, 0, 'A', 4});
    EXPECT_EQ(load(write({}, PLAIN)), 0);
    EXPECT_EQ(tables.cursor_attr, 0x1F);
    EXPECT_EQ(load(write({}, {{0x17, "BACK"}, {0x1E, "LABEL"}, {0x70, "FIELD"}, {0x4E, "the cursor colour"},
                              {0x2F, "CURSOR"}})),
              0);
    EXPECT_EQ(tables.cursor_attr, 0x4E);
    EXPECT_EQ(tables.colour_count, 5);
}

TEST_F(LoadForm, JoinsLayoutEntriesWithTheDictionary) {
    add({1, 0, 0xE1, 5, 1, 0, 5});
    add({2, 0, 'N', 5, 1, 5, 5});
    add({3, 0, 'T', 40, 1, 10, 40});
    add({3, 1, 0xF4, 4, 1, 50, 4});
    add({4, 0, 'A', 12, 3, 100, 12});
    add({5, 0, 0x9E, 8, 1, 200, 8, 3});
    std::vector<Place> places = {
        {1, 0, 0, 0, 2, 30, 10}, {2, 0, 0, 0, 3, 30, 10}, {3, 0, 0, 0, 4, 10, 60, 3},
        {3, 1, 0, 0, 8, 10, 2},  {4, 0, 2, 0, 9, 5, 20},  {5, 0, 0, 0, 10, 70, 5},
    };
    ASSERT_EQ(load(write(places, PLAIN)), 6);
    const LayoutEntry* e = layout.data();
    EXPECT_EQ(e[0].column(), 35);  // a right-drawn twin moves right
    EXPECT_EQ(e[0].width(), 5);
    EXPECT_EQ(e[1].column(), 30);  // 'N' stays at its left edge
    EXPECT_EQ(e[1].width(), 5);
    EXPECT_EQ(e[2].column(), 10);  // text fields keep what is drawn
    EXPECT_EQ(e[2].width(), 60);
    EXPECT_EQ(e[3].width(), 2);
    EXPECT_EQ(e[4].offset(), 124); // occurrence 2 at base 100, stride 12
    EXPECT_EQ(e[4].stride(), 12);
    EXPECT_EQ(e[4].max_occurrences(), 3);
    EXPECT_EQ(e[5].column(), 70);  // narrower than its length: not moved
    EXPECT_EQ(e[5].width(), 5);
    EXPECT_EQ(e[5].type(), 0x9E);
    EXPECT_EQ(e[5].flags(), 3);
    EXPECT_EQ(e[5].word(), 0x1234);
    EXPECT_EQ(e[5].summary_width(), 7);
    EXPECT_EQ(e[5].summary_position(), 2);
    EXPECT_EQ(e[5].length(), 8);
}

TEST_F(LoadForm, DescriptorsSkipLabelsAndMarkTheIndexedField) {
    add({1, 0, 'L', 0});
    add({2, 0, 'I', 4, 1, 0, 4, 3});
    add({3, 0, 'A', 4, 1, 4, 4, 1});
    add({3, 1, 'L', 0});
    add({3, 2, 'N', 4, 1, 8, 4, 2});
    add({4, 0, 'A', 4, 1, 12, 4, 3});
    ASSERT_EQ(load(write({}, PLAIN)), 0);
    ASSERT_EQ(tables.descriptor_count, 4);
    struct {
        uint8_t field, sub, flags;
    } want[] = {{2, 0, 0x06}, {3, 0, 0x05}, {3, 2, 0x06}, {4, 0, 0x03}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(descriptors[size_t(i)].field, want[i].field);
        EXPECT_EQ(descriptors[size_t(i)].subfield, want[i].sub);
        EXPECT_EQ(descriptors[size_t(i)].flags, want[i].flags);
    }
}

TEST_F(LoadForm, ColourIndexesBeyondTheTableDrawInTheFieldColour) {
    std::vector<ColourEntry> c(3);
    c[2].bytes[1] = 0x70;
    c[0].bytes[1] = 0x17;
    EXPECT_EQ(cell_attribute(c.data(), 3, 0), 0x17);
    EXPECT_EQ(cell_attribute(c.data(), 3, 9), 0x70);
    EXPECT_EQ(cell_attribute(c.data(), 1, 9), 0x07);
}

constexpr LeftOutReason OUTSIDE = LeftOutReason::outside_document;
constexpr LeftOutReason NOT_IN_DICTIONARY = LeftOutReason::not_in_dictionary;
constexpr LeftOutReason OFF_THE_PAGE = LeftOutReason::off_the_page;
constexpr LeftOutReason NO_SUCH_PAGE = LeftOutReason::no_such_page;

struct LeftOutCase {
    const char* name;
    std::vector<Dict> dict; // besides field 1, a 4-byte 'A' at 0
    std::vector<Place> places;
    std::vector<uint8_t> kept; // the fields of the entries kept, in order
    int descriptors;
    LeftOut named;
};

TEST_F(LoadForm, FieldsThatCannotBeShownAreLeftOutAndNamedInOneWarning) {
    const Place one{1, 0, 0, 0, 0, 0, 4};
    // clang-format off
    const LeftOutCase cases[] = {
        {"base past the end", {{2, 0, 'A', 10, 1, 31995, 10}},
         {one, {2, 0, 0, 0, 1}, one}, {1, 1}, 1, {1, 2, 0, OUTSIDE}},
        {"last occurrence past the end, shown twice", {{3, 1, 'A', 10, 5, 30000, 1000}},
         {{3, 1, 0, 0, 1}, one, {3, 1, 4, 0, 2}}, {1}, 1, {1, 3, 1, OUTSIDE}},
        {"negative base", {{2, 0, 'N', 10, 1, -2, 10}}, {one, {2, 0}}, {1}, 1, {1, 2, 0, OUTSIDE}},
        {"label record shown past the end", {{2, 0, 'L', 10, 1, 31999, 10}}, {{2, 0}, one}, {1}, 1, {1, 2, 0, OUTSIDE}},
        {"field missing from the dictionary", {}, {one, {7, 0}}, {1}, 1, {1, 7, 0, NOT_IN_DICTIONARY}},
        {"one outside and one missing, the highest numbers", {{239, 239, 'A', 10, 1, -10, 10}},
         {{239, 239}, one, {238, 0}}, {1}, 1, {2, 239, 239, OUTSIDE}},
        {"a place past the right edge", {{2, 0, 'A', 10, 1, 4, 10}},
         {one, {2, 0, 0, 0, 3, 75, 10}}, {1}, 2, {1, 2, 0, OFF_THE_PAGE}},
        {"a place below the page", {{2, 0, 'A', 10, 1, 4, 10}},
         {one, {2, 0, 0, 0, 24, 0, 4}}, {1}, 2, {1, 2, 0, OFF_THE_PAGE}},
        {"a text taller than the rest of the page", {{2, 0, 'T', 100, 1, 4, 100}},
         {one, {2, 0, 0, 0, 20, 0, 10, 5}}, {1}, 2, {1, 2, 0, OFF_THE_PAGE}},
        {"a page the layout file does not have", {{2, 0, 'A', 10, 1, 4, 10}},
         {one, {2, 0, 0, 99, 0, 0, 4}}, {1}, 2, {1, 2, 0, NO_SUCH_PAGE, 99}},
        {"the last row and column are on the page", {{2, 0, 'A', 10, 1, 4, 10}},
         {one, {2, 0, 0, 0, 23, 70, 10}}, {1, 2}, 2, {}},
    };
    // clang-format on
    for (const LeftOutCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        add({1, 0, 'A', 4});
        for (const Dict& d : c.dict)
            add(d);
        headless::install();
        if (c.named.count > 0) {
            headless::push_snapshot();
            headless::push_key(KEY_ESC); // one warning, whatever is left out
        }
        ASSERT_EQ(load(write(c.places, PLAIN)), int(c.kept.size()));
        EXPECT_EQ(headless::keys_left(), 0u);
        EXPECT_EQ(tables.refusal, FormRefusal::none);
        for (size_t i = 0; i < c.kept.size(); ++i)
            EXPECT_EQ(layout[i].field(), c.kept[i]) << i;
        EXPECT_EQ(layout[c.kept.size()].field(), 0) << "the table ends with the entries kept";
        EXPECT_EQ(tables.descriptor_count, c.descriptors);
        EXPECT_EQ(tables.left_out.count, c.named.count);
        EXPECT_EQ(tables.left_out.field, c.named.field);
        EXPECT_EQ(tables.left_out.subfield, c.named.subfield);
        EXPECT_EQ(tables.left_out.reason, c.named.reason);
        EXPECT_EQ(tables.left_out.page, c.named.page);
        if (c.named.count == 0) continue;
        // The operator reads the whole warning, naming form, field and
        // subfield.
        const std::string warning = left_out_message(FORM, c.named);
        EXPECT_NE(warning.find(charset::national(std::to_string(c.named.field))),
                  std::string::npos);
        EXPECT_NE(warning.find(charset::national("1001")), std::string::npos);
        if (c.named.reason == NO_SUCH_PAGE) {
            EXPECT_NE(warning.find(charset::national(std::to_string(c.named.page))),
                      std::string::npos);
        }
        ASSERT_EQ(headless::snapshots().size(), 1u);
        EXPECT_NE(headless::snapshots()[0].find(charset::codes_to_utf8(warning)), std::string::npos)
            << headless::snapshots()[0];
    }
}

TEST(LeftOutWarning, EveryReasonFitsOneBoxRowWithTheLargestNumbers) {
    // A message box row holds 73 cells; a longer text would lose its end.
    for (LeftOutReason reason : {OUTSIDE, NOT_IN_DICTIONARY, OFF_THE_PAGE, NO_SUCH_PAGE})
        for (int count : {1, 239}) {
            LeftOut l;
            l.count = count, l.field = 239, l.subfield = 239, l.reason = reason, l.page = 255;
            EXPECT_LE(left_out_message(FORM, l).size(), 73u) << int(reason) << " " << count;
        }
}

TEST_F(LoadForm, AFormWhoseEveryEntryIsLeftOutIsRefused) {
    add({1, 0, 'A', 10, 1, 31995, 10});
    headless::push_key(KEY_ESC); // the refusal, and no warning before it
    EXPECT_EQ(load(write({{1, 0}, {1, 0, 0, 0, 3}, {2, 0}}, PLAIN)), -1);
    EXPECT_EQ(headless::keys_left(), 0u);
    EXPECT_EQ(tables.refusal, FormRefusal::no_usable_field);
    // A form that draws no field at all is not refused.
    EXPECT_EQ(load(write({}, PLAIN)), 0);
    EXPECT_EQ(tables.refusal, FormRefusal::none);
}

TEST_F(LoadForm, ReadDictionaryGivesTheFormsRecordsInKeyOrder) {
    add({9, 0, 'A', 1});
    add({2, 5, 'A', 1});
    add({2, 0, 'A', 1});
    add({240, 0, 'A', 1});
    std::vector<DictEntry> e(MAX_DICT_ENTRIES);
    ASSERT_EQ(read_dictionary(FORM, e.data()), 4);
    EXPECT_EQ(e[0].field, 2);
    EXPECT_EQ(e[0].subfield, 0);
    EXPECT_EQ(e[1].subfield, 5);
    EXPECT_EQ(e[2].field, 9);
    EXPECT_EQ(e[3].field, 240);
    EXPECT_EQ(e[3].word, 0x1234);
    uint8_t none[2] = {0x55, 0x55};
    EXPECT_EQ(read_dictionary(none, e.data()), 0);
}

// The tables of exactly their sizes, 20 colours and 384 entries, on the
// heap: a layout that declares one more of either is refused before it is
// read into them.
TEST_F(LoadForm, TwentyColoursAnd384EntriesFillTablesOfExactlyThatSize) {
    add({1, 0, 'A', 4, 240, 0, 4});
    std::unique_ptr<ColourEntry[]> exact_colours(new ColourEntry[20]);
    std::unique_ptr<LayoutEntry[]> exact_layout(new LayoutEntry[384]);
    tables.colours = exact_colours.get();
    tables.layout = exact_layout.get();
    std::vector<std::pair<uint8_t, std::string>> twenty = PLAIN;
    for (int i = 3; i < 20; ++i) twenty.push_back({uint8_t(0x10 + i), "C" + std::to_string(i)});
    std::vector<std::pair<uint8_t, std::string>> twenty_one = twenty;
    twenty_one.push_back({0x4E, "C20"});
    std::vector<Place> full;
    for (int i = 0; i < 384; ++i)
        full.push_back({1, 0, uint8_t(i % 240), 0, uint8_t(i % 24), 0, 4});
    std::vector<Place> one_more = full;
    one_more.push_back({1, 0, 0, 0, 0, 10, 4});

    EXPECT_EQ(load(write(full, twenty)), 384);
    EXPECT_EQ(tables.colour_count, 20);
    EXPECT_EQ(exact_colours[19].attribute(), 0x10 + 19);
    struct Case {
        const char* name;
        const std::vector<Place>& places;
        const std::vector<std::pair<uint8_t, std::string>>& colours;
        FormRefusal why;
    };
    const Case refused[] = {
        {"21 colours", full, twenty_one, FormRefusal::damaged},
        {"385 entries", one_more, twenty, FormRefusal::too_many_entries},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        headless::push_key(KEY_ESC); // the error box waits for Esc
        EXPECT_EQ(load(write(c.places, c.colours)), -1);
        EXPECT_EQ(tables.refusal, c.why);
        EXPECT_EQ(headless::keys_left(), 0u);
    }
    tables.colours = colours.data();
    tables.layout = layout.data();
}

} // namespace
