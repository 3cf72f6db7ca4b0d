// The scan as it runs, against the plain one: all criteria in one pass, on
// many threads, over the file mapped or read, on every instruction set,
// keep and count exactly what one thread keeps scanning one block after
// another and one criterion after another, on random archives past the
// hit limit, with long stretches cut at 08h marks and full blocks at the
// end of the file.
#include "search/answer_file.h"
#include "tests/search/search_fixture.h"

#include "archive/dictionary.h"
#include "common/services.h"
#include "search/scan/blocks.h"
#include "search/scan/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <tuple>
#include <utility>

using namespace search_test;

namespace {

TEST(Places, FollowTheMarkersOfTheBlockForwardAndBack) {
    std::string block = "xx" + record(4, "  12", {{1, 0, -1, "ab"}, {2, 3, -1, "ab"}}) + record(5, "1234", {{7, 0, -1, "ab"}});
    const uint8_t* b = reinterpret_cast<const uint8_t*>(block.data());
    PlaceCursor c;
    start_places(c, b, int32_t(block.size()), 0, RecordPlace{}, PlaceRules{stored_marks(0), {}});
    EXPECT_FALSE(place_to(c, 0)); // before any record
    struct Step {
        size_t at;
        const char* doc;
        int field, subfield;
    };
    size_t first = block.find("ab"), second = block.find("ab", first + 1), third = block.find("ab", second + 1);
    for (Step s : {Step{first, "000004", 1, 0}, Step{second, "000004", 2, 3}, Step{third, "000005", 7, 0}}) {
        ASSERT_TRUE(place_to(c, int32_t(s.at)));
        EXPECT_EQ(std::string(c.here.doc, c.here.doc + 6), s.doc);
        EXPECT_EQ(c.here.field, s.field);
        EXPECT_EQ(c.here.subfield, s.subfield);
    }
    EXPECT_EQ(std::string(c.here.form, c.here.form + 4), "1234");
    // A step back finds the earlier place again.
    ASSERT_TRUE(place_to(c, int32_t(second)));
    EXPECT_EQ(std::string(c.here.doc, c.here.doc + 6), "000004");
    EXPECT_EQ(c.here.field, 2);
    EXPECT_EQ(c.here.subfield, 3);
    ASSERT_TRUE(place_to(c, int32_t(third)));
    EXPECT_EQ(c.here.field, 7);
}

// A random archive: documents of three forms, fields with and without
// subfields and occurrence pairs, values over a small alphabet; now and
// then a document written again later (its first record superseded).
std::string random_archive(std::mt19937& rng, int docs) {
    static const char* const forms[] = {"  12", "  34", "1234"};
    static const char* const words[] = {"ab", "ba", "aab", "c", "abc", "\xE0\xE1", "\xE1\xE0\xE0", "12", "007"};
    std::string data;
    for (int d = 1; d <= docs; ++d) {
        std::vector<Item> items;
        const int fields = 1 + int(rng() % 4);
        for (int i = 0; i < fields; ++i) {
            Item it;
            it.field = 1 + int(rng() % 4);
            it.subfield = rng() % 3 == 0 ? 1 + int(rng() % 2) : 0;
            it.occurrence = rng() % 4 == 0 ? int(rng() % 3) : -1;
            if (rng() % 3 == 0) {
                it.value = nat(long(rng() % 300));
            } else {
                const int n = 1 + int(rng() % 8);
                for (int w = 0; w < n; ++w) it.value += std::string(words[rng() % std::size(words)]) + " ";
            }
            items.push_back(it);
        }
        data += record(d, forms[rng() % 3], items);
        if (rng() % 20 == 0 && d > 5) {
            // An earlier document edited: its new record appended here.
            const int edited = 1 + int(rng() % unsigned(d - 1));
            data += record(edited, forms[rng() % 3], {{1 + int(rng() % 4), 0, -1, "ab " + nat(edited)}});
        }
    }
    return data;
}

// The address table of an archive as the tests give it: each document's
// last record, but now and then none (a record written and not yet
// addressed).
std::map<int, int64_t> some_addresses(std::mt19937& rng, const std::string& plain) {
    std::map<int, int64_t> out = record_starts(plain);
    for (auto it = out.begin(); it != out.end();)
        it = rng() % 12 == 0 ? out.erase(it) : std::next(it);
    return out;
}

Row random_row(std::mt19937& rng) {
    // Digits and '*' stand in record headers too (numbers, form codes,
    // dates), where they are no hit.
    static const char* const texts[] = {"ab", "ba", "b", "aab", "abc", "a", "\xE0", "\xE0\xE1", "\xE1\xE0", "b a", "zz",
                                        "00", "12", "1", "*"};
    static const int form_codes[] = {12, 34, 1234};
    static const char* const ops[] = {" <", " >", "=<", ">=", " #"};
    Row r;
    switch (rng() % 5) {
    case 0: // an operator criterion
        r.form(form_codes[rng() % 3]).field(1 + int(rng() % 4), int(rng() % 2)).op(ops[rng() % 5]).value(nat(long(rng() % 300)));
        break;
    case 1: // a form and a field
        r.value(texts[rng() % std::size(texts)]).form(form_codes[rng() % 3]).field(1 + int(rng() % 4), int(rng() % 3));
        break;
    case 2: // a form
        r.value(texts[rng() % std::size(texts)]).form(form_codes[rng() % 3]);
        break;
    default: r.value(texts[rng() % std::size(texts)]); break;
    }
    static const char connectives[] = {'&', '|', '|', ' '};
    r.then(connectives[rng() % 4]);
    return r;
}


// The search as its rules say, written plainly and apart from the
// engine's scan: the file unscrambled, cut block by block (a match across
// a cut is in no block), every position of every block compared with every
// criterion. A match counts when it lies in a record that counts (the
// address table gives its document the record's offset, and its length
// ends inside the file) and, for a text, wholly inside a value: past its
// field's tags, before the record's end byte; for an operator, at a field
// start. Per row, its matches and the hits kept (its first 5999 in file
// order), sorted as the row lists are.
struct OracleRow {
    int64_t matches = 0;
    std::vector<Answer> kept;
};

std::vector<OracleRow> oracle(const std::string& stored, const std::map<int, int64_t>& addresses,
                              const std::vector<Row>& rows, const DictLookup& lookup) {
    std::string plain = stored;
    for (char& c : plain) c = char(uint8_t(c) ^ DOCUMENT_XOR);
    const uint8_t* file = reinterpret_cast<const uint8_t*>(plain.data());
    const int64_t n = int64_t(plain.size());
    std::vector<Criterion> crit;
    for (size_t l = 0; l < rows.size(); ++l) crit.push_back(compile_criterion(rows[l].b, int(l), lookup));
    std::vector<OracleRow> out(rows.size());
    // For every offset: the last record start and field start at or
    // before it.
    std::vector<int64_t> last_record(static_cast<size_t>(n)), last_field(static_cast<size_t>(n));
    for (int64_t p = 0, r = -1, f = -1; p < n; ++p) {
        if (file[p] == 0x01) r = p;
        if (file[p] == 0x02) f = p;
        last_record[size_t(p)] = r;
        last_field[size_t(p)] = f;
    }
    auto number = [&](int64_t at, int digits) -> int64_t {
        int64_t v = 0;
        for (int i = 0; i < digits; ++i) {
            if (at + i >= n || file[at + i] < '0' || file[at + i] > '9') return -1;
            v = v * 10 + (file[at + i] - '0');
        }
        return v;
    };
    struct Place {
        bool ok = false;
        int64_t record = 0, end = 0, field = -1, value = 0;
        uint8_t f[4] = {}, fd = 0, sf = 0;
        int32_t doc = 0;
    };
    auto place = [&](int64_t p) {
        Place x;
        const int64_t s = last_record[size_t(p)];
        if (s < 0) return x;
        const int64_t doc = number(s + 1, 6), length = number(s + 7, 5);
        auto it = addresses.find(int(doc));
        x.ok = doc >= 0 && length >= 24 && s + length <= n && it != addresses.end() && it->second == s;
        x.record = s;
        x.end = s + length - 1;
        x.doc = int32_t(doc);
        for (int i = 0; i < 4; ++i) x.f[i] = file[s + 12 + i];
        const int64_t q = last_field[size_t(p)];
        if (q < s + 23) return x;
        x.field = q;
        x.fd = uint8_t(file[q + 1] - 16);
        x.sf = q + 3 < n && file[q + 2] == 0x03 ? uint8_t(file[q + 3] - 16) : 0;
        int64_t v = q + 2;
        if (v < n && file[v] == 0x03) v += 2;
        if (v < n && file[v] == 0x04) v += 2;
        x.value = v;
        return x;
    };
    int64_t pos = 0;
    while (pos < n) {
        const int32_t window = int32_t(std::min<int64_t>(BLOCK_BYTES, n - pos));
        const uint8_t* b = file + pos;
        int32_t len = window;
        if (window == BLOCK_BYTES) {
            len = 0;
            for (int32_t i = window - 1; i >= 1 && len == 0; --i) len = b[i] == 0x01 ? i : 0;
            for (int32_t i = window - 1; i >= 1 && len == 0; --i) len = b[i] == 0x08 ? i : 0;
            if (len == 0) break; // invalid
        }
        for (const Criterion& c : crit) {
            const bool marks = std::any_of(c.pattern, c.pattern + c.pattern_len, [](uint8_t x) { return x >= 1 && x <= 10; });
            for (int32_t p = 0; c.pattern_len > 0 && p + c.pattern_len <= len; ++p) {
                if (b[p] != c.pattern[0] || std::memcmp(b + p, c.pattern, c.pattern_len) != 0) continue;
                const int64_t at = pos + p;
                const Place x = place(at);
                if (!x.ok || x.field < 0) continue;
                bool ok;
                if (c.op != OP_NONE) {
                    int32_t v = p + c.tag_len;
                    if (v < len && b[v] == 0x04) v += 2;
                    int k = 0;
                    while (v + k < len && pos + v + k < x.end && k < QR_VALUE_LEN && b[v + k] >= 0x20) ++k;
                    ok = x.field == at && at < x.end && std::memcmp(x.f, c.form, 4) == 0 &&
                         operator_qualifies(c, b + std::min(v, len), k);
                } else {
                    ok = !marks && at >= x.value && at + c.pattern_len <= x.end &&
                         (!(c.flags & CRIT_FORM) || std::memcmp(x.f, c.form, 4) == 0) &&
                         (!(c.flags & CRIT_FIELD) || (x.fd == c.field && x.sf == c.subfield));
                }
                if (!ok) continue;
                OracleRow& r = out[size_t(c.row)];
                if (r.matches++ < 5999) {
                    int code = 0;
                    for (int i = 0; i < 4; ++i) code = code * 10 + (x.f[i] == ' ' ? 0 : x.f[i] - '0');
                    r.kept.push_back({code, x.fd, x.sf, x.doc});
                }
            }
        }
        pos += len;
    }
    for (OracleRow& r : out)
        std::sort(r.kept.begin(), r.kept.end(), [](const Answer& x, const Answer& y) {
            if (x.doc != y.doc) return x.doc < y.doc;
            return std::tie(x.form, x.field, x.subfield) < std::tie(y.form, y.field, y.subfield);
        });
    return out;
}

// How a search is run.
struct Way {
    const char* name;
    ScanMethod method;
    int threads;
    BlockSource source;
    Isa isa;
};

// The plain scan everything is held to: one thread, one criterion after
// another, every block read into a buffer (itself held to the oracle).
const Way REFERENCE = {"reference", ScanMethod::per_criterion, 1, BlockSource::read, best_isa()};

std::vector<Way> ways() {
    std::vector<Way> out = {
        {"one pass, one thread, mapped", ScanMethod::one_pass, 1, BlockSource::mapped, best_isa()},
        {"one pass, 3 threads, mapped", ScanMethod::one_pass, 3, BlockSource::mapped, best_isa()},
        {"one pass, 8 threads, read", ScanMethod::one_pass, 8, BlockSource::read, best_isa()},
        {"per criterion, 4 threads, mapped", ScanMethod::per_criterion, 4, BlockSource::mapped, best_isa()},
        {"one pass, every core, mapped", ScanMethod::one_pass, 0, BlockSource::mapped, best_isa()},
    };
    if (isa_available(Isa::sse) && best_isa() != Isa::sse)
        out.push_back({"one pass, 2 threads, 16-byte vectors", ScanMethod::one_pass, 2, BlockSource::mapped, Isa::sse});
    out.push_back({"one pass, 2 threads, bytes", ScanMethod::one_pass, 2, BlockSource::mapped, Isa::bytes});
    return out;
}

class OnePassSearch : public search_test::WithAnswerSets {
protected:
    // Every form has fields 1 to 4 with subfields 0 to 2.
    static DictLookup lookup() {
        return [](const uint8_t key[4], uint8_t rec[73]) {
            if (key[2] < 1 || key[2] > 4 || key[3] > 2) return false;
            rec[DD_FIELD] = key[2];
            rec[DD_SUBFIELD] = key[3];
            return true;
        };
    }


    struct Result {
        SearchOutcome out;
    };

    Result run(const Archive& a, const std::vector<Row>& rows, const Way& way) {
        Result r;
        SearchHooks h;
        h.method = way.method;
        h.threads = way.threads;
        h.source = way.source;
        h.isa = way.isa;
        h.lookup = lookup();
        std::vector<uint8_t> bytes = rows_of(rows);
        r.out = run_search(query_of(a, bytes, sets_), h);
        return r;
    }
    // Each row's count and kept hits as the oracle has them: the reference
    // scan of the rows without their connectives, so that no combination
    // writes over the rows' lists.
    void expect_as_oracle(const Archive& a, const std::map<int, int64_t>& addresses, const std::vector<Row>& rows,
                          const std::string& what) {
        const Result got = run(a, rows, REFERENCE);
        const std::vector<OracleRow> want = oracle(a.stored(), addresses, rows, lookup());
        for (size_t l = 0; l < rows.size(); ++l) {
            EXPECT_EQ(got.out.row_count[l], want[l].matches) << what << " row " << l;
            EXPECT_EQ(answers_of(got.out.list[l]), want[l].kept) << what << " row " << l;
        }
    }

    Result run(const Archive& a, const std::vector<Row>& rows, ScanMethod method) {
        Way w = REFERENCE;
        w.method = method;
        w.isa = best_isa();
        return run(a, rows, w);
    }
};

void expect_same(const SearchOutcome& x, const SearchOutcome& y, const std::string& what) {
    EXPECT_EQ(x.rows, y.rows) << what;
    for (int i = 0; i < x.rows; ++i) {
        EXPECT_TRUE(x.list[i] == y.list[i]) << what << " row " << i;
        EXPECT_EQ(x.row_count[i], y.row_count[i]) << what << " row " << i;
        EXPECT_EQ(x.cut[i], y.cut[i]) << what << " row " << i;
    }
    EXPECT_TRUE(x.result == y.result) << what;
    EXPECT_EQ(x.overflow, y.overflow) << what;
    EXPECT_EQ(x.total_entries, y.total_entries) << what;
    EXPECT_EQ(x.result_count, y.result_count) << what;
    EXPECT_EQ(x.documents, y.documents) << what;
    EXPECT_EQ(x.bytes_scanned, y.bytes_scanned) << what;
    EXPECT_EQ(x.invalid_block, y.invalid_block) << what;
    EXPECT_EQ(x.unreadable, y.unreadable) << what;
}

TEST_F(OnePassSearch, KeepsAndCountsTheSameHitsAsEachCriterionInTurn) {
    std::mt19937 rng(7);
    const std::vector<Way> all = ways();
    // Small archives (one block) and large ones, whose hits run past the
    // limit in some block.
    for (int round = 0; round < 24; ++round) {
        const int docs = round % 3 == 0 ? 4000 : round % 8 == 1 ? 20000 : 1 + int(rng() % 200);
        std::string data = random_archive(rng, docs);
        // Sometimes the last record is cut short, as a writer that died
        // leaves it.
        if (round % 5 == 2) data.resize(data.size() - 1 - rng() % 20);
        const std::map<int, int64_t> addresses = some_addresses(rng, data);
        Archive a(data, addresses);
        std::vector<Row> rows;
        const int n = 1 + int(rng() % MAX_ROWS_PER_QUERY);
        for (int i = 0; i < n; ++i) rows.push_back(random_row(rng));
        const Result want = run(a, rows, REFERENCE);
        expect_as_oracle(a, addresses, rows, "round " + std::to_string(round));
        for (size_t w = round % 2; w < all.size(); w += 2) {
            const Result got = run(a, rows, all[w]);
            const std::string what =
                std::string(all[w].name) + ", round " + std::to_string(round) + ", " + std::to_string(docs) + " documents";
            expect_same(got.out, want.out, what);
        }
    }
}

// Records and, now and then, one with a value longer than a block, with
// 08h marks in it no more than a block apart (and some matches of the
// rows across a mark); the archive ends, sometimes, with a full block.
std::string stretchy_archive(std::mt19937& rng, int docs) {
    static const char* const words[] = {"ab", "ba", "aab", "c", "abc", "\xE0\xE1", "\xE1\xE0\xE0"};
    std::string data;
    for (int d = 1; d <= docs; ++d) {
        Item it{1 + int(rng() % 4), rng() % 3 == 0 ? 1 : 0, -1, ""};
        if (rng() % 25 == 0) {
            // Longer than a block, within what five digits of length hold.
            const size_t length = 66000 + rng() % 30000;
            while (it.value.size() < length) {
                const size_t stretch = 1000 + rng() % 62000;
                for (size_t i = 0; i < stretch; i += 3) it.value += rng() % 7 == 0 ? "ab " : "xyz";
                it.value += rng() % 2 ? "a\x08" "b" : "\x08";
            }
        } else {
            for (int w = 0, n = 1 + int(rng() % 12); w < n; ++w) it.value += std::string(words[rng() % std::size(words)]) + " ";
        }
        data += record(d, rng() % 2 ? "  12" : "1234", {it});
    }
    if (rng() % 2) {
        // Records up to a block boundary, then exactly one block more.
        std::string tail;
        int d = docs + 1;
        while (tail.size() < size_t(BLOCK_BYTES)) {
            const size_t left = size_t(BLOCK_BYTES) - tail.size();
            const size_t len = left < 400 ? left : 300;
            tail += record(d++, "  12", {{2, 0, -1, "ab" + std::string(len - 28, 'x')}});
        }
        data += tail;
    }
    return data;
}

TEST_F(OnePassSearch, StretchesCutAtMarksAndFullBlocksAtTheEndScanAlikeOnEveryCoreCount) {
    std::mt19937 rng(64000);
    const std::vector<Way> all = ways();
    for (int round = 0; round < 6; ++round) {
        const std::string data = stretchy_archive(rng, 200 + int(rng() % 600));
        const std::map<int, int64_t> addresses = some_addresses(rng, data);
        Archive a(data, addresses);
        std::vector<Row> rows;
        const int n = 1 + int(rng() % (MAX_ROWS_PER_QUERY - 1));
        for (int i = 0; i < n; ++i) rows.push_back(random_row(rng));
        rows.push_back(Row().value("a\x08" "b")); // a mark: in no value
        const Result want = run(a, rows, REFERENCE);
        expect_as_oracle(a, addresses, rows, "stretches, round " + std::to_string(round));
        EXPECT_EQ(want.out.row_count[rows.size() - 1], 0) << round;
        EXPECT_FALSE(want.out.invalid_block) << round;
        for (size_t i = round % 2; i < all.size(); i += 2) {
            const Way& w = all[i];
            const Result got = run(a, rows, w);
            const std::string what = std::string(w.name) + ", round " + std::to_string(round);
            expect_same(got.out, want.out, what);
        }
    }
}

TEST_F(OnePassSearch, TheBlockWhereHitsRunOutIsCountedAsPerCriterion) {
    // Every row finds about 2000 hits per block of 40 records: the limit
    // falls inside a block, with later rows' hits in the same block.
    std::string data;
    for (int d = 1; d <= 6000; ++d) data += record(d, "  12", {{1, 0, -1, std::string(40, 'a')}, {2, 0, -1, "b\xE0" "ba"}});
    Archive a(data);
    std::vector<Row> rows = {Row().value("aa").then('|'), Row().value("ba").then('|'), Row().value("b").form(12).then('|'),
                             Row().value("\xE0").form(12).field(2)};
    Result one = run(a, rows, ScanMethod::one_pass);
    Result each = run(a, rows, ScanMethod::per_criterion);
    expect_same(one.out, each.out, "limit inside a block");
    EXPECT_TRUE(one.out.overflow);
    EXPECT_EQ(one.out.row_count[0], 6000 * 39);
    EXPECT_EQ(one.out.row_count[1], 6000);
    EXPECT_EQ(one.out.row_count[2], 6000 * 2);
    EXPECT_EQ(one.out.row_count[3], 6000);
}

} // namespace
