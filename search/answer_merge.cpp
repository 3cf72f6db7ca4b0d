// The AND and OR merges of two answer lists in document order.
#include "search/answer_merge.h"

#include <cstring>

namespace {

constexpr size_t E = ANSWER_ENTRY_BYTES;

enum class Step { none, a_behind, b_behind, pair };

void put(uint8_t* out, int& n, const uint8_t* entry) {
    std::memcpy(out + size_t(n) * E, entry, E);
    ++n;
}

// Both walks classify each step the same way; only what counts as a pair
// differs.
Step classify(const uint8_t* a, int na, int i, const uint8_t* b, int nb, int j,
              bool pair_needs_key) {
    if (j >= nb) return Step::a_behind;
    if (i >= na) return Step::b_behind;
    int32_t da = answer_doc(a + size_t(i) * E);
    int32_t db = answer_doc(b + size_t(j) * E);
    if (da < db) return Step::a_behind;
    if (da > db) return Step::b_behind;
    if (pair_needs_key && !same_answer_key(a + size_t(i) * E, b + size_t(j) * E))
        return Step::b_behind;
    return Step::pair;
}

using Walk = int (*)(const uint8_t*, int, const uint8_t*, int, uint8_t*);

std::vector<uint8_t> merge_over(Walk walk, const std::vector<uint8_t>& a,
                                const std::vector<uint8_t>& b) {
    const int na = int(a.size() / E), nb = int(b.size() / E);
    std::vector<uint8_t> out(size_t(na + nb) * E);
    const int n = na + nb == 0 ? 0 : walk(a.data(), na, b.data(), nb, out.data());
    out.resize(size_t(n) * E);
    return out;
}

} // namespace

int or_merge_walk(const uint8_t* a, int na, const uint8_t* b, int nb, uint8_t* out) {
    int i = 0, j = 0, n = 0;
    while (i < na || j < nb) {
        switch (classify(a, na, i, b, nb, j, true)) {
        case Step::a_behind: put(out, n, a + size_t(i++) * E); break;
        case Step::b_behind: put(out, n, b + size_t(j++) * E); break;
        default:
            put(out, n, a + size_t(i) * E);
            ++i;
            ++j;
            break;
        }
    }
    return n;
}

int and_merge_walk(const uint8_t* a, int na, const uint8_t* b, int nb, uint8_t* out) {
    int i = 0, j = 0, n = 0;
    Step previous = Step::none;
    while (i < na || j < nb) {
        Step step = classify(a, na, i, b, nb, j, false);
        switch (step) {
        case Step::pair:
            if (!same_answer_key(a + size_t(i) * E, b + size_t(j) * E))
                put(out, n, a + size_t(i) * E);
            put(out, n, b + size_t(j) * E);
            ++i;
            ++j;
            break;
        case Step::b_behind:
            if (previous == Step::pair) {
                int32_t doc = answer_doc(b + size_t(j - 1) * E);
                while (j < nb && answer_doc(b + size_t(j) * E) == doc)
                    put(out, n, b + size_t(j++) * E);
            } else {
                ++j;
            }
            break;
        default:
            if (previous == Step::pair) {
                int32_t doc = answer_doc(a + size_t(i - 1) * E);
                while (i < na && answer_doc(a + size_t(i) * E) == doc)
                    put(out, n, a + size_t(i++) * E);
            } else {
                ++i;
            }
            break;
        }
        previous = step;
    }
    return n;
}

std::vector<uint8_t> and_merge(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    return merge_over(and_merge_walk, a, b);
}

std::vector<uint8_t> or_merge(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    return merge_over(or_merge_walk, a, b);
}
