// The screen of the answer search: the row-count window, the busy notice,
// the progress bar and the boxes around run_search.
#include "screens/search_answers.h"

#include "charset/charset.h"
#include "common/boxes.h"
#include "common/services.h"
#include "common/named_buffers.h"
#include "platform/platform.h"
#include "screens/current_query.h"
#include "screens/row_counts.h"
#include "search/answer_file.h"
#include "search/dict_lookup.h"
#include "search/search_run.h"
#include "store/catalogue.h"
#include "window/field_display.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct SearchTexts {
    std::string caption = charset::national("جستجو در اسناد");
    std::string past_end = charset::national("بیش از اندازه پرونده خوانده شد؛ جستجو پایان یافت");
    std::string no_answers = charset::national("هیچ پاسخی یافت نشد");
    // Read right to left: the combination has no answer, Esc.
    std::string empty_combination = "  Esc " + charset::national("ترکیب شرطها پاسخی ندارد");
    // Read right to left: answers of rows N, M beyond the limit were left
    // out.
    std::string overflow_rows = "پاسخهای بیش از حد مجاز سطرهای ";
    std::string overflow_row = "پاسخهای بیش از حد مجاز سطر ";
    std::string overflow_end = " کنار گذاشته شد";
    std::string show_statistics = charset::national("آمار پاسخها نشان داده شود؟");
    std::string not_stored = charset::national("پاسخها ذخیره نشد:");
    std::string unreadable = charset::national("پرونده اسناد را نمی‌توان خواند:");
};
const SearchTexts& texts() {
    static const SearchTexts t;
    return t;
}

// Why a write failed, as the operator can act on it: in the national
// language for the failures of a full or read-only disk, else the system's
// own words.
std::string write_failure(int err) {
    // clang-format off
    static const struct { int err; const char* utf8; } REASONS[] = {
        {ENOSPC, "جای خالی روی دیسک نمانده است"},
        {EDQUOT, "سهمیه دیسک شما پر شده است"},
        {EROFS,  "دیسک فقط خواندنی است"},
        {EACCES, "اجازه نوشتن در پوشه کار نیست"},
        {EIO,    "خطای خواندن یا نوشتن دیسک"},
        {EFBIG,  "پرونده پاسخها از اندازه مجاز بزرگتر شد"},
    };
    // clang-format on
    for (const auto& r : REASONS)
        if (r.err == err) return charset::national(r.utf8) + " " + texts().not_stored;
    return std::string(err != 0 ? std::strerror(err) : "write failed") + " " + texts().not_stored;
}

// The box that names the rows whose lists were cut at their limit, by
// their place in the query (1 for its first row).
std::string overflow_text(const SearchOutcome& o) {
    std::string rows;
    int n = 0;
    for (int i = 0; i < o.rows; ++i) {
        if (!o.cut[i]) continue;
        rows += (n++ == 0 ? "" : "، ") + std::to_string(i + 1);
    }
    const SearchTexts& t = texts();
    return charset::national((n == 1 ? t.overflow_row : t.overflow_rows) + rows + t.overflow_end);
}

// The bar takes 32-bit totals; larger files are counted in coarser units.
int progress_shift(int64_t length) {
    int shift = 0;
    while ((length >> shift) > INT32_MAX / 100) ++shift;
    return shift;
}

} // namespace

int search_answers(const QueryRows& q, const AnswerSets& sets, Window* row_count_window,
                   SearchCounts* counts) {
    follow_archive();
    const int count = std::min(q.count, MAX_ROWS_PER_QUERY);
    const uint8_t* rows = q.first;
    const int query = q.number;

    Window* w = row_count_window;
    RowsOnShow shown;
    shown.fill(rows, 0, count);
    if (w != nullptr) {
        show_window(w);
        show_field_values(w, shown.bytes, sizeof shown.bytes);
    }
    show_busy();

    int shift = 0;
    SearchHooks hooks;
    hooks.lookup = catalogue_dict_lookup();
    // The bar takes the busy notice's place while the file is read: the
    // question of an Esc would otherwise be drawn over the notice's text.
    hooks.scan_started = [&shift](int64_t length) {
        hide_busy();
        shift = progress_shift(length);
        progress_open(int32_t(length >> shift), texts().caption.c_str());
    };
    hooks.progress = [&shift](int64_t consumed) {
        return progress_step(int32_t(consumed >> shift)) == 27;
    };
    hooks.notice = [](ScanNotice n) {
        if (n == ScanNotice::invalid_block)
            error_box("Invalid Data Block !");
        else
            warning_box(texts().past_end.c_str());
    };
    hooks.scan_finished = [] {
        progress_close();
        show_busy(); // while the hits are sorted and combined
    };

    const char* dedat = platform::env_get("DEDAT");
    const char* dat = platform::env_get("DAT");
    SearchQuery search;
    search.rows = rows;
    search.row_count = count;
    search.data_path = std::string(dedat ? dedat : ".") + "/VELOR.OVR";
    search.rba_path = std::string(dat ? dat : ".") + "/RBA.dat";
    search.sets = sets;
    SearchOutcome o = run_search(search, hooks);
    hide_busy();

    // Hits from part of the archive are no answer: nothing is shown as
    // found nor stored, and F8 tries again.
    if (o.unreadable) {
        const std::string path = platform::resolve_path(o.unreadable_path);
        // The box cuts a long path down to its file name itself.
        error_box((path + " " + texts().unreadable).c_str());
        return 1;
    }

    // What was found, once it is known to be whole; done waits for the
    // answers to be stored.
    SearchCounts found;
    const bool whole = !o.stopped && !o.invalid_block && !o.past_end;
    found.rows = o.rows;
    for (int i = 0; i < o.rows; ++i) found.row_count[i] = o.row_count[i];
    found.documents = o.result_count > 0 ? o.documents : 0;
    found.done = whole && (o.total_entries == 0 || o.result_count == 0);

    int status = 1;
    if (w != nullptr) show_row_counts(w, shown, rows, o);
    if (o.total_entries == 0) {
        error_box(texts().no_answers.c_str());
    } else {
        if (w != nullptr) print_count(w, DOCUMENTS_ROW, o.documents);
        // Which rows lost answers, also when nothing is left to store.
        if (o.overflow) error_box(overflow_text(o).c_str());
        if (o.result_count == 0) {
            error_box(texts().empty_combination.c_str());
        } else {
            // An answer set that cannot be stored leaves the query
            // unsearched (F8 tries again) and offers no statistics.
            errno = 0;
            if (save_answer_set(sets, query, o.result.data(), o.result_count)) {
                found.done = whole;
                status = confirm_box(texts().show_statistics.c_str(), 1) != 0 ? 0 : 1;
            } else {
                const int err = errno;
                if (sets.file != nullptr) std::clearerr(sets.file);
                error_box(write_failure(err).c_str());
            }
        }
    }
    if (counts != nullptr) *counts = found;
    return status;
}
