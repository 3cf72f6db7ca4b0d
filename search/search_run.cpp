// The answer search without a screen: the rows compiled, the data file
// scanned, the hits grouped per row, the rows' lists combined.
#include "search/search_run.h"

#include "common/named_buffers.h"
#include "search/answer_file.h"
#include "search/scan_pool.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int E = ANSWER_ENTRY_BYTES;

bool hit_before(const Hit& x, const Hit& y) {
    int16_t rx = hit_row(x), ry = hit_row(y);
    if (rx != ry) return rx < ry;
    int32_t dx = answer_doc(x.b), dy = answer_doc(y.b);
    if (dx != dy) return dx < dy;
    return std::memcmp(x.b, y.b, 4) < 0;
}

} // namespace

SearchOutcome run_search(const uint8_t* rows, int row_count, const std::string& data_dir, uint8_t* answers,
                         const SearchHooks& hooks) {
    SearchOutcome out;
    row_count = std::clamp(row_count, 0, MAX_ROWS_PER_QUERY);
    out.rows = row_count;

    Criterion crit[MAX_ROWS_PER_QUERY];
    int ncrit = 0;
    bool any_pattern = false;
    for (int l = 0; l < row_count; ++l) {
        const uint8_t* row = rows + l * QUERY_ROW_BYTES;
        if (is_reference_row(row)) continue;
        crit[ncrit] = compile_criterion(row, l, hooks.lookup);
        any_pattern = any_pattern || crit[ncrit].pattern_len > 0;
        ++ncrit;
    }

    Hit* hits = static_cast<Hit*>(alloc_named(MAX_ANSWERS, HIT_ENTRY_BYTES, "SeqAnsrsAry"));
    int32_t hit_count = 0;
    int64_t more[MAX_ROWS_PER_QUERY] = {}; // per criterion: hits that found no room
    if (any_pattern) {
        std::string path = data_dir.empty() ? std::string("VELOR.OVR") : data_dir + "/VELOR.OVR";
        const ScanTotals t = scan_data_file(path, crit, ncrit, hits, hooks);
        hit_count = t.kept;
        for (int k = 0; k < ncrit; ++k) more[k] = t.more[k];
        out.scanned = t.opened;
        out.stopped = t.stopped;
        out.invalid_block = t.invalid_block;
        out.unreadable = t.unreadable;
        out.past_end = t.past_end;
        out.bytes_scanned = t.consumed;
        out.threads = t.threads;
    }
    std::sort(hits, hits + hit_count, hit_before);

    // The rows' lists in row order: the reference lists and the groups of
    // sorted hits, each whole as far as the array has room.
    std::memset(answers, 0, size_t(MAX_ANSWERS) * E);
    int32_t fill = 0;
    int32_t next_hit = 0;
    int k = 0;
    for (int l = 0; l < row_count; ++l) {
        const uint8_t* row = rows + l * QUERY_ROW_BYTES;
        int32_t room = MAX_ANSWERS - fill;
        int32_t got = 0;
        int64_t lost = 0;
        if (is_reference_row(row)) {
            got = read_answer_set(reference_query(row), answers + fill * E, room);
            int n = reference_query(row);
            if (n >= 1 && n <= MAX_QUERIES && pos_count(n) > got) lost = pos_count(n) - got;
        } else {
            int32_t group = 0;
            while (next_hit + group < hit_count && hit_row(hits[next_hit + group]) == l) ++group;
            got = std::min(group, room);
            for (int32_t i = 0; i < got; ++i) std::memcpy(answers + (fill + i) * E, hits[next_hit + i].b, 8);
            next_hit += group;
            lost = int64_t(group - got) + more[k];
            ++k;
        }
        out.list_start[l] = fill;
        out.list_count[l] = int16_t(got);
        out.row_count[l] = int32_t(got + lost);
        out.overflow = out.overflow || lost > 0;
        fill += got;
    }
    free_named(hits);
    out.total_entries = fill;

    // The running result starts as row 0's list; each following row joins
    // it by the connective of the row before. Rows without one are left
    // aside.
    int32_t result = row_count > 0 ? out.list_count[0] : 0;
    for (int m = 1; m < row_count; ++m) {
        uint8_t connective = rows[(m - 1) * QUERY_ROW_BYTES + QR_CONNECTIVE];
        const uint8_t* list = answers + out.list_start[m] * E;
        if (connective == '&') result = and_merge(answers, result, list, out.list_count[m]);
        else if (connective == '|') result = or_merge(answers, result, list, out.list_count[m]);
    }
    out.result_count = result;
    out.documents = count_documents(answers, result);
    return out;
}

int32_t count_documents(const uint8_t* answers, int32_t count) {
    int32_t docs = 0;
    for (int32_t i = 0; i < count; ++i)
        if (i == 0 || answer_doc(answers + i * E) != answer_doc(answers + (i - 1) * E)) ++docs;
    return docs;
}

