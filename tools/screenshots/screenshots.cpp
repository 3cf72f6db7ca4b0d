// screenshots: draws the README's pictures from the station's own screens.
//
//   screenshots STATION-DIR OUT-DIR
//
// Runs the station's query form on a copy of STATION-DIR (the demo station
// directory, build/demo) with the headless back end and keys typed as an
// operator types them, and writes what the screen shows, in the station's
// own font, as OUT-DIR/query-form.png (two queries, the first searched),
// OUT-DIR/document.png (a letter found by a search, on its form),
// OUT-DIR/value-ranking.png (the years of the books a search found),
// OUT-DIR/query-history.png (three queries searched, then F7) and
// OUT-DIR/live-count.png (a word typed and left: its count while typing).
// Each picture is taken in a child process of its own, so that every run
// starts from a fresh station.
#include "charset/charset.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/standard_descriptors.h"
#include "screen/font.h"
#include "screen/keys.h"
#include "answers/query_history.h"
#include "screens/query_form.h"
#include "screens/value_ranking.h"
#include "station/startup.h"
#include "store/btree.h"
#include "store/catalogue.h"

#include "station_version.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const USAGE =
    "usage: screenshots STATION-DIR OUT-DIR\n"
    "Draws the station's query form, a document display and a value ranking, as\n"
    "the demo station directory STATION-DIR (build/demo) shows them, into\n"
    "OUT-DIR/query-form.png, OUT-DIR/document.png, OUT-DIR/value-ranking.png,\n"
    "OUT-DIR/query-history.png and OUT-DIR/live-count.png\n"
    "(640x400, the station's own font). STATION-DIR is copied first; nothing in\n"
    "it changes.\n"
    "Exit status: 0 done, 1 a picture could not be made, 2 bad command line.\n";

int fail(const std::string& what) {
    std::fprintf(stderr, "screenshots: %s\n", what.c_str());
    return 1;
}

// A national word typed as the operator types it (each letter by the key
// the keyboard table gives it), with no space after it: its last letter
// shows as the word reads.
void type_word(const char* utf8) {
    for (char32_t ch : charset::decode_utf8(utf8)) {
        const int key = charset::key_for_unicode(ch);
        if (key < 0) {
            std::fprintf(stderr, "screenshots: no key types U+%04X\n", unsigned(ch));
            std::exit(1);
        }
        headless::push_key(static_cast<uint16_t>(key));
    }
}

// Keys that wait until the program asks for one: the search's busy notice
// drops keys typed ahead.
void after_a_wait(std::initializer_list<uint16_t> keys) {
    headless::push_pause();
    headless::push_keys(keys);
}

// The query form with query 1 (two rows joined by &) searched and query 2
// (two rows joined by |) being typed.
void query_form_keys() {
    type_word("کتابخانه");
    headless::push_keys({KEY_F5, KEY_CTRL_ENTER});
    type_word("نسخه");
    headless::push_key(KEY_F8);
    after_a_wait({KEY_TAB, KEY_ENTER}); // no statistics
    after_a_wait({KEY_CTRL_ENTER});     // a new row starts query 2
    type_word("فردوسی");
    headless::push_keys({KEY_F6, KEY_CTRL_ENTER});
    type_word("شاهنامه");
}

// The first letter that a search for a word finds, on its form.
void document_keys() {
    type_word("اسناد");
    headless::push_key(KEY_F8);
    after_a_wait({KEY_ENTER}); // the statistics
    after_a_wait({KEY_ENTER}); // the summary of the first form
    after_a_wait({KEY_ENTER}); // its first document
    after_a_wait({});
}

// The query history after three searches: two words joined by &, two
// joined by |, and the year 1371 in form 1002; the newest chosen.
void history_keys() {
    type_word("کتابخانه");
    headless::push_keys({KEY_F5, KEY_CTRL_ENTER});
    type_word("نسخه");
    headless::push_key(KEY_F8);
    after_a_wait({KEY_TAB, KEY_ENTER});
    after_a_wait({KEY_CTRL_ENTER});
    type_word("فردوسی");
    headless::push_keys({KEY_F6, KEY_CTRL_ENTER});
    type_word("شاهنامه");
    headless::push_key(KEY_F8);
    after_a_wait({KEY_TAB, KEY_ENTER});
    after_a_wait({KEY_CTRL_ENTER, KEY_ALT_O});
    for (char c : std::string("10025")) headless::push_key(static_cast<uint16_t>(c));
    headless::push_keys({KEY_TAB, KEY_TAB, '>', '=', KEY_ENTER, '1', '3', '7', '1', KEY_F8});
    after_a_wait({KEY_TAB, KEY_ENTER});
    after_a_wait({KEY_F7});
    after_a_wait({});
}

// The count while typing: two words joined by &, the second left as
// typed: the keys run out, the pause passes, and the count of the row and
// of its query so far stand dim on the status line.
void live_count_keys() {
    type_word("اسناد");
    headless::push_keys({KEY_F5, KEY_CTRL_ENTER});
    type_word("مخزن");
}

// The ranking of the years of the books whose year holds 13: the
// criterion set with Alt-O (form 1002, field 5), its statistics, F3.
void ranking_keys() {
    headless::push_key(KEY_ALT_O);
    for (char c : std::string("10025")) headless::push_key(static_cast<uint16_t>(c));
    headless::push_keys({KEY_TAB, KEY_TAB, KEY_ENTER, '1', '3', KEY_F8});
    after_a_wait({KEY_ENTER});   // the statistics
    after_a_wait({KEY_F3}); // the ranking of their one line
    after_a_wait({});
}

// In the child: the station's start on the copy, the keys, and the screen
// as it stands when they run out. Returns the exit status.
int take_picture(const fs::path& station, void (*keys)(), const char* must_show,
                 const fs::path& out) {
    headless::install();
    // The other pictures show the screens as they stand when typed, without
    // the count a pause would bring.
    platform::env_set("STATION_LIVE_COUNT", keys == live_count_keys ? "150" : "0");
    fs::current_path(station);
    platform::env_set("ZOV", station.string());
    init_index();
    load_screen_font();
    // The video settings the station makes at start and keeps after its
    // start-up pictures.
    platform::set_palette_register(6, 3);
    platform::set_palette_register(9, 35);
    platform::set_background_intensity(true);
    platform::set_border_colour(7);
    RunState run;
    setup_retrieval(run);
    // The history of this picture's run alone, beside its copy.
    run.history.path = (station.parent_path() / "state" / "history").string();
    std::string why;
    run.history.on = prepare_history_dir(run.history.path, why);
    run.answers.file = std::tmpfile();
    for (int e : {DOCNO_ENTRY, DATADICT_ENTRY, INDEXDUP_ENTRY, TBL_ENTRY}) open_entry(e);
    keys();
    try {
        run_query_form(run);
        return fail("the query form ended before the picture");
    } catch (const headless::ScriptExhausted&) {
        // The keys are done: the screen is the picture.
    }
    platform::flush_video();
    const std::string screen = headless::screen_text();
    if (screen.find(charset::codes_to_utf8(charset::national(must_show))) == std::string::npos)
        return fail("the screen for " + out.string() + " is not the one expected:\n" + screen);
    if (!headless::render_png(out.string())) return fail("cannot write " + out.string());
    return 0;
}

// Runs one picture in a child on its own copy of the station directory.
int picture(const fs::path& station_dir, void (*keys)(), const char* must_show,
            const fs::path& out) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (fs::path(tmp && *tmp ? tmp : "/tmp") / "screenshots-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return fail("cannot make a scratch directory");
    const fs::path scratch = pattern;
    std::error_code ec;
    fs::copy(station_dir, scratch / "station", fs::copy_options::recursive, ec);
    fs::remove(scratch / "station" / "$$$Ansrs", ec);
    int status = 1;
    if (!fs::exists(scratch / "station" / "WINDOW.DAT")) {
        fail(station_dir.string() + " is not a station directory (no WINDOW.DAT)");
    } else {
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            const int code = take_picture(scratch / "station", keys, must_show, out);
            std::fflush(nullptr);
            ::_exit(code);
        }
        int wait_status = 0;
        if (child > 0 && ::waitpid(child, &wait_status, 0) == child && WIFEXITED(wait_status))
            status = WEXITSTATUS(wait_status);
        else
            fail("the run for " + out.string() + " did not end normally");
    }
    fs::remove_all(scratch, ec);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    platform::keep_standard_descriptors();
    if (const int v = answer_version(argc, argv, "screenshots"); v >= 0) return v;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (args.size() != 2) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    const fs::path station = fs::absolute(args[0]);
    const fs::path out = fs::absolute(args[1]);
    std::error_code ec;
    fs::create_directories(out, ec);
    if (int s = picture(station, query_form_keys, "مقدار جستجو", out / "query-form.png")) return s;
    if (int s = picture(station, document_keys, "شماره نامه", out / "document.png")) return s;
    if (int s = picture(station, ranking_keys, "رتبه مقدارهای فیلد", out / "value-ranking.png")) return s;
    if (int s = picture(station, history_keys, "پرسشهای پیشین", out / "query-history.png")) return s;
    return picture(station, live_count_keys, "شمار موقت سطر", out / "live-count.png");
}
