#include "retrieval/search_run.h"

#include "common/named_buffers.h"
#include "common/services.h"
#include "docview/packed_record.h"
#include "platform/platform.h"
#include "retrieval/search_scan.h"
#include "window/field_display.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int E = ANSWER_ENTRY_BYTES;

struct Hit {
    uint8_t b[HIT_ENTRY_BYTES];
};
static_assert(sizeof(Hit) == HIT_ENTRY_BYTES);

int16_t hit_row(const Hit& h) { return int16_t(uint16_t(h.b[8]) | uint16_t(h.b[9]) << 8); }

bool hit_before(const Hit& x, const Hit& y) {
    int16_t rx = hit_row(x), ry = hit_row(y);
    if (rx != ry) return rx < ry;
    int32_t dx = answer_doc(x.b), dy = answer_doc(y.b);
    if (dx != dy) return dx < dy;
    return std::memcmp(x.b, y.b, 4) < 0;
}

struct Collector {
    Hit* hits = nullptr;
    int32_t count = 0;

    void add(Criterion& c, const SearchContext& ctx) {
        if (count >= MAX_HITS) {
            ++c.overflow;
            return;
        }
        Hit& h = hits[count++];
        pack_from_display(h.b, ctx.form, 4, '0');
        h.b[2] = ctx.field;
        h.b[3] = ctx.subfield;
        set_answer_doc(h.b, parse_number(ctx.doc, 6, '0'));
        h.b[8] = uint8_t(c.row);
        h.b[9] = uint8_t(uint16_t(c.row) >> 8);
    }
};

bool qualifies(const Criterion& c, const SearchContext& ctx) {
    if (c.op != OP_NONE) {
        if (std::memcmp(ctx.form, c.form, 4) != 0) return false;
        int32_t v = ctx.match + c.tag_len;
        if (v < ctx.block_len && ctx.block[v] == PACK_OCCURRENCE) v += 2;
        int n = 0;
        while (v + n < ctx.block_len && n < QR_VALUE_LEN && ctx.block[v + n] >= 0x20) ++n;
        return operator_qualifies(c, v < ctx.block_len ? ctx.block + v : ctx.block, n);
    }
    if ((c.flags & CRIT_FORM) && std::memcmp(ctx.form, c.form, 4) != 0) return false;
    if ((c.flags & CRIT_FIELD) && (ctx.field != c.field || ctx.subfield != c.subfield)) return false;
    return true;
}

// A text that holds no control byte and some byte that no record header
// holds (headers are 01h and bytes 10h-73h) is only ever found inside a
// value, that is in a field.
bool only_in_values(const Criterion& c) {
    bool above_header = false;
    for (int i = 0; i < c.pattern_len; ++i) {
        if (c.pattern[i] < 0x20) return false;
        above_header = above_header || c.pattern[i] > 0x73;
    }
    return above_header;
}

void scan_file(const std::string& path, Criterion* crit, int ncrit, Collector& hits, const SearchHooks& hooks,
               SearchOutcome& out) {
    uint8_t* buffer = static_cast<uint8_t*>(alloc_named(BLOCK_BYTES / 4, 4, "RdBuff"));
    BlockReader reader;
    bool opened = open_blocks(reader, path, buffer);
    if (opened && hooks.scan_started) hooks.scan_started(reader.length);
    out.scanned = opened;
    RecordPlace carried;
    ByteRanks ranks;
    bool ranked = false;
    int64_t consumed = 0;
    while (opened) {
        int32_t len = 0;
        BlockRead got = read_block(reader, len);
        if (got == BlockRead::end) break;
        if (got == BlockRead::invalid) {
            out.invalid_block = true;
            if (hooks.notice) hooks.notice(ScanNotice::invalid_block);
            break;
        }
        if (!ranked) {
            rank_bytes(ranks, buffer, len);
            ranked = true;
        }
        consumed += len;
        // Once the hits are full, an unrestricted text criterion only
        // counts, and where each occurrence lies need not be known.
        SearchContext ctx;
        bool in_records = buffer[0] == PACK_RECORD_START || (carried.in_record && carried.in_field);
        for (int k = 0; k < ncrit; ++k) {
            Criterion& c = crit[k];
            if (c.pattern_len == 0) continue;
            if (hits.count >= MAX_HITS && c.op == OP_NONE && c.flags == 0 && in_records && only_in_values(c)) {
                start_scan(ctx, buffer, len, c.pattern, c.pattern_len, carried, &ranks);
                c.overflow += uint32_t(count_starts(ctx, 0, len));
                continue;
            }
            start_scan(ctx, buffer, len, c.pattern, c.pattern_len, carried, &ranks);
            while (scan_next_match(ctx))
                if (qualifies(c, ctx)) hits.add(c, ctx);
        }
        carried = place_after(buffer, len, carried);
        if (consumed > reader.length + 10) {
            out.past_end = true;
            if (hooks.notice) hooks.notice(ScanNotice::past_end);
            break;
        }
        if (hooks.progress && hooks.progress(consumed)) {
            out.stopped = true;
            break;
        }
    }
    close_blocks(reader);
    if (opened && hooks.scan_finished) hooks.scan_finished();
    out.bytes_scanned = consumed;
    free_named(buffer);
}

// Reads query n's stored answers into answers[at...], at most room of
// them; the number read.
int32_t read_reference(int n, uint8_t* at, int32_t room) {
    if (n < 1 || n > MAX_QUERIES || answer_file == nullptr) return 0;
    int32_t count = pos_count(n);
    if (count <= 0) return 0;
    if (count > room) count = room;
    if (std::fseek(answer_file, long(pos_offset(n)), SEEK_SET) != 0) return 0;
    return int32_t(std::fread(at, E, size_t(count), answer_file));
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

    Collector hits;
    hits.hits = static_cast<Hit*>(alloc_named(MAX_ANSWERS, HIT_ENTRY_BYTES, "SeqAnsrsAry"));
    if (any_pattern) {
        std::string path = data_dir.empty() ? std::string("VELOR.OVR") : data_dir + "/VELOR.OVR";
        scan_file(path, crit, ncrit, hits, hooks, out);
    }
    std::sort(hits.hits, hits.hits + hits.count, hit_before);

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
            got = read_reference(reference_query(row), answers + fill * E, room);
            int n = reference_query(row);
            if (n >= 1 && n <= MAX_QUERIES && pos_count(n) > got) lost = pos_count(n) - got;
        } else {
            int32_t group = 0;
            while (next_hit + group < hits.count && hit_row(hits.hits[next_hit + group]) == l) ++group;
            got = std::min(group, room);
            for (int32_t i = 0; i < got; ++i) std::memcpy(answers + (fill + i) * E, hits.hits[next_hit + i].b, 8);
            next_hit += group;
            lost = int64_t(group - got) + crit[k].overflow;
            ++k;
        }
        out.list_start[l] = fill;
        out.list_count[l] = int16_t(got);
        out.row_count[l] = int32_t(got + lost);
        out.overflow = out.overflow || lost > 0;
        fill += got;
    }
    free_named(hits.hits);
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

bool save_answer_set(int query, const uint8_t* answers, int32_t count) {
    if (answer_file == nullptr || query < 1 || query > MAX_QUERIES || count <= 0 || count > MAX_ANSWERS)
        return false;
    if (std::fseek(answer_file, 0, SEEK_END) != 0) return false;
    long offset = std::ftell(answer_file);
    if (offset < 0) return false;
    if (std::fwrite(answers, E, size_t(count), answer_file) != size_t(count)) return false;
    if (std::fflush(answer_file) != 0) return false;
    set_pos(query, uint32_t(offset), int16_t(count));
    return true;
}
