// The run's state: what the station keeps from start-up to shutdown, in
// one object that the start-up makes (station/startup.h) and whose parts
// each screen is handed explicitly. None of it lives at namespace scope.
#pragma once

#include "docview/shared_words.h"
#include "screen/screen.h"
#include "screens/list_paging.h"
#include "screens/resource_check.h"
#include "screens/search_windows.h"
#include "search/answer_file.h"
#include "search/query_row.h"

#include <cstdint>
#include <string>

class LiveCount;

// What the query form's action procedure knows of the field being entered,
// from its entry to the end of its editing; one field at a time.
struct FieldEntry {
    Window* window = nullptr;
    int field = -1;
    uint8_t attrs[SCREEN_COLS] = {}; // the cells' colours before the highlight
    int cells = 0;
};

// The query form: its rows, its paging, its window and the number of the
// query being composed.
struct QueryFormState : ListPaging {
    Window* window = nullptr;
    // WrkAry: MAX_QUERY_ROWS + 1 rows of QUERY_ROW_BYTES, the last a
    // sentinel that is never filled, so that a walk over the rows of a
    // query always meets a row of another query.
    uint8_t* rows = nullptr;
    // The query being composed: every row added gets its number; the rows
    // of smaller numbers have been searched and are frozen.
    int16_t next_query = 1;
    // The query window's action table (index 1 the code-picker hook), which
    // the window points at while it is open.
    ActionProc actions[2] = {};
    FieldEntry entry;
    // The count while typing, while the form runs (screens/live_count.h).
    LiveCount* live = nullptr;
};

// The query history of the run (answers/query_history.h): off until the
// station's start-up finds its file writable, so that a test's run never
// writes into a home.
struct HistoryState {
    std::string path; // the history file
    bool on = false;
    bool told = false; // the run's one notice of a fault has been shown
    std::string why_off; // why it was turned off, for F7 to say again
};

struct RunState {
    QueryFormState form;
    SearchWindows windows;
    // The searched queries' answer sets: PosAry allocated with the rows,
    // the work file made once the archive's files are checked, both given
    // up by release_run (station/startup.h).
    AnswerSets answers;
    // Filled by the statistics of each query, read by the document display.
    SearchTerms terms;
    // Left by the document display and the value ranking, taken by the next
    // row added to the form.
    PendingCriterion pending;
    ResourceBaseline baseline;
    HistoryState history;

    RunState() = default;
    // Its windows point into it.
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;
};

static_assert(PENDING_VALUE_BYTES == QR_VALUE_LEN, "a picked word fills a row's value");
