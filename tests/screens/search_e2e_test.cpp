// The answer search as an operator runs it on the demo archive. The
// expected counts were worked out from data/demo/documents.txt apart from
// the station: every occurrence of a word is one hit, a document is in an
// '&' of two rows when both rows hit it.
#include "tests/screens/search_screen.h"

#include "charset/charset.h"

#include <fstream>
#include <iterator>
#include <regex>
#include <set>

namespace {

TEST_F(SearchE2E, TwoRowsJoinedByAndCountEachRowAndTheDocumentsOfBoth) {
    type_value("اسناد");
    add_row("F5");
    type_value("مخزن");
    search_until_question();
    // The row counts are the rows' own hits; the documents those of both.
    EXPECT_EQ(number(COUNT_ROW, COUNT_COL, COUNT_CELLS), 207) << s_->screen_dump();
    EXPECT_EQ(number(COUNT_ROW + 1, COUNT_COL, COUNT_CELLS), 60);
    EXPECT_EQ(number(COUNT_ROW + 2, COUNT_COL, COUNT_CELLS), -1)
        << "a line without a row shows no count";
    EXPECT_EQ(number(DOCUMENTS_ROW, COUNT_COL, COUNT_CELLS), 23);
    // Each line shows its row: value, connective, query number.
    EXPECT_EQ(codes(COUNT_ROW, 74, 1), "&");
    EXPECT_EQ(codes(COUNT_ROW, 78, 1), "\x81");
    std::string word = charset::national("مخزن");
    EXPECT_EQ(codes(COUNT_ROW + 1, 73 - int(word.size()), int(word.size())), word);
    // The counts' heading ends over their column.
    EXPECT_EQ(codes(COUNT_ROW - 2, COUNT_COL + COUNT_CELLS - 4, 4), charset::national("پاسخ"));

    show_statistics();
    // One answer entry of 9 bytes per combined hit went to the work file.
    EXPECT_EQ(answer_file_size(), 92 * 9);
    // The caption reads from the right as the rows do: the first row's
    // value, its connective, the second row's value.
    const std::string caption = charset::national("مخزن") + "&" + charset::national("اسناد");
    EXPECT_EQ(trimmed(4, 0, 80), caption) << s_->screen_dump();
    EXPECT_EQ(codes(4, (46 - int(caption.size())) / 2 + 16, int(caption.size())), caption);
}

TEST_F(SearchE2E, TheCaptionIsCutAtFortySixCellsKeepingWhereEachValueBegins) {
    type_value("انتقال اسناد قدیمی به مخزن جدید"); // 31 cells
    add_row("F6");
    type_value("درخواست بودجه سال آینده");
    search_until_question();
    show_statistics();
    // 31 cells, the connective, and of the second value the 13 cells that
    // fit (the 46th is its connective, a blank), from its beginning.
    const std::string caption =
        charset::national("درخواست بودجه") + "|" + charset::national("انتقال اسناد قدیمی به مخزن جدید");
    ASSERT_EQ(caption.size(), 45u);
    EXPECT_EQ(trimmed(4, 0, 80), caption) << s_->screen_dump();
    EXPECT_EQ(codes(4, 16, 45), caption);
}

TEST_F(SearchE2E, TheProgressBarIsDrawnDuringTheScanAndGoneAfterIt) {
    type_value("اسناد");
    search_until_question();
    // The demo archive is two blocks: the bar is written (partly filled,
    // 50 cells) when the first block is done, and is overdrawn before
    // anyone could read it off the screen.
    EXPECT_TRUE(std::regex_search(s_->output(), std::regex("(█|░){50}"))) << "no bar in the output";
    for (int row = 0; row < 25; ++row) {
        std::string text = s_->row_text(row);
        EXPECT_EQ(text.find("░"), std::string::npos) << row << "\n" << s_->screen_dump();
        EXPECT_EQ(text.find("█"), std::string::npos) << row;
    }
}

TEST_F(SearchE2E, NoToTheQuestionStoresTheAnswersButShowsNoStatistics) {
    type_value("اسناد");
    search_until_question();
    s_->send_key("Tab");
    s_->send_key("Enter");
    s_->settle();
    EXPECT_FALSE(s_->wait_for_text(statistics_title(), 500)) << s_->screen_dump();
    EXPECT_EQ(answer_file_size(), 207 * 9);
    // The query is frozen with its answers: F8 now only shows them.
    s_->send_key("F8");
    wait_for_statistics();
    EXPECT_EQ(number(STAT_DOCUMENTS_ROW, 9, 6), 109);
    EXPECT_EQ(answer_file_size(), 207 * 9);
}

TEST_F(SearchE2E, F8OnAFrozenQueryShowsItsStatisticsWithoutSearching) {
    type_value("اسناد");
    add_row("F5");
    type_value("مخزن");
    search_until_question();
    show_statistics();
    s_->send_key("Esc");
    s_->settle();
    s_->send_key("Tab");
    s_->send_key("Enter"); // yes: back to the form
    s_->settle();
    ASSERT_EQ(s_->screen_dump().find(statistics_title()), std::string::npos) << s_->screen_dump();

    s_->send_key("F8");
    wait_for_statistics();
    EXPECT_EQ(number(STAT_DOCUMENTS_ROW, 9, 6), 23) << s_->screen_dump();
    EXPECT_EQ(s_->output().find(statistics_question(), s_->output().rfind(statistics_title())), std::string::npos);
    EXPECT_EQ(answer_file_size(), 92 * 9) << "nothing searched, nothing stored";
}

TEST_F(SearchE2E, AReferenceRowTakesTheAnswersOfAnEarlierQuery) {
    type_value("اسناد");
    add_row("F5");
    type_value("مخزن");
    search_until_question();
    show_statistics();
    s_->send_key("Esc");
    s_->settle();
    s_->send_key("Tab");
    s_->send_key("Enter");
    s_->settle();

    // Ctrl-J on the last row of the frozen query starts query 2.
    s_->send_key("C-j");
    s_->settle();
    s_->send_text("@1@"); // the double quotes of this keyboard, national one
    s_->settle();
    EXPECT_EQ(codes(7, 69, 3), "\"\x81\"") << s_->screen_dump();
    EXPECT_EQ(codes(7, 78, 1), "\x82");
    add_row("F5");
    type_value("انتقال");
    search_until_question();
    // The reference row counts query 1's stored answers.
    EXPECT_EQ(number(COUNT_ROW, COUNT_COL, COUNT_CELLS), 92) << s_->screen_dump();
    EXPECT_EQ(number(COUNT_ROW + 1, COUNT_COL, COUNT_CELLS), 20);
    EXPECT_EQ(number(DOCUMENTS_ROW, COUNT_COL, COUNT_CELLS), 10);
    show_statistics();
    expect_statistics_page({{1, 1001, 3, 2}, {3, 1001, 4, 0}, {18, 1001, 5, 0}, {3, 1001, 6, 0},
                            {6, 1001, 8, 0}, {30, 1001, 9, 0}});
    EXPECT_EQ(number(STAT_DOCUMENTS_ROW, 9, 6), 10);
}

TEST_F(SearchE2E, AQueryWithoutAnswersSaysSoStoresNothingAndIsSearchedAgain) {
    const std::string none = shown("هیچ پاسخی یافت نشد");
    type_value("ززززز");
    s_->send_key("F8");
    ASSERT_TRUE(s_->wait_for_text(none, 10000)) << s_->screen_dump();
    EXPECT_EQ(number(COUNT_ROW, COUNT_COL, COUNT_CELLS), 0) << s_->screen_dump();
    s_->send_key("Esc");
    s_->settle();
    ASSERT_EQ(s_->screen_dump().find(none), std::string::npos) << s_->screen_dump();
    EXPECT_EQ(answer_file_size(), 0);
    // Frozen, but without answers: F8 searches it again.
    s_->send_key("F8");
    EXPECT_TRUE(s_->wait_for_text(none, 10000)) << s_->screen_dump();
}

TEST_F(SearchE2E, RowsWithAnswersButNoneInCommonSayTheCombinationIsEmpty) {
    type_value("شاهنامه");
    add_row("F5");
    type_value("مخزن");
    s_->send_key("F8");
    ASSERT_TRUE(s_->wait_for_text(shown("ترکیب شرطها پاسخی ندارد"), 10000)) << s_->screen_dump();
    EXPECT_EQ(number(COUNT_ROW, COUNT_COL, COUNT_CELLS), 5) << s_->screen_dump();
    EXPECT_EQ(number(COUNT_ROW + 1, COUNT_COL, COUNT_CELLS), 60);
    EXPECT_EQ(number(DOCUMENTS_ROW, COUNT_COL, COUNT_CELLS), 0);
    EXPECT_NE(s_->screen_dump().find("Esc"), std::string::npos);
    s_->send_key("Esc");
    s_->settle();
    EXPECT_EQ(answer_file_size(), 0);
}

TEST_F(SearchE2E, TenRowsScrollTheCountsAndEachKeepsItsOwnHits) {
    // Each national digit on a row of its own, joined by '|': 8279 hits,
    // more than one row may keep, but none of the rows has more.
    const char* digits = "1234567890";
    for (int i = 0; i < 10; ++i) {
        s_->send_text(std::string(1, digits[i]));
        if (i < 9) add_row("F6");
    }
    s_->settle();
    s_->send_key("F8");
    ASSERT_TRUE(s_->wait_for_text(statistics_question(), 10000)) << s_->screen_dump();
    EXPECT_EQ(s_->screen_dump().find(shown("بیش از حد مجاز")), std::string::npos) << s_->screen_dump();
    // The nine lines show rows 2 to 10, each with its own count.
    const long counts[] = {774, 1257, 499, 452, 514, 532, 496, 623, 1386};
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(codes(COUNT_ROW + k, 72, 1), std::string(1, char(0x80 + (k + 2) % 10))) << k << "\n"
                                                                                         << s_->screen_dump();
        EXPECT_EQ(number(COUNT_ROW + k, COUNT_COL, COUNT_CELLS), counts[k]) << k;
    }
    const long documents = number(DOCUMENTS_ROW, COUNT_COL, COUNT_CELLS);
    show_statistics();
    // The stored set, read entry by entry (9 bytes, the document number at
    // byte 4): the documents shown are its distinct documents, and the union
    // of the whole lists holds more entries than one row's limit.
    std::ifstream in(work_dir() / "$$$Ansrs", std::ios::binary);
    const std::string set((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<int32_t> distinct;
    for (size_t at = 0; at + 9 <= set.size(); at += 9) {
        const auto* e = reinterpret_cast<const uint8_t*>(set.data() + at);
        distinct.insert(int32_t(uint32_t(e[4]) | uint32_t(e[5]) << 8 | uint32_t(e[6]) << 16 |
                                uint32_t(e[7]) << 24));
    }
    // 8,279 hits, merged where rows met in one field of a document: 6,776
    // entries of 312 documents.
    EXPECT_EQ(set.size(), 6776u * 9);
    EXPECT_EQ(documents, 312);
    EXPECT_EQ(long(distinct.size()), documents);
}

// Year of publication (form 1002, field 5) against 1395: the criterion
// value stands on the left of the operator.
struct OperatorCase {
    const char* typed;
    const char* stored;
    long documents;
};

class OperatorCriterion : public SearchE2E, public ::testing::WithParamInterface<OperatorCase> {};

TEST_P(OperatorCriterion, SetThroughAltOSelectsTheYears) {
    const OperatorCase& c = GetParam();
    set_criterion("1002", "5", "", c.typed);
    ASSERT_EQ(codes(5, 22, 2), c.stored) << s_->screen_dump();
    s_->send_text("1395");
    s_->settle();
    EXPECT_EQ(codes(5, 68, 4), "\x81\x83\x89\x85") << s_->screen_dump();
    search_until_question();
    EXPECT_EQ(number(COUNT_ROW, COUNT_COL, COUNT_CELLS), c.documents) << s_->screen_dump();
    EXPECT_EQ(number(DOCUMENTS_ROW, COUNT_COL, COUNT_CELLS), c.documents);
    show_statistics();
    expect_statistics_page({{c.documents, 1002, 5, 0}});
}

INSTANTIATE_TEST_SUITE_P(Years, OperatorCriterion,
                         ::testing::Values(OperatorCase{"<", " <", 11},   // after 1395
                                           OperatorCase{"=<", "=<", 12},  // 1395 and after
                                           OperatorCase{">=", ">=", 93},  // up to 1395
                                           OperatorCase{"#", " #", 103})); // all but 1395

} // namespace
