// The work of the answer search, apart from the screen: the rows compiled,
// the file scanned, the rows' lists made and combined.
#include "search/search_run.h"

#include "archive/packed_record.h"
#include "search/scan_pool.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

constexpr size_t E = ANSWER_ENTRY_BYTES;

bool hit_before(const Hit& x, const Hit& y) {
    int16_t rx = hit_row(x), ry = hit_row(y);
    if (rx != ry) return rx < ry;
    int32_t dx = answer_doc(x.b), dy = answer_doc(y.b);
    if (dx != dy) return dx < dy;
    return std::memcmp(x.b, y.b, 4) < 0;
}

// By row, then document, then key. The scan keeps each row's hits in file
// order, which is mostly document order already: the rows are parted
// (keeping that order) and a row's hits sorted only when they are not.
void sort_hits(std::vector<Hit>& hits) {
    size_t start[MAX_ROWS_PER_QUERY + 1] = {};
    for (const Hit& h : hits) ++start[size_t(std::clamp<int>(hit_row(h), 0, MAX_ROWS_PER_QUERY - 1)) + 1];
    for (int l = 0; l < MAX_ROWS_PER_QUERY; ++l) start[l + 1] += start[l];
    std::vector<Hit> parted(hits.size());
    size_t at[MAX_ROWS_PER_QUERY];
    std::copy(start, start + MAX_ROWS_PER_QUERY, at);
    for (const Hit& h : hits) parted[at[std::clamp<int>(hit_row(h), 0, MAX_ROWS_PER_QUERY - 1)]++] = h;
    for (int l = 0; l < MAX_ROWS_PER_QUERY; ++l) {
        const auto from = parted.begin() + std::ptrdiff_t(start[l]), to = parted.begin() + std::ptrdiff_t(start[l + 1]);
        if (!std::is_sorted(from, to, hit_before)) std::sort(from, to, hit_before);
    }
    hits.swap(parted);
}

} // namespace

SearchOutcome run_search(const SearchQuery& query, const SearchHooks& hooks) {
    SearchOutcome out;
    const int row_count = std::clamp(query.row_count, 0, MAX_ROWS_PER_QUERY);
    const uint8_t* rows = query.rows;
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

    std::vector<Hit> hits;
    int64_t more[MAX_ROWS_PER_QUERY] = {}; // per criterion: hits beyond its limit
    if (any_pattern) {
        // The address table as it stands when the scan begins: only the
        // records it points at count.
        AddressTable addresses;
        if (!read_address_table(query.rba_path, addresses)) {
            out.unreadable = true;
            out.unreadable_path = query.rba_path;
            return out;
        }
        RecordCheck check;
        check.address = addresses.entries.get();
        check.count = addresses.count;
        const ScanTotals t =
            scan_data_file(query.data_path, crit, ncrit, query.hit_limit, check, hits, hooks);
        for (int k = 0; k < ncrit; ++k) more[k] = t.more[k];
        out.scanned = t.opened;
        out.stopped = t.stopped;
        out.invalid_block = t.invalid_block;
        out.unreadable = t.unreadable;
        if (t.unreadable) out.unreadable_path = query.data_path;
        out.past_end = t.past_end;
        out.bytes_scanned = t.consumed;
        out.threads = t.threads;
    }
    sort_hits(hits);

    // Each row's list, whole: its reference set or its group of sorted hits.
    size_t next_hit = 0;
    int k = 0;
    for (int l = 0; l < row_count; ++l) {
        const uint8_t* row = rows + l * QUERY_ROW_BYTES;
        std::vector<uint8_t>& list = out.list[l];
        int64_t lost = 0;
        if (is_reference_row(row)) {
            const int n = reference_query(row);
            const int32_t stored = std::max(pos_count(query.sets, n), 0);
            const int32_t room = std::min(stored, std::max(query.reference_limit, 0));
            list.resize(size_t(room) * E);
            const int32_t got = read_answer_set(query.sets, n, list.data(), room);
            list.resize(size_t(got) * E);
            lost = stored - got;
        } else {
            size_t group = 0;
            while (next_hit + group < hits.size() && hit_row(hits[next_hit + group]) == l) ++group;
            list.resize(group * E);
            for (size_t i = 0; i < group; ++i)
                std::memcpy(list.data() + i * E, hits[next_hit + i].b, 8);
            next_hit += group;
            lost = more[k];
            ++k;
        }
        out.row_count[l] = int64_t(list.size() / E) + lost;
        out.cut[l] = lost > 0;
        out.overflow = out.overflow || lost > 0;
        out.total_entries += int64_t(list.size() / E);
    }

    // The running result starts as row 0's list; each following row joins
    // it by the connective of the row before. Rows without one are left
    // aside.
    if (row_count > 0) out.result = out.list[0];
    for (int m = 1; m < row_count; ++m) {
        const uint8_t connective = rows[(m - 1) * QUERY_ROW_BYTES + QR_CONNECTIVE];
        if (connective == '&')
            out.result = and_merge(out.result, out.list[m]);
        else if (connective == '|')
            out.result = or_merge(out.result, out.list[m]);
    }
    out.result_count = int32_t(out.result.size() / E);
    out.documents = count_documents(out.result.data(), out.result_count);
    return out;
}

int32_t count_documents(const uint8_t* answers, int32_t count) {
    int32_t docs = 0;
    for (int32_t i = 0; i < count; ++i)
        if (i == 0 ||
            answer_doc(answers + size_t(i) * E) != answer_doc(answers + size_t(i - 1) * E))
            ++docs;
    return docs;
}
