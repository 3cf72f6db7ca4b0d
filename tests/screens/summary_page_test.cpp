// The summary's document list, header, lines and page.
#include "tests/screens/summary_fixture.h"

#include "window/window.h"

#include <string>

using namespace summary_test;

namespace {

class SummaryPage : public SummaryFiles {
  protected:
    std::vector<int32_t> collect(uint8_t* key) {
        std::vector<int32_t> list(size_t(std::max<int>(pos_count(sets_, 1), 1)), -7);
        list.resize(size_t(collect_summary_documents(sets_, 1, key, list.data())));
        return list;
    }
    std::string header_of(const uint8_t* form) {
        uint8_t header[SUMMARY_HEADER_BYTES];
        summary_header(form, header, ls_);
        return text(header, SUMMARY_HEADER_BYTES);
    }
    std::string line_of(int32_t doc) {
        uint8_t line[SUMMARY_LINE_BYTES];
        build_summary_line(view_, FORM, line, doc);
        return text(line, SUMMARY_LINE_BYTES);
    }
    static std::string right(const std::string& s, size_t width = 80) {
        return std::string(width - s.size(), ' ') + s;
    }
};

TEST_F(SummaryPage, DocumentListOfTheFormWithoutConsecutiveRepeats) {
    struct Case {
        const char* what;
        std::vector<std::pair<const uint8_t*, int32_t>> entries;
        std::vector<int32_t> listed;
    } cases[] = {
        {"repeats in a row once, again after another",
         {{FORM, 4}, {FORM, 4}, {FORM, 9}, {FORM, 4}},
         {4, 9, 4}},
        {"other forms left out", {{OTHER, 1}, {FORM, 2}, {OTHER, 3}, {FORM, 5}}, {2, 5}},
        {"the last number taken counts, not the last entry",
         {{FORM, 2}, {OTHER, 7}, {FORM, 2}},
         {2}},
        {"document 0 is a document", {{FORM, 0}, {FORM, 1}}, {0, 1}},
        {"nothing of the form", {{OTHER, 1}}, {}},
    };
    for (const Case& c : cases) {
        answers(c.entries);
        uint8_t key[4] = {FORM[0], FORM[1], 9, 9};
        EXPECT_EQ(collect(key), c.listed) << c.what;
    }
}

TEST_F(SummaryPage, ZeroFormCodeTakesTheFormOfTheFirstEntry) {
    answers({{OTHER, 3}, {FORM, 4}, {OTHER, 8}});
    uint8_t key[4] = {0, 0, 2, 0};
    EXPECT_EQ(collect(key), (std::vector<int32_t>{3, 8}));
    EXPECT_EQ(key[0], OTHER[0]);
    EXPECT_EQ(key[1], OTHER[1]);
    EXPECT_EQ(key[2], 2) << "field and subfield stay";
}

TEST_F(SummaryPage, EmptyAnswerSetListsNothing) {
    answers({});
    uint8_t key[4] = {0, 0, 0, 0};
    EXPECT_TRUE(collect(key).empty());
    EXPECT_EQ(key[0], 0);
}

TEST_F(SummaryPage, HeadingsStandAtTheirColumnsFromTheRightEdge) {
    // Position 1 width 4: the heading's last four characters at 76-79.
    // Position 2 width 12 (screen columns 63-74): the heading right-aligned,
    // ending at 74. Position 3 width 10: columns 52-61.
    add_field({1, 0, 'A', 4, 0, "ABCDEFGHIJ", 4, 1});
    add_field({2, 0, NATIONAL_TEXT, 12, 4, "KLMN", 12, 2});
    add_field({3, 0, 'N', 10, 16, "PQRSTUVWXY", 10, 3});
    add_title(FORM, "THE FORM");
    add_title(OTHER, "NOT THIS");
    const std::string h = header_of(FORM);
    std::string headings(52, ' ');
    headings += "PQRSTUVWXY" + std::string(9, ' ');
    headings += "KLMN ";
    headings += "GHIJ";
    EXPECT_EQ(h.substr(0, 80), headings);
    EXPECT_EQ(h.substr(80), right("THE FORM", 40));
    const uint8_t widths[4] = {4, 12, 10, 0};
    EXPECT_EQ(std::memcmp(ls_, widths, 4), 0);
}

TEST_F(SummaryPage, ColumnsStopAtTheFirstMissingPosition) {
    add_field({1, 0, 'A', 5, 0, "ONE", 5, 1});
    add_field({2, 0, 'A', 5, 5, "THREE", 5, 3});
    add_field({3, 0, 'A', 5, 10, "ZERO", 5, 0});   // no position
    add_field({4, 0, 'A', 5, 15, "NARROW", 0, 2}); // no width
    add_field({5, 0, 'A', 5, 20, "FAR", 5, 81});   // beyond the columns
    const std::string h = header_of(FORM);
    EXPECT_EQ(h.substr(0, 80), right("ONE", 80)) << "only column 1";
    EXPECT_EQ(h.substr(80), std::string(40, ' ')) << "no DocNo record: blank title";
    EXPECT_EQ(ls_[0], 5);
    EXPECT_EQ(ls_[1], 0);
    EXPECT_EQ(ls_[2], 5);
}

TEST_F(SummaryPage, SamePositionTwiceTheLaterFieldWins) {
    add_field({1, 0, 'A', 5, 0, "FIRST", 5, 1});
    add_field({2, 0, 'A', 3, 5, "LATER", 3, 1});
    write_documents({{1, {{1, 0, "aaaaa"}, {2, 0, "bbb"}}}});
    EXPECT_EQ(header_of(FORM).substr(77, 3), "TER");
    load_summary_tables(view_.tables, FORM);
    EXPECT_EQ(line_of(1), right("bbb"));
}

class SummaryLines : public SummaryPage {
  protected:
    void SetUp() override {
        SummaryPage::SetUp();
        // Column 1 Latin text, first characters; column 2 national text,
        // last characters; column 3 a one-byte field shown four wide;
        // column 4 a field beyond the first 8000 bytes of the document.
        add_field({1, 0, 'A', 8, 0, "LATIN", 5, 1});
        add_field({2, 0, NATIONAL_TEXT, 8, 8, "NATIONAL", 5, 2});
        add_field({3, 0, NATIONAL_TEXT, 1, 16, "ONE", 4, 3});
        add_field({4, 0, 'A', 6, 9000, "FAR", 6, 4});
    }
};

TEST_F(SummaryLines, LatinValuesShowTheirStartOthersTheirEnd) {
    write_documents({{1, {{1, 0, "abcdefg"}, {2, 0, "uvwxyz"}, {3, 0, "t"}, {4, 0, "far"}}}});
    header_of(FORM);
    load_summary_tables(view_.tables, FORM);
    // From the right: "abcde", then "vwxyz" (the value right-aligned in its
    // 8 bytes), then the one byte at the column's right end, then "far".
    std::string expected = std::string(60, ' ') + "far   " + "   t" + "vwxyz" + "abcde";
    EXPECT_EQ(line_of(1), expected);
}

TEST_F(SummaryLines, DocumentWithoutRecordSaysSoInItsLine) {
    write_documents({{1, {{1, 0, "abc"}, {4, 0, "old"}}}, {3, {{1, 0, "new"}}}});
    header_of(FORM);
    load_summary_tables(view_.tables, FORM);
    auto notice = [](int doc) {
        const std::string n = charset::national("سند " + std::to_string(doc) + " رکورد خوانایی ندارد");
        return std::string(80 - n.size(), ' ') + n;
    };
    EXPECT_NE(line_of(1), std::string(80, ' '));
    EXPECT_EQ(line_of(2), notice(2)) << "address -1";
    EXPECT_EQ(line_of(40), notice(40)) << "beyond the address table";
    // Nothing of document 1 shows in document 3, not even far in the buffer.
    EXPECT_EQ(line_of(3), std::string(75, ' ') + "new  ");
}

TEST_F(SummaryLines, RecordAsLongAsTheDocumentDisplayTakesHasItsLine) {
    // A record of about 21,500 bytes: more than the summary once read, no
    // more than a document display reads.
    add_field({5, 0, 'A', 21500, 10000});
    write_documents({{1, {{1, 0, "abcdefg"}, {5, 0, std::string(21500, 'x')}}}});
    ASSERT_GT(packed_record({1, {{1, 0, "abcdefg"}, {5, 0, std::string(21500, 'x')}}}).size(),
              20000u);
    header_of(FORM);
    load_summary_tables(view_.tables, FORM);
    EXPECT_EQ(line_of(1).substr(75), "abcde");
}

TEST_F(SummaryLines, PageShowsFirstColumnAtTheRightWithSeparatorsAndRules) {
    std::vector<Document> docs;
    std::vector<int32_t> list;
    for (int n = 1; n <= 20; ++n) {
        char v[8];
        std::snprintf(v, sizeof v, "doc%02d", n);
        docs.push_back({n, {{1, 0, v}, {2, 0, "n"}}});
        list.push_back(n);
    }
    write_documents(docs);
    header_of(FORM);
    load_summary_tables(view_.tables, FORM);
    view_.window = open_window("<W0,0,25,80><C1,15>", nullptr, 0, nullptr, nullptr);
    ASSERT_NE(view_.window, nullptr);
    print_at(21, 0, 0xFF, "stale text of an earlier page", 0);

    EXPECT_EQ(draw_summary_page(view_, FORM, 0, 20, list.data()), 15);
    EXPECT_EQ(cells(7).substr(75), "doc01");
    EXPECT_EQ(cells(21).substr(75), "doc15");
    EXPECT_EQ(cells(7).substr(69, 5), "    n");

    EXPECT_EQ(draw_summary_page(view_, FORM, 15, 20, list.data()), 5);
    EXPECT_EQ(cells(7).substr(75), "doc16");
    EXPECT_EQ(cells(11).substr(75), "doc20");
    // Separators at 74, 68, 63 on every row; the rest of a short page blank.
    for (int row = 12; row <= 21; ++row) {
        const std::string r = cells(row);
        for (int col = 0; col < 80; ++col) {
            if (col != 74 && col != 68 && col != 63 && col != 56) {
                EXPECT_EQ(r[size_t(col)], ' ') << row << "," << col;
            }
        }
    }
    for (int row = 6; row <= 22; ++row) {
        const uint8_t attr = row == 6 || row == 22 ? 0x70 : 0x07;
        const int shift = row == 22 ? 1 : 0;
        for (int col : {74, 68, 63, 56}) {
            EXPECT_EQ(headless::char_at(row, col + shift), SUMMARY_SEPARATOR) << row << "," << col;
            EXPECT_EQ(headless::attr_at(row, col + shift), attr) << row << "," << col;
        }
    }
    EXPECT_EQ(headless::attr_at(7, 77), 0x1F) << "the line keeps the window's colours";
    free_window(view_.window);
    view_.window = nullptr;
}

// Records that cannot be read whole: their lines say so across the line,
// without rules through it, and one box for the page tells the first of
// them once, however often the page is drawn; no format marker, no key
// waited for but the box's.
TEST_F(SummaryLines, UnreadRecordsMarkTheirLinesAndAreToldOnceInOneBox) {
    // Document 2's items break off; document 4 has no record.
    write_documents({{1, {{1, 0, "one"}}}, {2, {{1, 0, "tw\x05o"}}}, {3, {{1, 0, "three"}}}, {5, {{1, 0, "five"}}}});
    header_of(FORM);
    load_summary_tables(view_.tables, FORM);
    view_.window = open_window("<W0,0,25,80><C1,15>", nullptr, 0, nullptr, nullptr);
    ASSERT_NE(view_.window, nullptr);
    const int32_t list[5] = {1, 2, 3, 4, 5};
    const std::string broken = charset::national("رکورد سند 2 ناتمام است");
    const std::string missing = charset::national("سند 4 رکورد خوانایی ندارد");
    SummaryNotices notices;
    headless::push_pause();
    headless::push_snapshot();
    headless::push_key(27);
    EXPECT_EQ(draw_summary_page(view_, FORM, 0, 5, list, &notices), 5);
    EXPECT_EQ(headless::keys_left(), 0u) << "one box, one key";
    ASSERT_FALSE(headless::snapshots().empty());
    const std::string box = headless::snapshots().back();
    EXPECT_NE(box.find(charset::codes_to_utf8(broken)), std::string::npos) << box;
    EXPECT_NE(box.find(charset::codes_to_utf8(charset::national("و 1 سطر دیگر این صفحه"))), std::string::npos) << box;
    // Drawn again: nothing more to tell, no key asked for.
    EXPECT_EQ(draw_summary_page(view_, FORM, 0, 5, list, &notices), 5);
    draw_summary_rules(view_.widths, &notices);
    EXPECT_EQ(cells(7).substr(75), "one  ");
    EXPECT_EQ(cells(8), right(broken));
    EXPECT_EQ(cells(10), right(missing));
    EXPECT_EQ(cells(9).substr(75), "three");
    EXPECT_EQ(headless::char_at(9, 74), SUMMARY_SEPARATOR);
    EXPECT_EQ(headless::screen_text().find("IEDF"), std::string::npos);
    free_window(view_.window);
    view_.window = nullptr;
}

TEST_F(SummaryLines, ColumnsThatDoNotFitTheScreenAreLeftOut) {
    // Positions 5 to 9 of width 12 push the sum past 80.
    for (int p = 5; p <= 9; ++p)
        add_field({uint8_t(p), 0, 'A', 12, int16_t(100 * p), "WIDE", 12, uint8_t(p)});
    write_documents({{1, {{1, 0, "abc"}}}});
    const std::string h = header_of(FORM);
    load_summary_tables(view_.tables, FORM);
    view_.window = open_window("<W0,0,25,80>", nullptr, 0, nullptr, nullptr);
    ASSERT_NE(view_.window, nullptr);
    const int32_t list[1] = {1};
    EXPECT_EQ(draw_summary_page(view_, FORM, 0, 1, list), 1);
    EXPECT_EQ(cells(7).substr(75), "abc  ");
    EXPECT_EQ(h.size(), size_t(SUMMARY_HEADER_BYTES));
    free_window(view_.window);
    view_.window = nullptr;
}

} // namespace
