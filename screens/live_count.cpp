// The count while typing: the row watched between keys, its search on a
// thread of its own with private copies, the count on the status line.
#include "screens/live_count.h"

#include "charset/blank.h"
#include "charset/charset.h"
#include "platform/platform.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screens/current_query.h"
#include "screens/row_counts.h"
#include "search/criteria.h"
#include "search/dict_lookup.h"
#include "search/scan_pool.h"
#include "search/search_run.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

namespace {

// A scan that takes longer than this is too slow to count while typing.
constexpr auto SCAN_LIMIT = std::chrono::milliseconds(500);
// How often a run under way is looked at between keys.
constexpr int POLL_MS = 10;
constexpr uint8_t DIM = 0x08;

struct LiveTexts {
    // Read from the right: the provisional count of the row, and of the
    // query up to it.
    std::string row = charset::national("شمار موقت سطر:");
    std::string query = charset::national("پرسش تا اینجا:");
    std::string too_big = "station: the count while typing is off: a scan of this archive "
                          "takes longer than half a second\n";
};
const LiveTexts& texts() {
    static const LiveTexts t;
    return t;
}

// A count in national digits, as wide as it is.
std::string digits(int64_t value) {
    uint8_t cells[COUNT_CELLS];
    format_count(cells, value);
    int from = 0;
    while (from < COUNT_CELLS - 1 && cells[from] == ' ') ++from;
    return std::string(reinterpret_cast<const char*>(cells + from), size_t(COUNT_CELLS - from));
}

uint32_t key_of(const uint8_t key[4]) {
    uint32_t k = 0;
    std::memcpy(&k, key, 4);
    return k;
}

} // namespace

// One run, owned by the form's thread; the worker reads what it was given
// and writes the results before it sets done.
struct LiveCount::Job {
    std::vector<uint8_t> rows;
    int row_count = 0;
    std::string data_path, rba_path;
    // The reference rows' answer sets, copied: a file in memory over set_bytes.
    std::vector<uint8_t> set_bytes;
    std::array<uint8_t, MAX_QUERIES * POS_ENTRY_BYTES> positions{};
    std::FILE* set_file = nullptr;
    // The DataDict answers the rows' operators asked for, by key.
    std::map<uint32_t, std::array<uint8_t, 73>> records;
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    Clock::time_point began;
    std::thread thread;
    // Results, read once done is set.
    bool ok = false;
    bool scanned = false;
    Clock::duration took{};
    int32_t row_documents = 0;
    int32_t query_documents = 0;

    ~Job() {
        if (set_file != nullptr) std::fclose(set_file);
    }

    void work() {
        SearchHooks hooks;
        hooks.threads = std::max(1, available_cores() - 1); // one core for the keys
        hooks.progress_ms = 0;                              // looked at after every block
        hooks.progress = [this](int64_t) { return cancel.load(std::memory_order_relaxed); };
        hooks.lookup = [this](const uint8_t key[4], uint8_t record[73]) {
            const auto it = records.find(key_of(key));
            if (it == records.end()) return false;
            std::memcpy(record, it->second.data(), it->second.size());
            return true;
        };
        SearchQuery q;
        q.rows = rows.data();
        q.row_count = row_count;
        q.data_path = data_path;
        q.rba_path = rba_path;
        q.sets = AnswerSets{set_file, positions.data()};
        const SearchOutcome o = run_search(q, hooks);
        took = Clock::now() - began;
        scanned = o.scanned;
        ok = !o.stopped && !o.unreadable && !o.invalid_block && !o.past_end;
        const int last = row_count - 1;
        row_documents = count_documents(o.list[last].data(), o.list_count(last));
        query_documents = o.documents;
        done.store(true, std::memory_order_release);
    }
};

LiveCount::LiveCount(const AnswerSets& sets) : sets_(sets) {
    const char* env = platform::env_get("STATION_LIVE_COUNT");
    if (env != nullptr && *env != '\0') {
        char* end = nullptr;
        const long ms = std::strtol(env, &end, 10);
        if (end != env && *end == '\0' && ms >= 0 && ms <= 60000) {
            on_ = ms > 0;
            pause_ms_ = int(ms);
        }
    }
}

LiveCount::~LiveCount() { cancel(); }

int LiveCount::idle_hook(void* self) { return static_cast<LiveCount*>(self)->idle(); }

void LiveCount::editing(const uint8_t* rows, int index) {
    stop();
    if (!on_ || gate_ == Gate::too_big || rows == nullptr || index < 0 || index >= MAX_QUERY_ROWS)
        return;
    rows_ = rows;
    index_ = index;
    first_ = index;
    const int q = query_number_of_row(rows, index);
    while (first_ > 0 && index - first_ + 1 < MAX_ROWS_PER_QUERY &&
           query_number_of_row(rows, first_ - 1) == q)
        --first_;
    // Only a change counts: a value the editor comes back to is not
    // counted until it is typed in.
    seen_ = snapshot(false);
    counted_ = true;
}

void LiveCount::stop() {
    cancel();
    clear();
    rows_ = nullptr;
}

std::vector<uint8_t> LiveCount::snapshot(bool reversed) const {
    const size_t n = size_t(index_ - first_ + 1) * QUERY_ROW_BYTES;
    std::vector<uint8_t> rows(rows_ + size_t(first_) * QUERY_ROW_BYTES,
                              rows_ + size_t(first_) * QUERY_ROW_BYTES + n);
    if (reversed) reverse_bytes(rows.data() + n - QUERY_ROW_BYTES + QR_VALUE, QR_VALUE_LEN);
    return rows;
}

int LiveCount::idle() {
    if (rows_ == nullptr || in_idle_ || gate_ == Gate::too_big) return -1;
    in_idle_ = true;
    int wait = -1;
    std::vector<uint8_t> now = snapshot(true);
    const uint8_t* value = now.data() + now.size() - QUERY_ROW_BYTES + QR_VALUE;
    if (now != seen_) {
        // A key changed what is counted: the count so far is of nothing.
        cancel();
        clear();
        seen_ = std::move(now);
        changed_ = Clock::now();
        counted_ = all_blank(value, QR_VALUE_LEN);
        wait = counted_ ? -1 : pause_ms_;
    } else if (job_ != nullptr) {
        if (job_->done.load(std::memory_order_acquire)) {
            finish();
        } else if (gate_ == Gate::unmeasured && Clock::now() - job_->began > SCAN_LIMIT) {
            cancel();
            gate_ = Gate::too_big;
            platform::console_note(2, texts().too_big);
        } else {
            wait = POLL_MS;
        }
    } else if (!counted_) {
        const auto since = Clock::now() - changed_;
        const auto pause = std::chrono::milliseconds(pause_ms_);
        if (since >= pause) {
            start();
            wait = POLL_MS;
        } else {
            wait = int(std::chrono::duration_cast<std::chrono::milliseconds>(pause - since).count()) + 1;
        }
    }
    if (gate_ == Gate::too_big) wait = -1; // measured just now
    in_idle_ = false;
    return wait;
}

void LiveCount::start() {
    auto job = std::make_unique<Job>();
    job->rows = seen_;
    job->row_count = index_ - first_ + 1;
    const char* dedat = platform::env_get("DEDAT");
    const char* dat = platform::env_get("DAT");
    job->data_path = platform::resolve_path(std::string(dedat ? dedat : ".") + "/VELOR.OVR");
    job->rba_path = platform::resolve_path(std::string(dat ? dat : ".") + "/RBA.dat");
    const AnswerSets own{nullptr, job->positions.data()};
    const DictLookup catalogue = catalogue_dict_lookup();
    auto& records = job->records;
    const DictLookup recorder = [&catalogue, &records](const uint8_t key[4], uint8_t record[73]) {
        if (!catalogue(key, record)) return false;
        std::memcpy(records[key_of(key)].data(), record, 73);
        return true;
    };
    for (int l = 0; l < job->row_count; ++l) {
        const uint8_t* row = job->rows.data() + size_t(l) * QUERY_ROW_BYTES;
        if (!is_reference_row(row)) {
            // Compiled here once for the look-ups it makes; the worker
            // compiles it again from the answers kept.
            (void)compile_criterion(row, l, recorder);
            continue;
        }
        const int q = reference_query(row);
        const int32_t stored = pos_count(sets_, q);
        if (stored <= 0 || pos_count(own, q) != 0) continue;
        const int32_t room = std::min<int32_t>(stored, MAX_ANSWERS);
        const size_t at = job->set_bytes.size();
        job->set_bytes.resize(at + size_t(room) * ANSWER_ENTRY_BYTES);
        const int32_t got = read_answer_set(sets_, q, job->set_bytes.data() + at, room);
        job->set_bytes.resize(at + size_t(got) * ANSWER_ENTRY_BYTES);
        // The stored count stays whole; only the entries a row keeps are copied.
        set_pos(own, q, uint32_t(at), got < room ? got : stored);
    }
    if (!job->set_bytes.empty())
        job->set_file = fmemopen(job->set_bytes.data(), job->set_bytes.size(), "r");
    job->began = Clock::now();
    Job* raw = job.get();
    job->thread = std::thread([raw] { raw->work(); });
    job_ = std::move(job);
}

void LiveCount::finish() {
    job_->thread.join();
    const Job& j = *job_;
    if (j.scanned && gate_ == Gate::unmeasured) {
        gate_ = j.took <= SCAN_LIMIT ? Gate::fits : Gate::too_big;
        if (gate_ == Gate::too_big) platform::console_note(2, texts().too_big);
    }
    if (gate_ != Gate::too_big && j.ok) {
        show(j.row_documents, j.query_documents, j.row_count > 1);
    }
    counted_ = true;
    job_.reset();
}

void LiveCount::cancel() {
    if (job_ == nullptr) return;
    job_->cancel.store(true, std::memory_order_relaxed);
    // Within one block.
    job_->thread.join();
    job_.reset();
}

void LiveCount::show(int32_t row_documents, int32_t query_documents, bool with_query) {
    clear();
    std::memcpy(saved_, virtual_screen + LIVE_COUNT_ROW * SCREEN_COLS * 2, sizeof saved_);
    // Laid out as it shows, leftmost piece first: read from the right, the
    // row's count, then the query's.
    std::string line;
    if (with_query) line = digits(query_documents) + " " + texts().query + "    ";
    line += digits(row_documents) + " " + texts().row;
    const int width = std::min<int>(int(line.size()), LIVE_COUNT_RIGHT + 1);
    const int col = LIVE_COUNT_RIGHT + 1 - width;
    const uint8_t bg = saved_[col * 2 + 1] >> 4;
    const uint8_t attr = uint8_t(bg << 4 | (bg == DIM ? 0x07 : DIM));
    print_at(LIVE_COUNT_ROW, col, attr, line.data() + line.size() - size_t(width), width);
    shown_ = true;
}

void LiveCount::clear() {
    if (!shown_) return;
    shown_ = false;
    for (int c = 0; c < SCREEN_COLS; ++c)
        print_at(LIVE_COUNT_ROW, c, saved_[c * 2 + 1], reinterpret_cast<const char*>(saved_ + c * 2), 1);
}
