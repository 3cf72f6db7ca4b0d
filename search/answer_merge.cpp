// The AND and OR merges of two answer lists in document order.
#include "search/answer_merge.h"

#include "common/named_buffers.h"

#include <cstring>

namespace {

constexpr int E = ANSWER_ENTRY_BYTES;

enum class Step { none, a_behind, b_behind, pair };

void put(uint8_t* out, int& n, const uint8_t* entry) {
    std::memcpy(out + n * E, entry, E);
    ++n;
}

// Both walks classify each step the same way; only what counts as a pair
// differs.
Step classify(const uint8_t* a, int na, int i, const uint8_t* b, int nb, int j,
              bool pair_needs_key) {
    if (j >= nb) return Step::a_behind;
    if (i >= na) return Step::b_behind;
    int32_t da = answer_doc(a + i * E);
    int32_t db = answer_doc(b + j * E);
    if (da < db) return Step::a_behind;
    if (da > db) return Step::b_behind;
    if (pair_needs_key && !same_answer_key(a + i * E, b + j * E)) return Step::b_behind;
    return Step::pair;
}

using Walk = int (*)(const uint8_t*, int, const uint8_t*, int, uint8_t*);

int merge_over(Walk walk, const char* name, uint8_t* a, int na, const uint8_t* b, int nb) {
    if (na + nb == 0) return 0;
    uint8_t* tmp = static_cast<uint8_t*>(alloc_named(uint16_t(na + nb), E, name));
    int n = walk(a, na, b, nb, tmp);
    std::memcpy(a, tmp, size_t(n) * E);
    free_named(tmp);
    return n;
}

} // namespace

int or_merge_walk(const uint8_t* a, int na, const uint8_t* b, int nb, uint8_t* out) {
    int i = 0, j = 0, n = 0;
    while (i < na || j < nb) {
        switch (classify(a, na, i, b, nb, j, true)) {
        case Step::a_behind: put(out, n, a + i++ * E); break;
        case Step::b_behind: put(out, n, b + j++ * E); break;
        default:
            put(out, n, a + i * E);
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
            if (!same_answer_key(a + i * E, b + j * E)) put(out, n, a + i * E);
            put(out, n, b + j * E);
            ++i;
            ++j;
            break;
        case Step::b_behind:
            if (previous == Step::pair) {
                int32_t doc = answer_doc(b + (j - 1) * E);
                while (j < nb && answer_doc(b + j * E) == doc) put(out, n, b + j++ * E);
            } else {
                ++j;
            }
            break;
        default:
            if (previous == Step::pair) {
                int32_t doc = answer_doc(a + (i - 1) * E);
                while (i < na && answer_doc(a + i * E) == doc) put(out, n, a + i++ * E);
            } else {
                ++i;
            }
            break;
        }
        previous = step;
    }
    return n;
}

int and_merge(uint8_t* a, int na, const uint8_t* b, int nb) {
    return merge_over(and_merge_walk, "AndAry", a, na, b, nb);
}

int or_merge(uint8_t* a, int na, const uint8_t* b, int nb) {
    return merge_over(or_merge_walk, "OrAry", a, na, b, nb);
}
