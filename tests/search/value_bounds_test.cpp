// A hit lies inside one field value: on archives whose fields, subfields
// and occurrences are numbered 15, 16, 41 and 127 (tag bytes 1Fh, a space,
// '9' and 8Fh), patterns equal to a tag byte, or to a tag and the start of
// its value, find nothing, and patterns inside the values find what a scan
// of the values alone finds, kept or only counted, on every way the scan
// runs.
#include "search/answer_file.h"
#include "tests/search/search_fixture.h"


#include <gtest/gtest.h>

#include <map>
#include <tuple>

using namespace search_test;

namespace {

// The items of document d: a field numbered like the tags, a subfield so
// numbered, an occurrence so numbered, each with a value that holds the
// tag bytes here and there.
std::vector<Item> items_of(int d) {
    static const std::string values[] = {"G41-0", "9 9\x8F", "x\x1F" "9y", "\x8F\x8Fz", "q9"};
    std::vector<Item> out;
    for (int n : {15, 16, 41, 127}) {
        out.push_back({n, 0, -1, values[size_t(d + n) % 5]});
        out.push_back({2, n, -1, values[size_t(d + n + 1) % 5]});
        out.push_back({3, 0, n, values[size_t(d + n + 2) % 5]});
    }
    return out;
}

// Occurrences of the pattern in the values alone, as (document, field,
// subfield): what the search must find.
std::vector<Answer> in_values(int docs, const std::string& pattern) {
    std::vector<Answer> out;
    for (int d = 1; d <= docs; ++d)
        for (const Item& it : items_of(d))
            for (size_t at = it.value.find(pattern); at != std::string::npos; at = it.value.find(pattern, at + 1))
                out.push_back({12, it.field, it.subfield, d});
    std::sort(out.begin(), out.end(), [](const Answer& x, const Answer& y) {
        return std::tie(x.doc, x.field, x.subfield) < std::tie(y.doc, y.field, y.subfield);
    });
    return out;
}

class ValueBounds : public search_test::WithAnswerSets {};

struct PatternCase {
    const char* what;
    std::string pattern;
    bool in_some_value;
};

const PatternCase PATTERNS[] = {
    {"tag byte of 15", "\x1F", true},
    {"tag byte of 41", "9", true},
    {"tag byte of 127", "\x8F", true},
    {"field tag 41 and its value's start", "9G41", false},
    {"field tag 15 and its value's start", "\x1FG4", false},
    {"subfield tag 127 and its value's start", "\x8F" "G4", false},
    {"occurrence tag 41 and a value's start", "9x", false},
    {"field tag 2 and subfield mark", "\x12\x03", false},
    {"inside a value", "41-", true},
    {"the end of one value and the next tag", "-0\x02", false},
};

TEST_F(ValueBounds, TagBytesAreNeverTextAndValuesFindWhatTheyHold) {
    struct Way {
        const char* name;
        ScanMethod method;
        int threads;
        BlockSource source;
        int32_t limit; // hits kept per row
    };
    const Way ways[] = {
        {"per criterion, kept", ScanMethod::per_criterion, 1, BlockSource::read, MAX_HITS},
        {"one pass, kept, mapped", ScanMethod::one_pass, 1, BlockSource::mapped, MAX_HITS},
        {"one pass, counted, 4 threads", ScanMethod::one_pass, 4, BlockSource::mapped, 0},
        {"one pass, a few kept, read", ScanMethod::one_pass, 3, BlockSource::read, 7},
        {"per criterion, counted", ScanMethod::per_criterion, 2, BlockSource::mapped, 0},
    };
    // Some blocks of records, so that counted patterns come densely.
    const int docs = 2500;
    std::string data;
    for (int d = 1; d <= docs; ++d) data += record(d, "  12", items_of(d));
    ASSERT_GT(data.size(), size_t(3 * BLOCK_BYTES));
    Archive a(data);
    for (const PatternCase& c : PATTERNS) {
        const std::vector<Answer> want = in_values(docs, c.pattern);
        EXPECT_EQ(!want.empty(), c.in_some_value) << c.what;
        std::vector<uint8_t> rows = rows_of({Row().value(c.pattern)});
        for (const Way& w : ways) {
            SearchHooks h;
            h.method = w.method;
            h.threads = w.threads;
            h.source = w.source;
            SearchQuery q = query_of(a, rows, sets_);
            q.hit_limit = w.limit;
            const SearchOutcome o = run_search(q, h);
            const std::string what = std::string(c.what) + ", " + w.name;
            EXPECT_EQ(o.row_count[0], int64_t(want.size())) << what;
            if (w.limit >= int32_t(want.size())) {
                EXPECT_EQ(answers_of(o.list[0]), want) << what;
            }
            EXPECT_EQ(o.cut[0], int64_t(want.size()) > w.limit) << what;
        }
    }
}

} // namespace
