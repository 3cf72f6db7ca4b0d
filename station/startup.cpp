// The frame of the station: start-up in its fixed order, the query form,
// and the shutdown order.
#include "station/startup.h"

#include "charset/charset.h"
#include "common/boxes.h"
#include "common/named_buffers.h"
#include "common/services.h"
#include "common/window_faults.h"
#include "platform/platform.h"
#include "screen/font.h"
#include "screen/screen.h"
#include "screens/query_form.h"
#include "screens/query_history.h"
#include "search/answer_file.h"
#include "store/btree.h"
#include "store/catalogue.h"
#include "store/durable_file.h"
#include "window/field_display.h"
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

// Why a file of records of rec_len bytes whose record 0 is the header
// cannot be used (it ends inside its header or a record, or holds fewer
// records than its header counts), or "" when it can.
std::string cut_record_file(int fd, int rec_len) {
    const int64_t length = platform::file_length(fd);
    uint8_t header[HEADER_BYTES];
    if (length < rec_len || platform::file_read_at(fd, header, sizeof header, 0) != HEADER_BYTES)
        return "it ends inside its header";
    if (length % rec_len != 0) return "it ends inside record " + std::to_string(length / rec_len);
    const int32_t counted = get_le32(header + 12);
    if (counted > length / rec_len)
        return "its header counts " + std::to_string(counted) + " records, it holds " +
               std::to_string(length / rec_len);
    return {};
}

// The catalogue's data files and the address table, opened and their
// headers read before the form opens: one missing or cut short is refused
// here, naming it, rather than ending the run at its first read. (The
// address table has no header: 4 bytes a document.)
void check_archive_files() {
    std::vector<std::pair<std::string, int>> files;
    for (int e : {DOCNO_ENTRY, DATADICT_ENTRY, INDEXDUP_ENTRY, TBL_ENTRY})
        files.emplace_back(entry_data_path(e), catalogue_entry(e).rec_len);
    const char* dat = platform::env_get("DAT");
    files.emplace_back(std::string(dat ? dat : ".") + "/RBA.dat", 0);
    for (const auto& [path, rec_len] : files) {
        const int fd = platform::file_open(path, platform::OPEN_READ);
        std::string why;
        if (fd < 0) {
            if (platform::file_exists(path))
                why = "it cannot be opened";
            else if (durable_target(platform::resolve_path(path)) == TargetState::link)
                why = "it is a symbolic link to nothing, and no file is made through a link";
            else
                why = "it is missing";
        } else {
            if (rec_len > 0)
                why = cut_record_file(fd, rec_len);
            else if (platform::file_length(fd) % 4 != 0)
                why = "it ends inside an address";
            platform::file_close(fd);
        }
        if (why.empty()) continue;
        platform::console_note(2, "\n" + path + ": " + why + "\n");
        static const std::string missing = " " + charset::national("فایل بایگانی باز نشد:");
        static const std::string cut = " " + charset::national("فایل بایگانی ناقص است:");
        hide_busy();
        fatal_error((path + (fd < 0 ? missing : cut)).c_str());
    }
}

// A record read that failed once the form is up gives up what was being
// done and goes back to the form, its queries kept.
struct GivenUp {
    std::string message; // names the file and the record
};

[[noreturn]] void give_up(const char* message) { throw GivenUp{message}; }

// After a given-up operation: the notices it had open go, the form is
// drawn again as it was, and a box names the file.
// mark: the heap before the form ran; what was taken since belonged to
// the work given up (the form itself holds only what the start made).
void carry_on_after(RunState& run, const GivenUp& g, int form_fields, uint64_t mark) {
    hide_busy();
    progress_close();
    platform::heap_release_since(mark);
    run.form.window->field_count = uint8_t(form_fields);
    // A file the work had open stays open; the next search takes new
    // figures rather than warn of them.
    run.baseline = ResourceBaseline{};
    show_window(run.form.window);
    show_field_values(run.form.window, nullptr, 0);
    platform::console_note(2, g.message + "\n");
    const size_t from = g.message.find("file "), to = g.message.rfind(" rec ");
    const std::string path = from != std::string::npos && to != std::string::npos && to > from + 5
                                 ? g.message.substr(from + 5, to - from - 5)
                                 : std::string();
    static const std::string sentence = " " + charset::national("این فایل خوانده نشد؛ کار رها شد و "
                                                                "پرسش‌ها ماندند:");
    error_box((path + sentence).c_str());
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
    alloc_named(run.answers.positions, MAX_QUERIES, POS_ENTRY_BYTES, "PosAry");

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
    free_named(run.answers.positions);
    run.answers.positions = nullptr;
    if (run.answers.file != nullptr) std::fclose(run.answers.file);
    run.answers.file = nullptr;
    for (Window** w : {&run.form.window, &run.windows.row_counts, &run.windows.stats_list,
                       &run.windows.stats_detail}) {
        free_window(*w);
        *w = nullptr;
    }
}

int station_main(const std::string& archive_dir) {
    say_window_faults_in_boxes();
    init_index();
    load_screen_font();
    video_settings(3);
    std::string self = platform::program_path();
    locate_program(self);
    open_work_directory();
    show_startup_pictures(self);

    // The archive's files are looked at before anything of the run is
    // made: one missing or cut short is refused by name.
    publish_directories(archive_dir);
    check_archive_files();
    RunState run;
    setup_retrieval(run, archive_dir);
    // Made anew in the run's own directory: never one that is there.
    run.answers.file = open_stream("TEMP", "$$$Ansrs", "w+bx");
    for (int e : {DOCNO_ENTRY, DATADICT_ENTRY, INDEXDUP_ENTRY, TBL_ENTRY}) open_entry(e);
    // The user's earlier queries, kept in the home (never beside the archive).
    start_query_history(run.history);

    // From here a failed read of a catalogue record gives up the work in
    // hand, not the run.
    const int form_fields = run.form.window->field_count;
    const uint64_t mark = platform::heap_mark();
    set_read_failure_handler(give_up);
    for (;;) {
        try {
            run_query_form(run);
            break;
        } catch (const GivenUp& g) {
            carry_on_after(run, g, form_fields, mark);
        }
    }
    set_read_failure_handler(nullptr);

    for (int e : {INDEXDUP_ENTRY, DOCNO_ENTRY, DATADICT_ENTRY, TBL_ENTRY}) close_entry(e);
    release_run(run);
    exit_cleanup();
    // A normal end is a success whatever the last deletion said.
    return 0;
}
