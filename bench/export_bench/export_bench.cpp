// export_bench ARCHIVE-DIR [--repeat N] [--field FORM:FIELD[.SUBFIELD]] CRITERION...
//
// Runs the query (criteria as the query tool takes them), then measures
// what the export and the value ranking do with its answer set: reading
// and unpacking every document of it, writing each format whole to a file
// beside TMPDIR (synced and renamed, as the summary's export does), and
// counting the values of one field (default: the first field of the first
// answer's form). Reports seconds, documents, bytes and the peak resident
// memory of the process.
#include "answers/archive_forms.h"
#include "answers/criterion_text.h"
#include "answers/export_formats.h"
#include "answers/value_counts.h"
#include "archive/document_reader.h"
#include "platform/platform.h"
#include "search/answer_file.h"
#include "search/answer_merge.h"
#include "search/search_run.h"
#include "store/durable_file.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: export_bench ARCHIVE-DIR [--repeat N] [--field FORM:FIELD[.SUBFIELD]] "
                 "CRITERION [& | \"|\"] CRITERION ...\n");
    return 2;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

long peak_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    int repeat = 1;
    std::string field_arg;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--field") && i + 1 < argc)
            field_arg = argv[++i];
        else if (!std::strcmp(argv[i], "--help"))
            return usage() - 2;
        else
            args.push_back(argv[i]);
    }
    if (args.size() < 2) return usage();
    const std::string dir = args[0];
    ArchiveForms forms;
    std::string why;
    if (!forms.load(dir, why)) {
        std::fprintf(stderr, "export_bench: %s\n", why.c_str());
        return 1;
    }
    std::vector<uint8_t> rows;
    CriterionTextOptions options;
    options.forms = &forms;
    if (!query_rows_from_text({args.begin() + 1, args.end()}, options, rows, why)) {
        std::fprintf(stderr, "export_bench: %s\n", why.c_str());
        return usage();
    }
    std::vector<uint8_t> pos(size_t(MAX_QUERIES) * POS_ENTRY_BYTES);
    SearchHooks hooks;
    hooks.lookup = forms.lookup();
    SearchQuery q;
    q.rows = rows.data();
    q.row_count = int(rows.size() / QUERY_ROW_BYTES);
    q.data_path = dir + "/VELOR.OVR";
    q.rba_path = dir + "/RBA.dat";
    q.sets = AnswerSets{std::tmpfile(), pos.data()};
    const SearchOutcome o = run_search(q, hooks);
    const std::vector<uint8_t>& answers = o.result;
    if (o.result_count <= 0) {
        std::fprintf(stderr, "export_bench: the query has no answers\n");
        return 1;
    }
    // The documents of the first answer's form, as the summary lists them.
    const uint8_t code[2] = {answers[0], answers[1]};
    std::vector<int32_t> docs;
    for (int32_t i = 0; i < o.result_count; ++i) {
        const uint8_t* e = answers.data() + size_t(i) * ANSWER_ENTRY_BYTES;
        if (e[0] != code[0] || e[1] != code[1]) continue;
        if (docs.empty() || docs.back() != answer_doc(e)) docs.push_back(answer_doc(e));
    }
    const ExportForm form = make_export_form(forms.form(code));
    FieldDescriptor counted = form.descriptors.front();
    if (!field_arg.empty()) {
        unsigned f = 0, s = 0;
        char form_text[5] = {};
        if (std::sscanf(field_arg.c_str(), "%4[0-9]:%u.%u", form_text, &f, &s) < 2) return usage();
        for (const FieldDescriptor& d : form.descriptors)
            if (d.field == f && d.subfield == s) counted = d;
    }
    std::printf("answers: %d entries, %zu documents of form %s\n", o.result_count, docs.size(),
                form.code_text.c_str());

    DocumentReader reader;
    if (!reader.open(dir + "/RBA.dat", dir + "/VELOR.OVR")) {
        std::fprintf(stderr, "export_bench: cannot read RBA.dat and VELOR.OVR\n");
        return 1;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string target = std::string(tmp && *tmp ? tmp : "/tmp") + "/export-bench-out";
    for (int r = 0; r < repeat; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        for (int32_t d : docs) reader.read(d, code, form.descriptors);
        std::printf("read and unpack: %.3f s\n", seconds_since(t0));

        for (const ExportFormat& f : export_formats()) {
            t0 = std::chrono::steady_clock::now();
            DurableFile out;
            bool ok = out.open(target, why);
            if (ok && f.header != nullptr) ok = out.write(f.header(form), why);
            for (size_t i = 0; ok && i < docs.size(); ++i) {
                reader.read(docs[i], code, form.descriptors);
                ok = out.write(export_document(f, form, docs[i], reader.document()), why);
            }
            const int64_t bytes = out.bytes_written();
            ok = ok && out.commit(why);
            if (!ok) std::fprintf(stderr, "export_bench: %s\n", why.c_str());
            std::printf("export %-5s: %.3f s, %lld bytes\n", f.name, seconds_since(t0),
                        static_cast<long long>(bytes));
        }

        t0 = std::chrono::steady_clock::now();
        ValueCounter counter(counted);
        for (int32_t d : docs) {
            reader.read(d, code, form.descriptors);
            counter.add(reader.document());
        }
        const size_t values = counter.ranking().size();
        std::printf("value count of field %d.%d: %.3f s, %zu distinct values\n", counted.field,
                    counted.subfield, seconds_since(t0), values);
    }
    std::filesystem::remove(target);
    std::printf("peak resident memory: %ld KiB\n", peak_kib());
    if (q.sets.file != nullptr) std::fclose(q.sets.file);
    return 0;
}
