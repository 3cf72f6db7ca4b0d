// addocs: adds the documents of readable sources to an existing archive in
// place, as its one writer, while stations read it.
#include "tools/addocs/archive_append.h"

#include "platform/platform.h"
#include "platform/standard_descriptors.h"
#include "store/btree.h"
#include "store/record_file.h"
#include "store/writer_lock.h"

#include "station_version.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Goes to stdout for --help and to stderr after a usage error. Its list of exit statuses has to
// stay in step with the constants below it and with what run returns.
const char* USAGE = "usage: addocs [--replace] [--check] [--no-wait] [--strict] SOURCE-DIR ARCHIVE-DIR\n"
                    "\n"
                    "Adds what the sources in SOURCE-DIR hold (documents.txt, and forms.txt,\n"
                    "layout-nnnn.txt and tables.txt for new forms, fields and code-table items;\n"
                    "the format of tools/mkarchive/README.md) to the archive in ARCHIVE-DIR, in\n"
                    "place, while stations read it: they find each new document whole, or not\n"
                    "yet. A document the archive holds already is left alone when it is the\n"
                    "same and refused when it differs, unless --replace gives it a new version.\n"
                    "A form the archive holds may gain fields and a new layout; its other\n"
                    "fields, title and group stay as they are.\n"
                    "\n"
                    "addocs is the archive's one writer: it holds the lock file archive.lock in\n"
                    "ARCHIVE-DIR while it works, and waits for another writer that holds it.\n"
                    "It first puts right what a run killed before its end left.\n"
                    "\n"
                    "  --replace  give documents the archive holds a new version\n"
                    "  --check    say what would be added, and change nothing\n"
                    "  --no-wait  refuse to wait for another writer\n"
                    "  --strict   refuse text the station's character set would write as\n"
                    "             another character (without it: stored folded, with a warning)\n"
                    "\n"
                    "Exit status: 0 done, 1 sources refused (file:line: reason), 2 wrong use,\n"
                    "3 another writer holds the archive (--no-wait), 4 a file could not be read\n"
                    "or written (what was written before is whole, nothing else is visible).\n";

constexpr int REFUSED = 1, USAGE_ERROR = 2, LOCKED = 3, IO_FAILURE = 4;

// Prints and also hands back the status, so that a check in run can end with a single return.
int usage_error(const std::string& what) {
    std::fprintf(stderr, "addocs: %s\n%s", what.c_str(), USAGE);
    return USAGE_ERROR;
}

// Only puts the current directory in front and normalises nothing: from /home/a, "../arc" becomes
// "/home/a/../arc".
std::string absolute(const std::string& dir) {
    if (!dir.empty() && dir[0] == '/') return dir;
    return platform::current_dir() + "/" + dir;
}

// Goes from lock to repair, state, plan, writing and report. The order matters: the plan is only
// true of the archive as the repair left it, and stays true because the lock is held until the
// writing is done. The result is the exit status.
int run(int argc, char** argv) {
    // A negative answer means that the version was not asked for and the run goes on.
    if (const int v = answer_version(argc, argv, "addocs"); v >= 0) return v;
    bool replace = false, check = false, no_wait = false;
    archive::SourceReading reading;
    std::vector<std::string> dirs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Acts as soon as it is met, before the directories are counted, so "addocs --help" alone
        // is no usage error.
        if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (a == "--replace")
            replace = true;
        else if (a == "--check")
            check = true;
        else if (a == "--no-wait")
            no_wait = true;
        else if (a == "--strict")
            reading.strict = true;
        else if (!a.empty() && a[0] == '-')
            return usage_error("unknown option " + a);
        else
            dirs.push_back(a);
    }
    if (dirs.size() != 2) return usage_error("wrong arguments");
    // Only the archive's path is made absolute. Messages use dirs[1], the name as the user typed
    // it.
    const std::string sources_dir = dirs[0], dir = absolute(dirs[1]);
    if (!platform::file_exists(dir + "/VELOR.OVR"))
        return usage_error(dirs[1] + " is not an archive directory (no VELOR.OVR in it)");
    // The path "x/." can be found only when x is a directory, so a plain file is refused here too.
    if (!platform::file_exists(sources_dir + "/."))
        return usage_error(sources_dir + " is not a directory");

    // The catalogue's files are the archive's.
    platform::env_set("DAT", dir);
    platform::env_set("NDX", dir);
    // Gives the record store the same status 4 that this program returns for its own file
    // failures.
    set_record_fatal_status(IO_FAILURE);
    init_index();

    // Declared outside the block because the noting callback further down still writes through it.
    // With --check it is never taken.
    WriterLock lock;
    // --check changes nothing, so it takes no lock and repairs nothing: it plans against the
    // archive as it finds it.
    if (!check) {
        std::string holder;
        const platform::LockOutcome got =
            take_writer_lock(dir, !no_wait, lock, &holder, [&](const std::string& who) {
                std::fprintf(stderr, "addocs: %s is being written by %s: waiting\n",
                             dirs[1].c_str(), who.c_str());
            });
        if (got == platform::LockOutcome::busy) {
            std::fprintf(stderr, "addocs: %s is being written by %s (--no-wait: not waiting)\n",
                         dirs[1].c_str(), holder.c_str());
            return LOCKED;
        }
        if (got == platform::LockOutcome::failed) {
            std::fprintf(stderr, "addocs: cannot take the lock %s/%s: %s\n", dirs[1].c_str(),
                         WRITER_LOCK_NAME, std::strerror(errno));
            return IO_FAILURE;
        }
        std::vector<std::string> notes;
        std::string why;
        // Has to come before read_archive_state, so that the plan is made from the repaired files.
        // The forms come from the line that a killed run left in the lock file.
        const bool repaired =
            archive::repair_archive(dir, archive::parse_adding_forms(lock.left_doing), notes, why);
        // Printed before the outcome is looked at, so the user learns what was put right even when
        // a later step of the repair failed.
        for (const std::string& n : notes)
            std::fprintf(stderr, "addocs: repaired: %s\n", n.c_str());
        // What the killed run was at is put right: its line goes.
        if (repaired && !lock.left_doing.empty() && !write_writer_doing(lock, "")) {
            why = std::string("cannot write the lock file: ") + std::strerror(errno);
            std::fprintf(stderr, "addocs: %s\n", why.c_str());
            return IO_FAILURE;
        }
        // The line of the killed run has not been cleared in this case, so the next run can try
        // the same repair again.
        if (!repaired) {
            std::fprintf(stderr, "addocs: %s\n", why.c_str());
            return IO_FAILURE;
        }
    }

    archive::ArchiveState state;
    std::string why;
    if (!archive::read_archive_state(dir, state, why)) {
        std::fprintf(stderr, "addocs: %s: %s\n", dirs[1].c_str(), why.c_str());
        return IO_FAILURE;
    }
    // The plan keeps pointers into sources and state (forms, fields, items, documents), so both
    // must stay alive and unchanged until describe_plan has run.
    archive::Archive sources;
    archive::SourceError err;
    archive::AppendPlan plan;
    // The sources are read against the archive's forms and then planned. Either step fills err,
    // and both come before anything is added, so a refusal leaves no part of the sources in the
    // archive.
    if (!archive::read_added_sources(sources_dir, state.forms, sources, err, &reading) ||
        !archive::plan_append(dir, state, sources, replace, plan, err)) {
        std::fprintf(stderr, "addocs: %s\n", err.text().c_str());
        return REFUSED;
    }
    for (const std::string& w : archive::folding_warnings(reading.foldings))
        std::fprintf(stderr, "addocs: warning: %s\n", w.c_str());
    for (const std::string& w : archive::source_warnings(sources))
        std::fprintf(stderr, "addocs: warning: %s\n", w.c_str());
    // carry_out calls this with the list of new forms before it writes them and with "" once they
    // are complete.
    const auto noting = [&lock](const std::string& line) { return write_writer_doing(lock, line); };
    if (!check && !archive::carry_out(dir, state, plan, noting, why)) {
        std::fprintf(stderr, "addocs: %s\n", why.c_str());
        return IO_FAILURE;
    }
    // Comes after carry_out has succeeded, so "added" is only printed for what is written; with
    // --check the wording is "would add".
    for (const std::string& line : archive::describe_plan(plan, check))
        std::printf("addocs: %s\n", line.c_str());
    release_writer_lock(lock);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Comes before any file is opened: a file opened while descriptor 1 or 2 is closed would get
    // that number, and messages would be written into it.
    platform::keep_standard_descriptors();
    // run has returned by the time the program exits, so the destructors of its locals have done
    // their work.
    platform::exit_program(run(argc, argv));
}
