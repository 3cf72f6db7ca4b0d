// The count while typing: when the operator pauses in a row's value, the
// row (and its query up to it) is searched on a thread of its own, and the
// number of documents stands dim on the form's status line until a key
// changes the value. Nothing is stored; F8 searches as ever.
//
// The thread gets copies of everything it reads but the archive's files:
// the rows, the answer sets its reference rows name (in memory, never the
// run's work file) and the DataDict answers its rows ask for. It never
// draws; the form's thread polls for its result between keys
// (screen/keyboard.h's idle hook) and shows it. A key that changes what
// the run counts stops it within one block.
//
// STATION_LIVE_COUNT=0 turns it off; another number is the pause in ms
// (150 when unset). It turns itself off for the run when its first scan
// of the archive takes longer than half a second.
#pragma once

#include "search/answer_file.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Status line of the form (screen row), and the right end of its text
// (under the values' right edge).
constexpr int LIVE_COUNT_ROW = 20;
constexpr int LIVE_COUNT_RIGHT = 71;

class LiveCount {
public:
    using Clock = std::chrono::steady_clock;

    // sets: the run's answer sets, read on the form's thread only.
    explicit LiveCount(const AnswerSets& sets);
    ~LiveCount();
    LiveCount(const LiveCount&) = delete;
    LiveCount& operator=(const LiveCount&) = delete;

    bool enabled() const { return on_; }
    // The value editor begins on row index of rows (WrkAry): while it
    // edits, the value's bytes stand reversed.
    void editing(const uint8_t* rows, int index);
    // The editor has ended: a run under way stops, the count goes.
    void stop();
    // Between keys: watches the row, starts and polls the run, shows its
    // count. The wait until the next call (ms), -1 for none.
    int idle();
    // idle() as screen/keyboard.h's hook; self is the LiveCount.
    static int idle_hook(void* self);

private:
    struct Job;

    // The rows counted: the query's rows up to the edited one, that one's
    // value as stored (put back in order when the editor has it reversed).
    std::vector<uint8_t> snapshot(bool reversed) const;
    void start();
    void finish();
    void cancel();
    void show(int32_t row_documents, int32_t query_documents, bool with_query);
    void clear();

    AnswerSets sets_;
    bool on_ = true;
    int pause_ms_ = 150;
    // Whether a scan of this archive was seen to end within the limit.
    enum class Gate { unmeasured, fits, too_big } gate_ = Gate::unmeasured;
    const uint8_t* rows_ = nullptr; // null: no value is being edited
    int index_ = 0;                 // the edited row
    int first_ = 0;                 // its query's first row
    std::vector<uint8_t> seen_;     // the rows as last looked at
    Clock::time_point changed_{};
    bool counted_ = false; // the count of seen_ is on show (or needs none)
    bool in_idle_ = false; // a box opened from idle() reads keys too
    std::unique_ptr<Job> job_;
    // The status line's cells as they were before the count was drawn.
    bool shown_ = false;
    uint8_t saved_[160] = {};
};
