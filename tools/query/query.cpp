// query: runs one query over an archive directory with the station's own
// search and writes the documents of its answer set to standard output, as
// CSV, text or JSON Lines (answers/export_formats.h): for scripts, and for
// checking an archive without a terminal.
//
//   query ARCHIVE-DIR [--format csv|text|jsonl] [--form CODE] [--latin]
//         [--limit N] CRITERION [& | "|"] CRITERION ...
//   query --history N [ARCHIVE-DIR] [--format ...] [--form CODE] [--limit N]
//
// --history N runs the Nth latest query of the user's query history
// (answers/query_history.h) as the station searched it, in the archive it
// was searched in unless ARCHIVE-DIR is given; a query with a row that
// stood for an earlier query's answers is refused.
//
// Criteria are written as answers/criterion_text.h describes. The archive is
// opened for reading only, and nothing is written but standard output and
// standard error. Each criterion keeps every hit unless --limit gives it
// the station's kind of limit. Exit status: 0 answers written, 1 no
// answers, 2 bad arguments, 3 the output could not be written, 4 the
// archive could not be read, 5 some documents of the answers left out
// (their records broken or missing; named on standard error), 6 a limit
// cut the answers (what is written is what the limit kept).
#include "answers/archive_forms.h"
#include "answers/criterion_text.h"
#include "answers/export_formats.h"
#include "answers/query_history.h"
#include "archive/dictionary.h"
#include "archive/document_reader.h"
#include "common/services.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/standard_descriptors.h"
#include "search/answer_merge.h"
#include "search/search_run.h"

#include "station_version.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const DEFAULT_FORMAT = "text";

// Standard output was closed when the program started: set once by main,
// before anything else runs.
bool stdout_closed = false;

// The names of the export formats (those of one form only, when asked), the
// default marked when asked, joined by sep and before the last by last.
std::string format_names(bool one_form_only, bool mark_default, const char* sep, const char* last) {
    std::vector<std::string> names;
    for (const ExportFormat& f : export_formats()) {
        if (one_form_only && !f.one_form) continue;
        names.push_back(f.name);
        if (mark_default && names.back() == DEFAULT_FORMAT) names.back() += " (the default)";
    }
    std::string out;
    for (size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? last : sep) + names[i];
    return out;
}

std::string usage_line() {
    return "usage: query ARCHIVE-DIR [--format " + format_names(false, false, "|", "|") +
           "] [--form CODE] [--latin] [--limit N] CRITERION [& | \"|\"] CRITERION ...\n"
           "       query --history N [ARCHIVE-DIR] [--format F] [--form CODE] [--limit N]\n";
}

std::string help() {
    const std::string one_form = format_names(true, false, ", ", " and ");
    int one_form_count = 0;
    for (const ExportFormat& f : export_formats()) one_form_count += f.one_form ? 1 : 0;
    const bool several = one_form_count > 1;
    return "Runs one query over the archive in ARCHIVE-DIR (VELOR.OVR, RBA.dat, DataDict.dat,\n"
           "DocNo.dat) with the station's search, and writes the documents of the answer set\n"
           "to standard output. Nothing is written beside the archive.\n"
           "\n"
           "  --format F   " +
           format_names(false, true, ", ", " or ") + "\n" +
           "  --form CODE  only the documents of form CODE (four digits); " + one_form +
           (several ? " need" : " needs") +
           " it when\n"
           "               the answers are of more than one form\n"
           "  --latin      every criterion's text as it stands (no national letters, digits)\n"
           "  --limit N    each criterion keeps its first N hits, as the station keeps 5999;\n"
           "               without it every hit is kept\n"
           "  --history N  the Nth latest query of the station's query history (1: the\n"
           "               last), its rows as they were searched, in the archive it was\n"
           "               searched in unless ARCHIVE-DIR is given; no criteria then. A\n"
           "               query with a row that stood for an earlier query is refused\n"
           "\n"
           "A criterion is TEXT, or FORM:FIELD:SUBFIELD:OP:TEXT with any part but the text\n"
           "left empty; OP is one of < > =< >= # = and needs a form and a field (= finds the\n"
           "values that are TEXT, whole). TEXT is UTF-8 in reading order; a text searched in\n"
           "a field of a Latin type stays as it is. A character the station's set cannot\n"
           "hold is refused. \"&\" and \"|\" join the criterion before to the one after\n"
           "(default \"&\"); at most 10.\n"
           "\n"
           "Exit status:\n"
           "  0  answers written\n"
           "  1  the query has no answers\n"
           "  2  bad arguments (a usage line on standard error)\n"
           "  3  standard output could not be written (closed, a full disk)\n"
           "  4  the archive could not be read; nothing is written\n"
           "  5  some documents of the answers left out: their records are broken or\n"
           "     missing, each named on standard error; the others are written\n"
           "  6  --limit cut the answers: what it kept is written (5 wins when both hold)\n";
}

constexpr int NO_ANSWERS = 1;
constexpr int BAD_ARGUMENTS = 2;
constexpr int OUTPUT_FAILED = 3;
constexpr int ARCHIVE_UNREADABLE = 4;
constexpr int DOCUMENTS_LEFT_OUT = 5;
constexpr int LIMIT_CUT = 6;

int bad(const std::string& why) {
    std::fprintf(stderr, "query: %s\n%s", why.c_str(), usage_line().c_str());
    return BAD_ARGUMENTS;
}

int unreadable(const std::string& why) {
    std::fprintf(stderr, "query: %s\n", why.c_str());
    return ARCHIVE_UNREADABLE;
}

// No terminal: nothing is shown, and nothing waits for a key (the reader
// of records never asks for one; a key asked for all the same is Esc).
class BatchBackend final : public platform::Backend {
  public:
    void open() override {}
    void close() override {}
    void show(const platform::Frame&) override {}
    bool next_key(platform::KeyStroke& key, int) override {
        key = {27, 0x01};
        return true;
    }
    void suspend() override {}
    void resume() override {}
    void bell() override {}
};

struct Arguments {
    std::string dir;
    const ExportFormat* format = find_export_format(DEFAULT_FORMAT);
    bool has_form = false;
    uint8_t form[2] = {0, 0};
    bool latin = false;
    int32_t limit = NO_LIMIT;
    int history = 0; // the Nth latest query of the history; 0: criteria
    std::vector<std::string> criteria;
};

// 0 parsed, 1 --help, 2 refused (the message written).
int parse(int argc, char** argv, Arguments& a) {
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return 1;
        if (arg == "--format" || arg == "--form" || arg == "--limit" || arg == "--history") {
            if (i + 1 >= argc) return bad(arg + " needs a value");
            const std::string value = argv[++i];
            if (arg == "--format") {
                a.format = find_export_format(value);
                if (a.format == nullptr) return bad("unknown format '" + value + "'");
            } else if (arg == "--history") {
                const bool digits = !value.empty() && value.size() <= 9 &&
                                    value.find_first_not_of("0123456789") == std::string::npos;
                a.history = digits ? std::stoi(value) : 0;
                if (a.history < 1)
                    return bad("--history '" + value + "' is not a number of queries back from 1");
            } else if (arg == "--limit") {
                const bool digits = !value.empty() && value.size() <= 9 &&
                                    value.find_first_not_of("0123456789") == std::string::npos;
                a.limit = digits ? std::stoi(value) : 0;
                if (a.limit < 1) return bad("--limit '" + value + "' is not a number of hits from 1");
            } else {
                if (value.size() != 4 || !form_code_from_text(value.c_str(), a.form))
                    return bad("form code '" + value + "' is not four digits");
                a.has_form = true;
            }
        } else if (arg == "--latin") {
            a.latin = true;
        } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            return bad("unknown option " + arg);
        } else {
            rest.push_back(arg);
        }
    }
    if (a.history > 0) {
        if (a.latin) return bad("--latin has no meaning with --history: its values are stored");
        if (rest.size() > 1) return bad("--history takes no criteria");
        if (!rest.empty()) a.dir = rest.front();
        return 0;
    }
    if (rest.empty()) return bad("no archive directory");
    a.dir = rest.front();
    a.criteria.assign(rest.begin() + 1, rest.end());
    if (a.criteria.empty()) return bad("no criterion");
    return 0;
}

bool write_out(const std::string& bytes) {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
}

std::string code_text(const uint8_t code[2]) {
    char digits[4];
    form_code_digits(code, digits);
    return std::string(digits, 4);
}

// The rows of the history's Nth latest query, and its archive unless one
// was given; false with the reason (bad arguments: no such query, or one
// that cannot mean anything in another run).
bool history_rows(Arguments& a, std::vector<uint8_t>& rows, std::string& why) {
    const std::string path = history_file_path();
    if (path.empty()) {
        why = "no query history: neither XDG_STATE_HOME nor HOME is set";
        return false;
    }
    const HistoryFile file = read_history(path);
    if (file.failed) {
        why = file.why;
        return false;
    }
    if (file.bad_lines > 0)
        std::fprintf(stderr, "query: %d damaged line%s of %s left out\n", file.bad_lines,
                     file.bad_lines == 1 ? "" : "s", path.c_str());
    const size_t n = file.entries.size();
    if (size_t(a.history) > n) {
        why = "the query history " + path + " holds " + std::to_string(n) + " quer" +
              (n == 1 ? "y" : "ies") + "; there is no query " + std::to_string(a.history) + " back";
        return false;
    }
    const HistoryEntry& e = file.entries[n - size_t(a.history)];
    for (size_t i = 0; i < e.rows.size(); ++i) {
        if (const int ref = history_reference(e.rows[i]); ref != 0) {
            why = "query " + std::to_string(a.history) + " of the history (query " +
                  std::to_string(e.query) + " of its run, " + e.time + ") has in row " +
                  std::to_string(i + 1) + " the answers of query " +
                  (ref > 0 ? std::to_string(ref) : std::string("?")) +
                  " of that run, which no other run has; it cannot be run from the history";
            return false;
        }
        const uint8_t* row = e.rows[i].row;
        rows.insert(rows.end(), row, row + QUERY_ROW_BYTES);
        format_number(rows.data() + rows.size() - QUERY_ROW_BYTES + QR_QUERY, 1, 3, '1');
    }
    if (a.dir.empty()) a.dir = e.archive;
    return true;
}

int run(int argc, char** argv) {
    Arguments a;
    if (const int p = parse(argc, argv, a); p != 0) {
        if (p == 1)
            return std::fputs((usage_line() + "\n" + help()).c_str(), stdout) < 0 ||
                           std::fflush(stdout) != 0
                       ? OUTPUT_FAILED
                       : 0;
        return BAD_ARGUMENTS;
    }
    if (stdout_closed) {
        std::fputs("query: standard output is closed; nothing is searched\n", stderr);
        return OUTPUT_FAILED;
    }
    std::vector<uint8_t> rows;
    if (a.history > 0) {
        std::string why;
        if (!history_rows(a, rows, why)) return bad(why);
    }
    // The directory is the operator's: a plain path, found as typed (the
    // archive's own file names in it may still differ in case).
    struct stat dir_st;
    if (::stat(a.dir.c_str(), &dir_st) != 0 || !S_ISDIR(dir_st.st_mode))
        return unreadable("no directory " + a.dir);
    for (const char* name : {"VELOR.OVR", "RBA.dat"})
        if (!platform::file_exists(a.dir + "/" + name))
            return unreadable("no " + std::string(name) + " in " + a.dir);
    ArchiveForms forms;
    std::string why;
    if (!forms.load(a.dir, why)) return unreadable(why);
    if (a.has_form && forms.form(a.form).dictionary.empty())
        return bad("the archive has no form " + code_text(a.form));

    CriterionTextOptions options;
    options.latin = a.latin;
    options.forms = &forms;
    if (a.history == 0 && !query_rows_from_text(a.criteria, options, rows, why)) return bad(why);

    static BatchBackend batch;
    platform::install_backend(&batch);

    SearchHooks hooks;
    hooks.lookup = forms.lookup();
    SearchQuery q;
    q.rows = rows.data();
    q.row_count = int(rows.size() / QUERY_ROW_BYTES);
    q.data_path = a.dir + "/VELOR.OVR";
    q.rba_path = a.dir + "/RBA.dat";
    // No earlier query to refer to: no answer sets, and nothing stored.
    q.sets = AnswerSets{};
    q.hit_limit = a.limit;
    const SearchOutcome o = run_search(q, hooks);
    // Answers of part of the archive are none.
    if (o.unreadable)
        return unreadable(o.unreadable_path + " could not be read whole, or changed while it was "
                                              "read");
    if (o.invalid_block)
        return unreadable("a block of VELOR.OVR holds no record start; the archive cannot be read");
    if (o.past_end) return unreadable("more bytes read than VELOR.OVR holds");
    if (o.overflow) {
        for (int i = 0; i < o.rows; ++i)
            if (o.cut[i])
                std::fprintf(stderr,
                             "query: criterion %d has %lld hits; the limit of %d kept the first "
                             "of them, and the answers are cut\n",
                             i + 1, static_cast<long long>(o.row_count[i]), a.limit);
    }
    if (o.result_count <= 0) return o.overflow ? LIMIT_CUT : NO_ANSWERS;

    // The answers in document order, a document once per run of its
    // entries, as the summary takes them.
    struct Doc {
        int32_t number;
        uint8_t form[2];
    };
    std::vector<Doc> docs;
    std::set<uint16_t> seen_forms;
    for (int32_t i = 0; i < o.result_count; ++i) {
        const uint8_t* e = o.result.data() + size_t(i) * ANSWER_ENTRY_BYTES;
        if (a.has_form && (e[0] != a.form[0] || e[1] != a.form[1])) continue;
        const int32_t doc = answer_doc(e);
        if (!docs.empty() && docs.back().number == doc && docs.back().form[0] == e[0] &&
            docs.back().form[1] == e[1])
            continue;
        docs.push_back({doc, {e[0], e[1]}});
        seen_forms.insert(uint16_t(e[0] << 8 | e[1]));
    }
    if (docs.empty()) return o.overflow ? LIMIT_CUT : NO_ANSWERS;
    if (a.format->one_form && seen_forms.size() > 1) {
        std::string list;
        for (uint16_t f : seen_forms) {
            const uint8_t code[2] = {uint8_t(f >> 8), uint8_t(f)};
            list += (list.empty() ? "" : ", ") + code_text(code);
        }
        return bad("the answers are documents of forms " + list + "; choose one for " +
                   a.format->name + " with --form");
    }

    DocumentReader reader;
    if (!reader.open(a.dir + "/RBA.dat", a.dir + "/VELOR.OVR"))
        return unreadable("cannot read RBA.dat and VELOR.OVR");
    std::map<uint16_t, ExportForm> made;
    auto form_of = [&](const uint8_t code[2]) -> const ExportForm& {
        const uint16_t k = uint16_t(code[0] << 8 | code[1]);
        auto it = made.find(k);
        if (it == made.end()) it = made.emplace(k, make_export_form(forms.form(code))).first;
        return it->second;
    };
    auto output_failed = [] {
        std::fprintf(stderr, "query: cannot write the output: %s\n", std::strerror(errno));
        return OUTPUT_FAILED;
    };
    if (a.format->header != nullptr && !write_out(a.format->header(form_of(docs.front().form))))
        return output_failed();
    // A document whose record cannot be read whole is left out, never
    // written in part: the output holds whole documents only.
    int32_t left_out = 0;
    for (const Doc& d : docs) {
        const ExportForm& form = form_of(d.form);
        const RecordRead r = reader.read(d.number, d.form, form.descriptors);
        if (r != RecordRead::ok) {
            std::fprintf(stderr,
                         r == RecordRead::broken
                             ? "query: the record of document %d breaks off; document left out\n"
                             : "query: document %d has no readable record; document left out\n",
                         d.number);
            ++left_out;
            continue;
        }
        if (!write_out(export_document(*a.format, form, d.number, reader.document())))
            return output_failed();
    }
    if (std::fflush(stdout) != 0) return output_failed();
    // Answers whose records are all gone are a failure to read them.
    if (left_out == int32_t(docs.size()))
        return unreadable("no document of the answers has a readable record");
    if (left_out > 0) {
        std::fprintf(stderr, "query: %d of %zu documents left out\n", left_out, docs.size());
        return DOCUMENTS_LEFT_OUT;
    }
    return o.overflow ? LIMIT_CUT : 0;
}

} // namespace

int main(int argc, char** argv) {
    stdout_closed = (platform::keep_standard_descriptors() & 2u) != 0;
    if (const int v = answer_version(argc, argv, "query"); v >= 0) return v;
    return platform::run_main(run, argc, argv);
}
