// The scan of the document data file on every core: the calling thread
// cuts the blocks and takes their results in file order; workers scan
// them, bring the mapping in ahead and give it back behind.
#include "search/scan_pool.h"

#include "search/scan/fault_guard.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

// More threads than this find no more memory to read from.
constexpr int MAX_THREADS = 64;
// The mapping is brought in and given back in pieces of this size (a
// whole number of pages), and brought in this far ahead of the cut.
constexpr int64_t PIECE_BYTES = int64_t(1) << 20;
constexpr int64_t TOUCH_AHEAD = int64_t(8) << 20;

enum SlotState : int { FREE, READY, TAKEN, DONE, FAULTED };

// One block between its cut and the taking of its result.
struct Slot {
    std::atomic<int> state{FREE};
    int64_t start = 0;
    int32_t len = 0;
    RecordPlace carried;
    BlockHits out;
    uint8_t* window = nullptr; // the read source's copy of the block's window
};

class Pool {
  public:
    Pool(const ScanPlan& plan, const DataFile& file, int threads, Hit* kept, ScanTotals& totals,
         const SearchHooks& hooks)
        : plan_(plan), file_(file), threads_(threads), kept_(kept), totals_(totals), hooks_(hooks) {
        ring_ = std::max(8, 4 * threads);
        slots_ = std::make_unique<Slot[]>(size_t(ring_));
        // Room for every slot's hits, left as it comes: pages never written
        // cost nothing.
        arena_.reset(new Hit[size_t(ring_) * MAX_HITS]);
        if (file_.map == nullptr) windows_.reset(new uint8_t[size_t(ring_) * BLOCK_BYTES]);
        for (int i = 0; i < ring_; ++i) {
            slots_[size_t(i)].out.hits = arena_.get() + size_t(i) * MAX_HITS;
            if (windows_) slots_[size_t(i)].window = windows_.get() + size_t(i) * BLOCK_BYTES;
        }
        scratch_.reset(new ScanScratch[size_t(threads)]);
    }

    void run();

  private:
    Slot& slot(int64_t i) { return slots_[size_t(i % ring_)]; }
    const uint8_t* bytes_of(const Slot& s) const {
        return file_.map ? file_.map + s.start : s.window;
    }

    bool cut_next();
    bool take_and_scan(ScanScratch& scratch);
    void scan(int64_t i, ScanScratch& scratch);
    void merge(Slot& s);
    void housekeeping();
    void worker(int index);
    void wake_workers();
    void wait_for_work(int64_t seen_cut);
    void wait_for(Slot& s);

    const ScanPlan& plan_;
    const DataFile& file_;
    const int threads_;
    Hit* const kept_;
    ScanTotals& totals_;
    const SearchHooks& hooks_;
    int ring_ = 8;
    std::unique_ptr<Slot[]> slots_;
    std::unique_ptr<Hit[]> arena_;
    std::unique_ptr<uint8_t[]> windows_;
    std::unique_ptr<ScanScratch[]> scratch_;

    // The cutter's own (calling thread): the next block's start and the
    // place carried into it, the block before it.
    int64_t cut_pos_ = 0;
    RecordPlace carried_;
    int64_t merge_next_ = 0;
    bool cutting_ = true; // more blocks to cut
    bool cut_invalid_ = false;
    bool cut_fault_ = false;

    // Shared with the workers.
    std::atomic<int64_t> cut_count_{0}; // blocks cut and ready
    std::atomic<int64_t> next_take_{0};
    std::atomic<int32_t> kept_total_{0};   // hits of the blocks taken in order
    std::atomic<int64_t> cut_reach_{0};    // file position the cut has reached
    std::atomic<int64_t> merged_pos_{0};   // start of the first block not yet taken in order
    std::atomic<int64_t> touch_next_{0};   // next piece to bring in
    std::atomic<int64_t> release_next_{0}; // next piece to give back
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false}; // nothing more will be cut
    std::mutex mutex_;
    std::condition_variable work_cv_; // workers: a block cut, or the end
    std::condition_variable done_cv_; // the calling thread: a block scanned
    std::atomic<int> idle_workers_{0};
    std::atomic<bool> taker_waiting_{false};
};

bool Pool::cut_next() {
    const int64_t i = cut_count_.load();
    Slot& s = slot(i);
    assert(s.state.load() == FREE);
    const int32_t window = window_at(file_, cut_pos_);
    if (window <= 0) {
        cutting_ = false;
        return false;
    }
    const uint8_t* bytes = nullptr;
    if (file_.map != nullptr) {
        bytes = file_.map + cut_pos_;
    } else if (read_data(file_, cut_pos_, s.window, window)) {
        bytes = s.window;
    } else {
        cutting_ = false;
        cut_fault_ = true;
        return false;
    }
    int32_t len = 0;
    bool valid = false;
    RecordPlace next_carried;
    auto cut = [&] {
        valid = cut_window(bytes, window, plan_.marks, len);
        // A block that does not begin at a record start carries the place
        // at the end of this one (only then is it looked up).
        if (valid && cut_pos_ + len < file_.length && bytes[len] != plan_.marks.record_start)
            next_carried = place_after(bytes, len, carried_, plan_.marks);
    };
    if (!run_guarded(cut)) {
        cutting_ = false;
        cut_fault_ = true;
        return false;
    }
    if (!valid) {
        cutting_ = false;
        cut_invalid_ = true;
        return false;
    }
    s.start = cut_pos_;
    s.len = len;
    s.carried = carried_;
    carried_ = next_carried;
    cut_pos_ += len;
    cut_reach_.store(cut_pos_ + window - len);
    s.state.store(READY);
    cut_count_.store(i + 1);
    wake_workers();
    return true;
}

void Pool::wake_workers() {
    if (idle_workers_.load() == 0) return;
    { std::lock_guard<std::mutex> lock(mutex_); }
    work_cv_.notify_all();
}

void Pool::scan(int64_t i, ScanScratch& scratch) {
    Slot& s = slot(i);
    s.state.store(TAKEN);
    // Room as the blocks before this one have left it so far: never less
    // than they will leave.
    s.out.room = MAX_HITS - kept_total_.load();
    const uint8_t* bytes = bytes_of(s);
    auto job = [&] { scan_block(plan_, bytes, s.len, s.carried, s.out, scratch); };
    const bool whole = run_guarded(job);
    s.state.store(whole ? DONE : FAULTED);
    if (taker_waiting_.load()) {
        { std::lock_guard<std::mutex> lock(mutex_); }
        done_cv_.notify_one();
    }
}

bool Pool::take_and_scan(ScanScratch& scratch) {
    int64_t i = next_take_.load();
    while (!stop_.load() && i < cut_count_.load()) {
        if (next_take_.compare_exchange_weak(i, i + 1)) {
            scan(i, scratch);
            return true;
        }
    }
    return false;
}

// The blocks in file order: the first room left is kept, the rest counted
// for its criterion.
void Pool::merge(Slot& s) {
    const BlockHits& out = s.out;
    const int32_t room = MAX_HITS - totals_.kept;
    const int32_t take = std::min(room, out.kept);
    std::memcpy(kept_ + totals_.kept, out.hits, size_t(take) * sizeof(Hit));
    for (int32_t j = take; j < out.kept; ++j) {
        const int16_t row = hit_row(out.hits[j]);
        for (int k = 0; k < plan_.ncrit; ++k)
            if (plan_.crit[k].row == row) ++totals_.more[k];
    }
    for (int k = 0; k < plan_.ncrit; ++k)
        totals_.more[k] += out.more[k];
    totals_.kept += take;
    kept_total_.store(totals_.kept);
    totals_.consumed += s.len;
}

// Bringing the mapping in ahead of the cut and giving it back behind the
// blocks taken: small steps that any thread takes between blocks.
void Pool::housekeeping() {
    if (file_.map == nullptr) return;
    int64_t r = release_next_.load();
    if ((r + 1) * PIECE_BYTES <= merged_pos_.load() &&
        release_next_.compare_exchange_strong(r, r + 1))
        release_range(file_, r * PIECE_BYTES, (r + 1) * PIECE_BYTES);
    if (threads_ < 2) return; // alone, each page comes in when it is read
    const int64_t target = std::min(file_.length, cut_reach_.load() + TOUCH_AHEAD);
    int64_t t = touch_next_.load();
    if (t * PIECE_BYTES < target && touch_next_.compare_exchange_strong(t, t + 1)) {
        auto touch = [&] { touch_range(file_, t * PIECE_BYTES, (t + 1) * PIECE_BYTES); };
        // A fault here shows again where the block is read.
        run_guarded(touch);
    }
}

void Pool::wait_for_work(int64_t seen_cut) {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_workers_.fetch_add(1);
    work_cv_.wait(
        lock, [&] { return stop_.load() || finished_.load() || cut_count_.load() != seen_cut; });
    idle_workers_.fetch_sub(1);
}

void Pool::worker(int index) {
    ScanScratch& scratch = scratch_[size_t(index)];
    for (;;) {
        housekeeping();
        if (stop_.load()) return;
        const int64_t seen = cut_count_.load();
        if (take_and_scan(scratch)) continue;
        if (finished_.load() && next_take_.load() >= cut_count_.load()) return;
        // Work may come from the cutter only; a short spin saves a sleep
        // in the common case where it is on its way.
        bool came = false;
        for (int spin = 0; spin < 200 && !came; ++spin) {
            came = cut_count_.load() != seen || stop_.load() || finished_.load();
            if (!came) std::this_thread::yield();
        }
        if (!came) wait_for_work(seen);
    }
}

void Pool::wait_for(Slot& s) {
    std::unique_lock<std::mutex> lock(mutex_);
    taker_waiting_.store(true);
    done_cv_.wait(lock, [&] {
        const int st = s.state.load();
        return st == DONE || st == FAULTED;
    });
    taker_waiting_.store(false);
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
        for (int i = 1; i < threads_; ++i) {
            try {
                workers.emplace_back([this, i] { worker(i); });
            } catch (const std::system_error&) {
                break; // fewer threads, the same result
            }
        }
    }
    totals_.threads = int(workers.size()) + 1;
    ScanScratch& own = scratch_[0];
    bool ending = false;
    while (!ending) {
        // The blocks scanned, in file order.
        while (merge_next_ < cut_count_.load()) {
            Slot& s = slot(merge_next_);
            const int st = s.state.load();
            if (st != DONE && st != FAULTED) break;
            if (st == FAULTED) {
                totals_.unreadable = true;
                ending = true;
                break;
            }
            merge(s);
            s.state.store(FREE);
            ++merge_next_;
            merged_pos_.store(merge_next_ < cut_count_.load() ? slot(merge_next_).start : cut_pos_);
            if (totals_.consumed > file_.length + 10) {
                totals_.past_end = true;
                if (hooks_.notice) hooks_.notice(ScanNotice::past_end);
                ending = true;
                break;
            }
            if (hooks_.progress && hooks_.progress(totals_.consumed)) {
                totals_.stopped = true;
                ending = true;
                break;
            }
        }
        if (ending) break;
        if (!cutting_ && merge_next_ == cut_count_.load()) break;
        // Cut ahead while the ring has room, a few at a time so that the
        // results keep being taken.
        bool cut = false;
        for (int n = 0; n < 8 && cutting_ && cut_count_.load() - merge_next_ < ring_; ++n)
            cut = cut_next() || cut;
        if (!cutting_) {
            finished_.store(true);
            wake_workers();
        }
        if (cut) continue;
        housekeeping();
        if (take_and_scan(own)) continue;
        if (merge_next_ < cut_count_.load()) wait_for(slot(merge_next_));
    }
    stop_.store(true);
    finished_.store(true);
    wake_workers();
    for (std::thread& t : workers)
        t.join();
    if (!totals_.stopped && !totals_.unreadable && !totals_.past_end) {
        if (cut_fault_) totals_.unreadable = true;
        if (cut_invalid_) {
            totals_.invalid_block = true;
            if (hooks_.notice) hooks_.notice(ScanNotice::invalid_block);
        }
    }
}

// The threads for a file: as many as the cores asked for, no more than
// its blocks.
int threads_for(const SearchHooks& hooks, int64_t length) {
    int n = hooks.threads > 0 ? std::min(hooks.threads, MAX_THREADS) : available_cores();
    const int64_t blocks = length / BLOCK_BYTES + 1;
    if (blocks < n) n = int(blocks);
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

ScanTotals scan_data_file(const std::string& path, const Criterion* crit, int ncrit, Hit* hits,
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
            prepare_plan(*plan, crit, ncrit, hooks.method, file.marks, &ranks, isa);
            Pool pool(*plan, file, threads_for(hooks, file.length), hits, totals, hooks);
            pool.run();
        }
    }
    close_data_file(file);
    if (hooks.scan_finished) hooks.scan_finished();
    return totals;
}
