// The scan of the document data file on the cores it pays to use: the file
// taken in ranges of many blocks, each range whole by one worker (its own
// read where the file is not mapped), cut from the place the range before
// hands on and scanned; the calling thread takes the blocks' results in
// file order.
#include "search/scan_pool.h"

#include "search/scan/fault_guard.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// More threads than this find no more memory to read from.
constexpr int MAX_THREADS = 64;
// Where more threads stop paying on one scan: past it the memory, not the
// cores, sets the pace (bench/search_bench --threads, bench/compare.sh).
constexpr int USEFUL_THREADS = 8;
// Reading costs a copy of every byte, and past this many readers at once
// the copies take longer than they save.
constexpr int USEFUL_READERS = 4;
// A range: as many blocks as keep a worker busy for a while, small enough
// that every worker gets several of a small file. Read ranges are smaller:
// each worker holds its range in memory.
constexpr int64_t MIN_RANGE = int64_t(256) << 10;
constexpr int64_t MAPPED_RANGE = int64_t(4) << 20;
constexpr int64_t READ_RANGE = int64_t(1) << 20;
constexpr int RANGES_A_THREAD = 8;
// A worker whose range's entry has not come after this long cuts the
// ranges before it itself.
constexpr int LATE_AFTER_US = 200;
// A progress hook that has not returned after this long is asking.
constexpr int64_t HOLD_AFTER_TICKS =
    std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(5)).count();

// Where a range's blocks start: unknown yet, or no block at all (the
// ranges before ended on an invalid window or a fault).
constexpr int64_t ENTRY_UNKNOWN = -1;
constexpr int64_t ENTRY_NONE = -2;

enum class End : uint8_t { none, invalid, fault };

// One block of a range: where it lies and what its scan gave.
struct BlockResult {
    int64_t start = 0;
    int32_t len = 0;
    RecordPlace carried;
    // Its hits, criterion by criterion: the block's own, so that the worker
    // adding later blocks never moves what the calling thread is taking.
    std::vector<Hit> hits;
    int32_t kept[MAX_ROWS_PER_QUERY] = {};
    int64_t more[MAX_ROWS_PER_QUERY] = {};
};

// A range between its taking and the taking of its results. The worker
// writes blocks, hits and end; the calling thread reads a block once
// scanned says it is there, end once done says so.
struct Range {
    std::atomic<int64_t> index{-1}; // the range it holds; -1: free
    int64_t next = 0;               // the one range that may take it next
    std::vector<BlockResult> blocks;
    End end = End::none; // why no block follows blocks[end_at - 1]
    int32_t end_at = 0;
    std::atomic<int32_t> scanned{0};
    std::atomic<bool> done{false};
    std::condition_variable freed; // a worker waiting to take the slot
};

// The place handed from a range to the next: where its first block starts
// and the place carried into it.
struct Entry {
    std::atomic<int64_t> at{ENTRY_UNKNOWN};
    RecordPlace carried;          // written before at
    std::condition_variable came; // the worker of the range waits here
};

class Pool {
  public:
    Pool(const ScanPlan& plan, const DataFile& file, int threads, int64_t range_bytes,
         int32_t limit, std::vector<Hit>& kept, ScanTotals& totals, const SearchHooks& hooks)
        : plan_(plan), file_(file), threads_(threads), range_bytes_(range_bytes), limit_(limit),
          kept_(kept), totals_(totals), hooks_(hooks) {
        nranges_ = std::max<int64_t>(1, (file.length + range_bytes - 1) / range_bytes);
        ring_ = 4 * threads + 4;
        slots_ = std::make_unique<Range[]>(size_t(ring_));
        const size_t most_blocks = size_t(2 * (range_bytes / BLOCK_BYTES) + 4);
        for (int i = 0; i < ring_; ++i) {
            slots_[size_t(i)].next = i;
            slots_[size_t(i)].blocks.reserve(most_blocks);
        }
        entries_ = std::make_unique<Entry[]>(size_t(nranges_) + 1);
        entries_[0].at.store(0);
        matches_ = std::make_unique<std::atomic<int64_t>[]>(size_t(nranges_) * MAX_ROWS_PER_QUERY);
        for (int64_t i = 0; i < nranges_ * MAX_ROWS_PER_QUERY; ++i) matches_[size_t(i)].store(0);
    }

    void run();

  private:
    Range& slot(int64_t i) { return slots_[size_t(i % ring_)]; }
    void worker();
    void take_range(int64_t i, uint8_t* buffer, ScanScratch& scratch);
    bool cut_blocks(int64_t i, Range& r, const uint8_t* buffer, int64_t valid_to);
    bool cut_ahead(int64_t k, std::vector<uint8_t>& window);
    End cut_block(const uint8_t* bytes, int32_t window, int64_t s, RecordPlace& carried,
                  int32_t& len) const;
    int64_t entry_of(int64_t i);
    void scan_blocks(int64_t i, Range& r, const uint8_t* buffer, ScanScratch& scratch);
    void matches_before(int64_t i, int64_t* before) const;
    void hand_on(int64_t i, int64_t at, const RecordPlace& carried);
    void merge(const BlockResult& b);
    bool report(int64_t consumed);
    void wake_caller();
    void wake_all();

    const ScanPlan& plan_;
    const DataFile& file_;
    const int threads_;
    const int64_t range_bytes_;
    const int32_t limit_; // hits kept per criterion
    std::vector<Hit>& kept_;
    ScanTotals& totals_;
    const SearchHooks& hooks_;
    int64_t nranges_ = 1;
    int ring_ = 4;
    std::unique_ptr<Range[]> slots_;
    std::unique_ptr<Entry[]> entries_;
    // Per range and criterion: the matches of its blocks scanned so far
    // (kept or not), from which a later range knows how little room each
    // criterion has at least.
    std::unique_ptr<std::atomic<int64_t>[]> matches_;

    std::atomic<int64_t> next_range_{0};
    std::atomic<int64_t> merged_{0}; // ranges whose results are all taken
    std::atomic<int64_t> ranges_done_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable work_cv_;   // workers: the answer of the progress hook, the end
    std::condition_variable caller_cv_; // the calling thread: a block scanned, a range done
    std::atomic<bool> caller_waiting_{false};
    // While the progress hook runs (from when, in steady-clock ticks; 0:
    // it does not): one that takes long asks the operator whether to stop,
    // and the reading waits for the answer.
    std::atomic<int64_t> reporting_since_{0};
    void hold_while_asked();
};

void Pool::hold_while_asked() {
    const int64_t since = reporting_since_.load(std::memory_order_relaxed);
    if (since == 0 || Clock::now().time_since_epoch().count() - since < HOLD_AFTER_TICKS) return;
    std::unique_lock<std::mutex> lock(mutex_);
    work_cv_.wait(lock, [&] { return reporting_since_.load() == 0 || stop_.load(); });
}

void Pool::wake_all() {
    work_cv_.notify_all();
    for (int i = 0; i < ring_; ++i) slots_[size_t(i)].freed.notify_all();
    for (int64_t i = 0; i <= nranges_; ++i) entries_[size_t(i)].came.notify_all();
}

void Pool::wake_caller() {
    if (!caller_waiting_.load()) return;
    { std::lock_guard<std::mutex> lock(mutex_); }
    caller_cv_.notify_one();
}

void Pool::hand_on(int64_t i, int64_t at, const RecordPlace& carried) {
    if (i + 1 > nranges_) return;
    Entry& e = entries_[size_t(i + 1)];
    {
        // The first to get there hands it on: whoever cuts a range cuts it
        // alike.
        std::lock_guard<std::mutex> lock(mutex_);
        if (e.at.load() != ENTRY_UNKNOWN) return;
        e.carried = carried;
        e.at.store(at);
    }
    e.came.notify_all();
}

// The block at s of the window's bytes: its length, and the place carried
// into the next block (only a block that does not begin at a record start
// carries one, and only then is it looked up). The one cut of a block, so
// that a range cut ahead by another worker ends where its own worker
// would end it. A fault reading a mapped page ends it as a fault.
End Pool::cut_block(const uint8_t* bytes, int32_t window, int64_t s, RecordPlace& carried,
                    int32_t& len) const {
    bool valid = false;
    RecordPlace next = carried;
    auto cut = [&] {
        valid = cut_window(bytes, window, plan_.rules.marks, len);
        if (valid && s + len < file_.length && bytes[len] != plan_.rules.marks.record_start)
            next = place_after(bytes, len, s, carried, plan_.rules);
    };
    if (file_.map != nullptr ? !run_guarded(cut) : (cut(), false)) return End::fault;
    if (!valid) return End::invalid;
    carried = next;
    return End::none;
}

// The cut of range k from its entry on, only to hand on where the next
// range starts: what a worker does for a range before its own whose
// worker is late (not running, or slow), rather than wait for it. False
// when that cannot be found here (its owner will say why).
bool Pool::cut_ahead(int64_t k, std::vector<uint8_t>& window) {
    const Entry& e = entries_[size_t(k)];
    int64_t s = e.at.load();
    if (s < 0) return false;
    RecordPlace carried = e.carried;
    const int64_t to = std::min(file_.length, (k + 1) * range_bytes_);
    while (s < to) {
        if (entries_[size_t(k + 1)].at.load() != ENTRY_UNKNOWN || stop_.load()) return true;
        const int32_t n = window_at(file_, s);
        const uint8_t* bytes = file_.map != nullptr ? file_.map + s : nullptr;
        if (bytes == nullptr) {
            window.resize(size_t(BLOCK_BYTES));
            if (read_range(file_, s, window.data(), n) != n) return false;
            bytes = window.data();
        }
        int32_t len = 0;
        if (cut_block(bytes, n, s, carried, len) != End::none) return false;
        s += len;
    }
    hand_on(k, s, carried);
    return true;
}

// Waits for the entry of range i, cutting the ranges before it whose
// workers are late.
int64_t Pool::entry_of(int64_t i) {
    Entry& e = entries_[size_t(i)];
    std::vector<uint8_t> window;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            e.came.wait_for(lock, std::chrono::microseconds(LATE_AFTER_US),
                            [&] { return e.at.load() != ENTRY_UNKNOWN || stop_.load(); });
        }
        if (e.at.load() != ENTRY_UNKNOWN || stop_.load()) return e.at.load();
        int64_t k = i - 1;
        while (k > 0 && entries_[size_t(k)].at.load() == ENTRY_UNKNOWN) --k;
        if (entries_[size_t(k)].at.load() == ENTRY_NONE) {
            // Nothing follows an invalid window or a fault.
            for (; k < i; ++k) hand_on(k, ENTRY_NONE, {});
            continue;
        }
        bool cut = true;
        for (; k < i && cut; ++k) cut = cut_ahead(k, window);
        if (!cut) {
            std::unique_lock<std::mutex> lock(mutex_);
            e.came.wait(lock, [&] { return e.at.load() != ENTRY_UNKNOWN || stop_.load(); });
        }
    }
}

// The blocks of range i, cut from the place handed on to it up to the
// first block that starts at or past its end. False when none follows it
// (an invalid window or a fault: r.end says which).
bool Pool::cut_blocks(int64_t i, Range& r, const uint8_t* buffer, int64_t valid_to) {
    const int64_t from = i * range_bytes_;
    const int64_t to = std::min(file_.length, from + range_bytes_);
    Entry& e = entries_[size_t(i)];
    int64_t s = entry_of(i);
    if (s < 0 || stop_.load()) {
        hand_on(i, ENTRY_NONE, {});
        return false;
    }
    RecordPlace carried = e.carried;
    while (s < to) {
        const int32_t window = window_at(file_, s);
        const uint8_t* bytes = nullptr;
        if (file_.map != nullptr)
            bytes = file_.map + s;
        else if (s + window <= valid_to)
            bytes = buffer + (s - from);
        if (bytes == nullptr) {
            r.end = End::fault;
            break;
        }
        int32_t len = 0;
        const RecordPlace at_start = carried;
        r.end = cut_block(bytes, window, s, carried, len);
        if (r.end != End::none) break;
        BlockResult b;
        b.start = s;
        b.len = len;
        b.carried = at_start;
        r.blocks.push_back(b);
        s += len;
    }
    r.end_at = int32_t(r.blocks.size());
    hand_on(i, r.end == End::none ? s : ENTRY_NONE, carried);
    return r.end == End::none;
}

void Pool::matches_before(int64_t i, int64_t* before) const {
    for (int k = 0; k < MAX_ROWS_PER_QUERY; ++k) before[k] = 0;
    for (int64_t c = i - 1; c >= 0; --c) {
        bool room_left = false;
        for (int k = 0; k < plan_.ncrit; ++k) {
            if (before[k] >= limit_) continue;
            before[k] += matches_[size_t(c) * MAX_ROWS_PER_QUERY + size_t(k)].load(
                std::memory_order_relaxed);
            room_left = room_left || before[k] < limit_;
        }
        if (!room_left) return;
    }
}

void Pool::scan_blocks(int64_t i, Range& r, const uint8_t* buffer, ScanScratch& scratch) {
    const int64_t from = i * range_bytes_;
    // The matches before each block, at least: those of the ranges before
    // (looked at again now and then while they may still leave room) and
    // those of this one.
    int64_t before[MAX_ROWS_PER_QUERY];
    matches_before(i, before);
    int64_t own[MAX_ROWS_PER_QUERY] = {};
    const int32_t n = int32_t(r.blocks.size());
    BlockHits out;
    for (int32_t j = 0; j < n; ++j) {
        hold_while_asked();
        if (stop_.load(std::memory_order_relaxed)) {
            r.end_at = j;
            return;
        }
        if (j % 16 == 15) {
            bool room_left = false;
            for (int k = 0; k < plan_.ncrit; ++k) room_left = room_left || before[k] < limit_;
            if (room_left) matches_before(i, before);
        }
        BlockResult& b = r.blocks[size_t(j)];
        // Never less than the blocks before will leave it.
        for (int k = 0; k < MAX_ROWS_PER_QUERY; ++k)
            out.room[k] = int32_t(limit_ - std::min<int64_t>(limit_, before[k] + own[k]));
        const uint8_t* bytes =
            file_.map != nullptr ? file_.map + b.start : buffer + (b.start - from);
        auto job = [&] { scan_block(plan_, bytes, b.len, b.start, b.carried, out, scratch); };
        if (file_.map != nullptr ? !run_guarded(job) : (job(), false)) {
            r.end = End::fault;
            r.end_at = j;
            return;
        }
        b.hits.swap(out.hits); // out's is the block's old, cleared by the next scan
        for (int k = 0; k < MAX_ROWS_PER_QUERY; ++k) {
            b.kept[k] = out.kept[k];
            b.more[k] = out.more[k];
            const int64_t found = out.kept[k] + out.more[k];
            own[k] += found;
            if (found != 0)
                matches_[size_t(i) * MAX_ROWS_PER_QUERY + size_t(k)].fetch_add(
                    found, std::memory_order_relaxed);
        }
        r.scanned.store(j + 1);
        if (hooks_.progress_ms <= 0) wake_caller();
    }
}

void Pool::take_range(int64_t i, uint8_t* buffer, ScanScratch& scratch) {
    Range& r = slot(i);
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // In order: a range a whole ring later must not take the slot
        // first, or the range it waits for would never be taken.
        r.freed.wait(lock, [&] { return (r.index.load() == -1 && r.next == i) || stop_.load(); });
    }
    if (stop_.load()) return;
    r.blocks.clear();
    r.end = End::none;
    r.end_at = 0;
    r.scanned.store(0);
    r.done.store(false);
    r.index.store(i);
    // The range and the block that may run past its end, read whole.
    int64_t valid_to = 0;
    if (file_.map == nullptr) {
        const int64_t from = i * range_bytes_;
        const int64_t n = std::min(file_.length, from + range_bytes_ + BLOCK_BYTES) - from;
        valid_to = from + read_range(file_, from, buffer, n);
    }
    if (cut_blocks(i, r, buffer, valid_to) || r.end_at > 0) scan_blocks(i, r, buffer, scratch);
    r.done.store(true);
    // The calling thread takes results when it reports, and when the ring
    // of ranges fills, the scan ends or something went wrong.
    if (ranges_done_.fetch_add(1) + 1 == nranges_ || hooks_.progress_ms <= 0 ||
        r.end != End::none || i - merged_.load() >= ring_ / 2)
        wake_caller();
}

void Pool::worker() {
    const auto scratch = std::make_unique<ScanScratch>();
    std::unique_ptr<uint8_t[]> buffer;
    if (file_.map == nullptr) buffer.reset(new uint8_t[size_t(range_bytes_ + BLOCK_BYTES)]);
    for (;;) {
        if (stop_.load()) return;
        const int64_t i = next_range_.fetch_add(1);
        if (i >= nranges_) return;
        take_range(i, buffer.get(), *scratch);
    }
}

// A block in file order: each criterion keeps the first of its hits while
// it has room, the rest are counted.
void Pool::merge(const BlockResult& b) {
    size_t from = 0;
    for (int k = 0; k < MAX_ROWS_PER_QUERY; ++k) {
        const int32_t take = std::min(limit_ - totals_.kept[k], b.kept[k]);
        kept_.insert(kept_.end(), b.hits.begin() + ptrdiff_t(from),
                     b.hits.begin() + ptrdiff_t(from) + take);
        from += size_t(b.kept[k]);
        totals_.more[k] += b.more[k] + (b.kept[k] - take);
        totals_.kept[k] += take;
    }
    totals_.consumed += b.len;
}

bool Pool::report(int64_t consumed) {
    if (!hooks_.progress) return false;
    reporting_since_.store(std::max<int64_t>(1, Clock::now().time_since_epoch().count()));
    const bool stop = hooks_.progress(consumed);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reporting_since_.store(0);
    }
    work_cv_.notify_all();
    if (stop) totals_.stopped = true;
    return stop;
}

// Signals for the process go to the calling thread: a worker takes none
// but the faults of its own reads.
struct WorkerSignalMask {
    sigset_t before;
    WorkerSignalMask() {
        sigset_t all;
        sigfillset(&all);
        for (int sig : {SIGBUS, SIGSEGV, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
            sigdelset(&all, sig);
        pthread_sigmask(SIG_BLOCK, &all, &before);
    }
    ~WorkerSignalMask() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
};

void Pool::run() {
    std::vector<std::thread> workers;
    {
        const WorkerSignalMask mask;
        for (int i = 0; i < threads_; ++i) {
            try {
                workers.emplace_back([this] { worker(); });
            } catch (const std::system_error&) {
                break; // fewer threads, the same result
            }
        }
    }
    // Without a worker the calling thread takes each range itself, then
    // its results.
    const bool alone = workers.empty();
    totals_.threads = alone ? 1 : int(workers.size());
    std::unique_ptr<ScanScratch> own_scratch;
    std::unique_ptr<uint8_t[]> own_buffer;
    if (alone) {
        own_scratch = std::make_unique<ScanScratch>();
        if (file_.map == nullptr) own_buffer.reset(new uint8_t[size_t(range_bytes_ + BLOCK_BYTES)]);
    }
    const bool every_block = hooks_.progress_ms <= 0;
    const auto interval = std::chrono::milliseconds(std::max(1, hooks_.progress_ms));
    Clock::time_point last_report = Clock::now();
    End ended = End::none;
    bool ending = false;
    int64_t m = 0; // the range whose blocks are taken now
    int32_t j = 0; // its next block
    while (!ending && m < nranges_) {
        Range& r = slot(m);
        if (alone && r.index.load() != m && next_range_.load() == m) {
            next_range_.store(m + 1);
            take_range(m, own_buffer.get(), *own_scratch);
        }
        if (r.index.load() == m) {
            // Done is read first: the blocks scanned then are all there are.
            const bool done = r.done.load();
            const int32_t scanned = r.scanned.load();
            while (j < scanned && !ending) {
                const BlockResult& b = r.blocks[size_t(j)];
                merge(b);
                ++j;
                if (totals_.consumed > file_.length + 10) {
                    totals_.past_end = true;
                    if (hooks_.notice) hooks_.notice(ScanNotice::past_end);
                    ending = true;
                } else if (every_block && report(totals_.consumed)) {
                    ending = true;
                }
            }
            if (ending) break;
            if (done && j >= r.end_at) {
                if (r.end != End::none) {
                    ended = r.end;
                    break;
                }
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    r.next = m + ring_;
                    r.index.store(-1);
                }
                r.freed.notify_all();
                ++m;
                merged_.store(m);
                j = 0;
                continue;
            }
        }
        if (!every_block && Clock::now() - last_report >= interval) {
            if (report(totals_.consumed)) break;
            last_report = Clock::now();
        }
        std::unique_lock<std::mutex> lock(mutex_);
        caller_waiting_.store(true);
        caller_cv_.wait_until(lock, last_report + interval, [&] {
            return r.index.load() == m && (r.done.load() || r.scanned.load() > j);
        });
        caller_waiting_.store(false);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_.store(true);
    }
    wake_all();
    for (std::thread& t : workers)
        t.join();
    if (totals_.stopped || totals_.past_end) return;
    if (ended == End::fault) {
        totals_.unreadable = true;
    } else if (ended == End::invalid) {
        totals_.invalid_block = true;
        if (hooks_.notice) hooks_.notice(ScanNotice::invalid_block);
    } else if (!every_block && !ending) {
        report(totals_.consumed); // the end, once
    }
}

// The cores that are idle now, as far as the running count shows (this
// thread is one of the running).
int idle_cores(int cores) {
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    if (f == nullptr) return cores;
    double a = 0, b = 0, c = 0;
    int running = 0, total = 0;
    const int got = std::fscanf(f, "%lf %lf %lf %d/%d", &a, &b, &c, &running, &total);
    std::fclose(f);
    if (got != 5 || running < 1) return cores;
    return std::clamp(cores - (running - 1), 1, cores);
}

// The threads for a file: as many as asked, or as pay (no more than the
// cores left idle by the other work running now); no more than the source
// can use nor than its ranges.
int threads_for(const SearchHooks& hooks, int64_t ranges, bool mapped) {
    int n = hooks.threads > 0 ? std::min(hooks.threads, MAX_THREADS)
                              : std::min(USEFUL_THREADS, idle_cores(available_cores()));
    if (!mapped) n = std::min(n, USEFUL_READERS);
    if (ranges < n) n = int(ranges);
    return std::max(1, n);
}

} // namespace

int available_cores() {
    int n = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
    if (n <= 0) n = int(std::thread::hardware_concurrency());
    return std::clamp(n, 1, MAX_THREADS);
}

ScanTotals scan_data_file(const std::string& path, const Criterion* crit, int ncrit, int32_t limit,
                          const RecordCheck& check, std::vector<Hit>& hits,
                          const SearchHooks& hooks) {
    ScanTotals totals;
    DataFile file;
    if (!open_data_file(file, path, hooks.source)) {
        totals.unreadable = true;
        return totals;
    }
    totals.opened = true;
    if (hooks.scan_started) hooks.scan_started(file.length);
    {
        std::unique_ptr<MappingGuard> guard;
        if (file.map != nullptr)
            guard = std::make_unique<MappingGuard>(file.map, size_t(file.length));
        // The rare bytes, from the first window of the data as it lies.
        ByteRanks ranks;
        const int32_t first = window_at(file, 0);
        bool ranked = true;
        if (file.map != nullptr) {
            auto count = [&] { rank_bytes(ranks, file.map, first); };
            ranked = run_guarded(count);
        } else if (first > 0) {
            std::vector<uint8_t> sample(static_cast<size_t>(first));
            ranked = read_data(file, 0, sample.data(), first);
            if (ranked) rank_bytes(ranks, sample.data(), first);
        }
        if (!ranked) {
            totals.unreadable = true;
        } else {
            auto plan = std::make_unique<ScanPlan>();
            const Isa isa = isa_available(hooks.isa) ? hooks.isa : best_isa();
            PlaceRules rules{file.marks, check};
            rules.check.file_length = file.length;
            prepare_plan(*plan, crit, ncrit, hooks.method, rules, &ranks, isa);
            // Ranges of a size that gives every thread asked for several.
            const int asked =
                hooks.threads > 0 ? std::min(hooks.threads, MAX_THREADS) : USEFUL_THREADS;
            const int64_t most = file.map != nullptr ? MAPPED_RANGE : READ_RANGE;
            const int64_t range =
                std::clamp(file.length / (int64_t(asked) * RANGES_A_THREAD), MIN_RANGE, most);
            const int64_t ranges = std::max<int64_t>(1, (file.length + range - 1) / range);
            Pool pool(*plan, file, threads_for(hooks, ranges, file.map != nullptr), range,
                      std::max(limit, 0), hits, totals, hooks);
            pool.run();
        }
    }
    // Hits of a file that changed while it was read are of no one state
    // of it.
    if (!totals.unreadable && !data_file_unchanged(file)) totals.unreadable = true;
    close_data_file(file);
    if (hooks.scan_finished) hooks.scan_finished();
    return totals;
}
