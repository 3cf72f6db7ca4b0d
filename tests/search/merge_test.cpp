// and_merge and or_merge: the walks over two answer lists.
#include "search/answer_merge.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// An answer as the tests write it: document and a one-letter key (the
// field byte; the other key bytes stay fixed).
struct A {
    int32_t doc;
    char key;
    bool operator==(const A&) const = default;
};

std::vector<uint8_t> bytes_of(const std::vector<A>& list) {
    std::vector<uint8_t> out(list.size() * ANSWER_ENTRY_BYTES + 1);
    for (size_t i = 0; i < list.size(); ++i) {
        uint8_t* e = out.data() + i * ANSWER_ENTRY_BYTES;
        e[0] = 0x12;
        e[1] = 0x34;
        e[2] = uint8_t(list[i].key);
        e[3] = 0;
        set_answer_doc(e, list[i].doc);
        e[8] = 0;
    }
    return out;
}

std::vector<A> list_of(const uint8_t* p, int n) {
    std::vector<A> out;
    for (int i = 0; i < n; ++i) out.push_back({answer_doc(p + i * ANSWER_ENTRY_BYTES), char(p[i * ANSWER_ENTRY_BYTES + 2])});
    return out;
}

// The merges as the search calls them: two whole lists, a new one made.
using Merge = std::vector<uint8_t> (*)(const std::vector<uint8_t>&, const std::vector<uint8_t>&);
std::vector<A> run(Merge merge, const std::vector<A>& a, const std::vector<A>& b) {
    std::vector<uint8_t> x = bytes_of(a), y = bytes_of(b);
    x.pop_back();
    y.pop_back();
    const std::vector<uint8_t> out = merge(x, y);
    EXPECT_EQ(out.size() % ANSWER_ENTRY_BYTES, 0u);
    return list_of(out.data(), int(out.size() / ANSWER_ENTRY_BYTES));
}

struct Case {
    const char* name;
    std::vector<A> a, b, want;
};

TEST(Merge, AndMergeKeepsEveryEntryOfDocumentsInBothLists) {
    const Case cases[] = {
        {"a list with an empty list is empty", {{1, 'a'}, {2, 'b'}}, {}, {}},
        {"an empty list with a list is empty", {}, {{1, 'a'}}, {}},
        {"different keys of one document: both, a's first", {{5, '1'}}, {{5, '2'}}, {{5, '1'}, {5, '2'}}},
        {"documents in one list only are dropped; equal key keeps b's",
         {{3, 'a'}, {5, '1'}, {9, 'z'}},
         {{4, 'q'}, {5, '2'}, {6, 'r'}, {9, 'z'}},
         {{5, '1'}, {5, '2'}, {9, 'z'}}},
        {"a's further entry of the paired document follows", {{5, '1'}, {5, '2'}}, {{5, '1'}}, {{5, '1'}, {5, '2'}}},
        {"b's further entries of the paired document follow", {{5, '1'}}, {{5, '1'}, {5, '1'}, {7, '1'}},
         {{5, '1'}, {5, '1'}}},
    };
    for (const Case& c : cases) {
        std::vector<A> got = run(and_merge, c.a, c.b);
        EXPECT_EQ(got, c.want) << c.name;
    }
}

TEST(Merge, OrMergeKeepsBothListsDroppingBsEqualEntries) {
    const Case cases[] = {
        {"a list with an empty list is unchanged", {{1, 'a'}, {2, 'b'}}, {}, {{1, 'a'}, {2, 'b'}}},
        {"an empty list with a list is that list", {}, {{1, 'a'}}, {{1, 'a'}}},
        {"equal documents with different keys put b's first", {{5, '1'}}, {{5, '2'}}, {{5, '2'}, {5, '1'}}},
        {"an equal entry of b is dropped", {{3, 'x'}, {5, '1'}}, {{5, '1'}, {8, 'y'}}, {{3, 'x'}, {5, '1'}, {8, 'y'}}},
        {"duplicates within one list pass", {{2, 'k'}, {2, 'k'}}, {{1, 'j'}}, {{1, 'j'}, {2, 'k'}, {2, 'k'}}},
    };
    for (const Case& c : cases) {
        std::vector<A> got = run(or_merge, c.a, c.b);
        EXPECT_EQ(got, c.want) << c.name;
    }
}

// The reference model: the same walks, told as a sequence of decisions on
// the heads of two queues.
std::vector<A> model_or(std::vector<A> a, std::vector<A> b) {
    std::vector<A> out;
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        bool a_left = i < a.size(), b_left = j < b.size();
        if (a_left && (!b_left || a[i].doc < b[j].doc)) {
            out.push_back(a[i++]);
        } else if (a_left && b_left && a[i] == b[j]) {
            out.push_back(a[i++]);
            ++j;
        } else {
            out.push_back(b[j++]);
        }
    }
    return out;
}

std::vector<A> model_and(std::vector<A> a, std::vector<A> b) {
    std::vector<A> out;
    size_t i = 0, j = 0;
    bool after_pair = false;
    while (i < a.size() || j < b.size()) {
        bool a_left = i < a.size(), b_left = j < b.size();
        if (a_left && b_left && a[i].doc == b[j].doc) {
            if (a[i].key != b[j].key) out.push_back(a[i]);
            out.push_back(b[j]);
            ++i, ++j;
            after_pair = true;
            continue;
        }
        bool a_behind = !b_left || (a_left && a[i].doc < b[j].doc);
        std::vector<A>& from = a_behind ? a : b;
        size_t& k = a_behind ? i : j;
        if (after_pair) {
            int32_t doc = from[k - 1].doc;
            while (k < from.size() && from[k].doc == doc) out.push_back(from[k++]);
        } else {
            ++k;
        }
        after_pair = false;
    }
    return out;
}

std::vector<A> random_list(std::mt19937& rng, int max_len) {
    std::uniform_int_distribution<int> len(0, max_len), gap(0, 2), key(0, 2);
    std::vector<A> out;
    int32_t doc = std::uniform_int_distribution<int>(-3, 3)(rng);
    for (int n = len(rng); n > 0; --n) {
        doc += gap(rng);
        out.push_back({doc, char('a' + key(rng))});
    }
    return out;
}

bool documents_ascend(const std::vector<A>& l) {
    for (size_t i = 1; i < l.size(); ++i)
        if (l[i].doc < l[i - 1].doc) return false;
    return true;
}

TEST(Merge, WalksAgreeWithTheModelOnRandomLists) {
    std::mt19937 rng(20261222);
    for (int round = 0; round < 3000; ++round) {
        std::vector<A> a = random_list(rng, 12), b = random_list(rng, 12);
        std::vector<A> got_and = run(and_merge, a, b);
        std::vector<A> got_or = run(or_merge, a, b);
        ASSERT_EQ(got_and, model_and(a, b)) << "round " << round;
        ASSERT_EQ(got_or, model_or(a, b)) << "round " << round;
        ASSERT_TRUE(documents_ascend(got_and));
        ASSERT_TRUE(documents_ascend(got_or));
        ASSERT_LE(got_or.size(), a.size() + b.size());
        // A document of the intersection is in both lists.
        for (const A& e : got_and) {
            bool in_a = false, in_b = false;
            for (const A& x : a) in_a = in_a || x.doc == e.doc;
            for (const A& x : b) in_b = in_b || x.doc == e.doc;
            ASSERT_TRUE(in_a && in_b);
        }
    }
}

} // namespace
