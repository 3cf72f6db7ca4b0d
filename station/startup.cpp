// The frame of the station: start-up in its fixed order, the query form,
// and the shutdown order.
#include "station/startup.h"

#include "charset/charset.h"
#include "common/boxes.h"
#include "common/named_buffers.h"
#include "common/services.h"
#include "platform/platform.h"
#include "screen/font.h"
#include "screen/screen.h"
#include "screens/query_form.h"
#include "search/answer_file.h"
#include "store/btree.h"
#include "store/catalogue.h"
#include "window/window.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
int16_t no_action(Window*, uint8_t*, uint8_t) { return 0; }

void video_settings(int register9) {
    platform::set_palette_register(6, 3);
    platform::set_palette_register(9, register9);
    platform::set_background_intensity(true);
    platform::set_border_colour(7);
}

Window* open_prepared(const char* markup, uint8_t* data, size_t data_size, ActionProc* actions) {
    Window* w = open_window(markup, data, data_size, nullptr, actions);
    if (w == nullptr) {
        std::string msg = std::string("Window Open Error ") + markup;
        fatal_error(msg.c_str());
    }
    return w;
}
} // namespace

void open_work_directory() {
    std::string why;
    if (platform::make_work_dir(&why).empty()) {
        static const std::string format = "%s " + charset::national("پوشه کار ایستگاه ساخته نشد:");
        std::vector<char> msg(format.size() + why.size() + 1);
        std::snprintf(msg.data(), msg.size(), format.c_str(), why.c_str());
        hide_busy();
        fatal_error(msg.data());
    }
    platform::remove_stale_work_dirs();
}

void publish_directories(const std::string& archive_dir) {
    const char* zov = platform::env_get("ZOV");
    const std::string program = zov ? zov : "";
    const std::string archive = archive_dir.empty() ? program : archive_dir;
    for (const char* name : {"DEDAT", "DECD", "DAT", "NDX"}) platform::env_set(name, archive);
    const std::string& work = platform::work_dir();
    platform::env_set("TEMP", work.empty() ? program : work);
    platform::env_set("WND_LIB", program + "/WINDOW.DAT");
    // The keyboard table belongs to the archive; a caller's ROOT names its
    // own place for it.
    if (platform::env_get("ROOT") == nullptr) platform::env_set("ROOT", archive);
}

void setup_retrieval(RunState& run, const std::string& archive_dir) {
    publish_directories(archive_dir);

    // The station does not start without its document data file.
    std::fclose(open_stream("DEDAT", "VELOR.OVR", "rb"));

    QueryFormState& form = run.form;
    alloc_named(form.rows, MAX_QUERY_ROWS + 1, QUERY_ROW_BYTES, "WrkAry");
    alloc_named(PosAry, MAX_QUERIES, POS_ENTRY_BYTES, "PosAry");

    form.actions[0] = no_action;
    form.actions[1] = pick_hook;
    form.window = open_prepared("$<Fwnd\\retm.scr><V><I><V>", form.rows,
                                (MAX_QUERY_ROWS + 1) * QUERY_ROW_BYTES, form.actions);
    form.window->caller = &form;
    run.windows.row_counts = open_prepared("$<Fwnd\\retf.scr><I><V>", nullptr, 0, nullptr);
    run.windows.stats_detail = open_prepared("$<Fwnd\\statm1.scr><I><V>", nullptr, 0, nullptr);
    run.windows.stats_list = open_prepared("$<Fwnd\\statm.scr><I><V>", nullptr, 0, nullptr);

    dissolve(form.window);
    show_window(form.window);

    form.next_query = 1;
    for (int r = 0; r <= MAX_QUERY_ROWS; ++r)
        std::memset(form.rows + r * QUERY_ROW_BYTES + QR_VALUE, ' ', QR_VALUE_LEN);
    format_number(form.rows + QR_QUERY, 1, 3, '1');
}

void release_run(RunState& run) {
    free_named(run.form.rows);
    run.form.rows = nullptr;
    for (Window** w : {&run.form.window, &run.windows.row_counts, &run.windows.stats_list,
                       &run.windows.stats_detail}) {
        free_window(*w);
        *w = nullptr;
    }
}

int station_main(const std::string& archive_dir) {
    init_index();
    prepare_title_text();
    load_screen_font();
    video_settings(3);
    std::string self = platform::program_path();
    locate_program(self);
    open_work_directory();
    show_startup_pictures(self);

    RunState run;
    setup_retrieval(run, archive_dir);
    // Made anew in the run's own directory: never one that is there.
    answer_file = open_stream("TEMP", "$$$Ansrs", "w+bx");
    for (int e : {DOCNO_ENTRY, DATADICT_ENTRY, INDEXDUP_ENTRY, TBL_ENTRY}) open_entry(e);

    run_query_form(run);

    std::fclose(answer_file);
    answer_file = nullptr;
    for (int e : {INDEXDUP_ENTRY, DOCNO_ENTRY, DATADICT_ENTRY, TBL_ENTRY}) close_entry(e);
    release_run(run);
    exit_cleanup();
    // A normal end is a success whatever the last deletion said.
    return 0;
}
