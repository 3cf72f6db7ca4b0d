// Each row of a query keeps its own list: reference rows of 5999 entries
// before and after rows restricted to a form and field, combined by '&'
// and '|', against the rows' lists and their combination worked out here
// from what the fixture holds, with a merge of the tests' own.
#include "search/answer_file.h"
#include "tests/search/search_fixture.h"


#include <gtest/gtest.h>

#include <set>

using namespace search_test;

namespace {

// More than both limits met below, 5999 for a searched row and 6000 for a reference row, so
// "harbour" is cut by either.
constexpr int DOCS = 7000;

// What document d holds: "harbour" in field 1 always, "velvet" in field 2
// of every seventh, "ledger" in field 3 of every fifth, "an" in field 4 of
// every third.
std::string archive() {
    // With 7000 documents this gives 7000 entries for "harbour", 1000 for "velvet", 1400 for
    // "ledger" and 2333 for "an".
    std::string data;
    for (int d = 1; d <= DOCS; ++d) {
        std::vector<Item> items = {{1, 0, -1, "harbour"}};
        if (d % 7 == 0) items.push_back({2, 0, -1, "velvet"});
        if (d % 5 == 0) items.push_back({3, 0, -1, "ledger"});
        if (d % 3 == 0) items.push_back({4, 0, -1, "an"});
        data += record(d, "  12", items);
    }
    return data;
}

using List = std::vector<Answer>;

// The list a row should find when its word stands in each step-th document: every(2, 7) runs 7,
// 14, up to 7000. up_to cuts it by document number, which for step 1 is also the number of entries
// kept.
List every(int field, int step, int up_to = DOCS) {
    List out;
    for (int d = step; d <= up_to; d += step) out.push_back({12, field, 0, d});
    return out;
}

// Leaves the document out; the merges compare that first.
bool same_key(const Answer& x, const Answer& y) {
    return x.form == y.form && x.field == y.field && x.subfield == y.subfield;
}

// The combination as the rules of the merges tell it, step by step on the
// heads of two lists.
List merged_or(const List& a, const List& b) {
    List out;
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        // Only a strictly lower document of a goes ahead. In stored | ledger, document 5 is in
        // both with different fields, so ledger's field 3 entry comes out before the field 1
        // entry.
        if (j == b.size() || (i < a.size() && a[i].doc < b[j].doc)) {
            out.push_back(a[i++]);
        } else if (i < a.size() && a[i].doc == b[j].doc && same_key(a[i], b[j])) {
            out.push_back(a[i++]);
            ++j;
        } else {
            out.push_back(b[j++]);
        }
    }
    return out;
}

List merged_and(const List& a, const List& b) {
    List out;
    size_t i = 0, j = 0;
    bool after_pair = false;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && a[i].doc == b[j].doc) {
            // Equal keys leave just b's entry, as when a reference row is combined with itself;
            // different keys leave both, a's first. For stored & velvet, document 7 gives its
            // field 1 entry and then its field 2 entry.
            if (!same_key(a[i], b[j])) out.push_back(a[i]);
            out.push_back(b[j]);
            ++i, ++j;
            after_pair = true;
            continue;
        }
        const bool a_behind = j == b.size() || (i < a.size() && a[i].doc < b[j].doc);
        const List& from = a_behind ? a : b;
        size_t& k = a_behind ? i : j;
        // Right after a pair, the list that is behind may hold more entries of the same document,
        // and these are kept too. At other times its head has no partner and is skipped.
        if (after_pair) {
            const int32_t doc = from[k - 1].doc;
            while (k < from.size() && from[k].doc == doc) out.push_back(from[k++]);
        } else {
            ++k;
        }
        // Needed for the loop to move on: when the head already belongs to a later document, the
        // step above takes nothing, and only the next one skips it.
        after_pair = false;
    }
    return out;
}

// A document can stand in a list once for each field that matched, so entries are gathered into a
// set before counting.
int documents_of(const List& l) {
    std::set<int32_t> docs;
    for (const Answer& e : l) docs.insert(e.doc);
    return int(docs.size());
}

class RowLists : public search_test::WithAnswerSets {};

TEST_F(RowLists, ReferenceRowsOfFiveThousandNineHundredNinetyNineEntriesLeaveRoomForEveryOtherRow) {
    Archive a(archive());
    // Query 1: "harbour", its first 5999 hits kept and stored.
    {
        std::vector<uint8_t> rows = rows_of({Row().value("harbour")});
        const SearchOutcome o = run_search(query_of(a, rows, sets_), SearchHooks{});
        // row_count holds all the matches, 7000, while the result keeps the first 5999; cut tells
        // that the two differ.
        ASSERT_EQ(o.row_count[0], DOCS);
        ASSERT_EQ(o.result_count, 5999);
        ASSERT_TRUE(o.cut[0]);
        // The set must be stored before the cases run, since their reference rows read it back as
        // query 1.
        ASSERT_TRUE(save_answer_set(sets_, 1, o.result.data(), o.result_count));
    }
    const List stored = every(1, 1, 5999);
    const List velvet = every(2, 7), ledger = every(3, 5), an = every(4, 3);
    // Same contents as stored, but reached by searching the word again and being cut at 5999, not
    // by reading the saved set.
    const List harbour = every(1, 1, 5999);
    struct Case {
        const char* what;
        std::vector<Row> rows;
        std::vector<List> lists;  // each row's whole list
        std::vector<bool> cut;    // which rows lost answers
        List want;                // the combination
    };
    // Rows combine strictly from left to right, '&' not binding tighter than '|'. In the third
    // case document 1 is in the reference but lacks "an", so it drops out; had '&' gone first, it
    // would have stayed.
    const Case cases[] = {
        {"reference & restricted row",
         {Row().reference(1).then('&'), Row().value("velvet").form(12).field(2)},
         {stored, velvet}, {false, false}, merged_and(stored, velvet)},
        {"restricted row & reference",
         {Row().value("velvet").form(12).field(2).then('&'), Row().reference(1)},
         {velvet, stored}, {false, false}, merged_and(velvet, stored)},
        {"reference | restricted row & a word",
         {Row().reference(1).then('|'), Row().value("ledger").form(12).field(3).then('&'), Row().value("an")},
         {stored, ledger, an}, {false, false, false}, merged_and(merged_or(stored, ledger), an)},
        {"a word & reference | restricted row",
         {Row().value("an").then('&'), Row().reference(1).then('|'), Row().value("velvet").form(12).field(2)},
         {an, stored, velvet}, {false, false, false}, merged_or(merged_and(an, stored), velvet)},
        {"two references",
         {Row().reference(1).then('&'), Row().reference(1).then('|'), Row().value("ledger").form(12).field(3)},
         {stored, stored, ledger}, {false, false, false}, merged_or(merged_and(stored, stored), ledger)},
        {"a row cut at its limit & restricted rows",
         {Row().value("harbour").then('&'), Row().value("velvet").form(12).field(2).then('|'),
          Row().value("ledger").form(12).field(3)},
         {harbour, velvet, ledger}, {true, false, false}, merged_or(merged_and(harbour, velvet), ledger)},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> rows = rows_of(c.rows);
        const SearchOutcome o = run_search(query_of(a, rows, sets_), SearchHooks{});
        for (size_t l = 0; l < c.rows.size(); ++l) {
            // Each row's list is checked before combination, so a row shortened by a long
            // neighbour shows up here even if the combined result happens to match.
            EXPECT_EQ(answers_of(o.list[l]), c.lists[l]) << c.what << ", row " << l;
            EXPECT_EQ(o.cut[l], c.cut[l]) << c.what << ", row " << l;
        }
        // The query as a whole reports overflow as soon as one row was cut, which here is the last
        // case alone.
        EXPECT_EQ(o.overflow, std::find(c.cut.begin(), c.cut.end(), true) != c.cut.end()) << c.what;
        EXPECT_EQ(answers_of(o.result), c.want) << c.what;
        EXPECT_EQ(o.documents, documents_of(c.want)) << c.what;
        // Guards the cases themselves: two empty lists would agree without proving anything.
        EXPECT_GT(o.documents, 0) << c.what;
    }
}

TEST_F(RowLists, AReferenceRowKeepsItsOwnLimitAndSaysWhatItLeftOut) {
    Archive a(archive());
    std::vector<uint8_t> first = rows_of({Row().value("harbour")});
    SearchQuery all = query_of(a, first, sets_);
    // Without the limit lifted only 5999 entries would be stored, and the reference row below
    // would have nothing to leave out.
    all.hit_limit = NO_LIMIT;
    const SearchOutcome whole = run_search(all, SearchHooks{});
    ASSERT_EQ(whole.result_count, DOCS);
    ASSERT_TRUE(save_answer_set(sets_, 1, whole.result.data(), whole.result_count));
    std::vector<uint8_t> rows = rows_of({Row().reference(1).then('&'), Row().value("velvet")});
    const SearchOutcome o = run_search(query_of(a, rows, sets_), SearchHooks{});
    // The reference row keeps 6000 of the 7000 stored entries, one more than a searched row, while
    // row_count still gives the full number.
    EXPECT_EQ(o.list_count(0), 6000);
    EXPECT_EQ(o.row_count[0], DOCS);
    EXPECT_TRUE(o.cut[0]);
    EXPECT_FALSE(o.cut[1]);
    // The cut comes before the combination: "velvet" documents from 6006 on find no partner,
    // leaving 857 documents, 7 to 5999, with two entries each.
    EXPECT_EQ(answers_of(o.result), merged_and(every(1, 1, 6000), every(2, 7)));
}

} // namespace
