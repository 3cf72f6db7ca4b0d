// Shared pieces of the data-entry tool's tests: an archive read with a
// reader of the test's own (from the file formats, sharing no code with the
// tools or the engine), sources written as a person would write them, and
// a run of a program killed with SIGKILL at the entry of its n-th call that
// writes, syncs or renames (ptrace), so that a kill lands between any two
// steps of a writer.
//
// The formats the reader knows:
//   RBA.dat      int32 little-endian per document number, -1 for none.
//   VELOR.OVR    every byte XORed with A7h; a record is 01h, six digits
//                (document), five digits (length, all of it), four form
//                digits, seven date bytes, then items 02h field+16
//                [03h subfield+16] [04h occurrence+16] value..., and 0Ah.
//   record files record 0 a header, live records start with four zeros;
//                DocNo 61 bytes (form code at 4), DataDict 73 (form code
//                at 4, field at 6, subfield at 7).
#pragma once

#include "charset/charset.h"
#include "tests/tools/query/program_run.h"

#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace live {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
inline void write_file(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}
inline int32_t le32(const std::string& b, size_t at) {
    return int32_t(uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
                   uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24);
}

// One document as its record holds it: form digits and the values by
// "FIELD.SUBFIELD.OCCURRENCE".
struct Record {
    int32_t number = -1;
    std::string form;
    std::map<std::string, std::string> values;
    bool operator==(const Record& o) const {
        return number == o.number && form == o.form && values == o.values;
    }
};

// The record at address of a VELOR.OVR's bytes; false when no whole record
// starts there.
inline bool record_at(const std::string& data, int64_t address, Record& out,
                      int64_t* length = nullptr) {
    out = Record{};
    if (address < 0 || address + 24 > int64_t(data.size())) return false;
    auto at = [&](int64_t i) { return uint8_t(uint8_t(data[size_t(address + i)]) ^ 0xA7); };
    if (at(0) != 0x01) return false;
    std::string digits, len;
    for (int i = 1; i <= 6; ++i) digits += char(at(i));
    for (int i = 7; i <= 11; ++i) len += char(at(i));
    for (char c : digits + len)
        if (c < '0' || c > '9') return false;
    const int64_t n = std::stol(len);
    if (n < 24 || address + n > int64_t(data.size()) || at(n - 1) != 0x0A) return false;
    out.number = int32_t(std::stol(digits));
    for (int i = 12; i <= 15; ++i) out.form += at(i) == ' ' ? '0' : char(at(i));
    int64_t p = 23;
    while (p < n - 1) {
        if (at(p) != 0x02) return false;
        const int field = at(p + 1) - 16;
        p += 2;
        int sub = 0, occ = 0;
        if (at(p) == 0x03) sub = at(p + 1) - 16, p += 2;
        if (at(p) == 0x04) occ = at(p + 1) - 16, p += 2;
        std::string v;
        while (p < n - 1 && at(p) != 0x02) v += char(at(p++));
        out.values[std::to_string(field) + "." + std::to_string(sub) + "." + std::to_string(occ)] =
            v;
    }
    if (length) *length = n;
    return true;
}

// The archive's documents as a reader finds them: every address of RBA.dat
// (whole entries only) and the record there.
struct ArchiveView {
    std::vector<int32_t> addresses;
    std::map<int32_t, Record> documents;
    std::vector<std::string> faults; // addresses that lead to no whole record
    int64_t data_length = 0;

    explicit ArchiveView(const fs::path& dir) {
        const std::string rba = read_file(dir / "RBA.dat");
        const std::string data = read_file(dir / "VELOR.OVR");
        data_length = int64_t(data.size());
        for (size_t i = 0; i + 4 <= rba.size(); i += 4) addresses.push_back(le32(rba, i));
        for (size_t n = 0; n < addresses.size(); ++n) {
            if (addresses[n] == -1) continue;
            Record r;
            if (!record_at(data, addresses[n], r) || r.number != int32_t(n))
                faults.push_back("document " + std::to_string(n) + " at " +
                                 std::to_string(addresses[n]));
            else
                documents[int32_t(n)] = r;
        }
    }

    // Occurrences of the stored bytes of pattern in the documents' values,
    // overlapping ones too, and the documents that hold one.
    std::pair<int, int> count(const std::string& pattern) const {
        int hits = 0, docs = 0;
        for (const auto& [n, r] : documents) {
            int here = 0;
            for (const auto& [tag, v] : r.values)
                for (size_t at = v.find(pattern); at != std::string::npos;
                     at = v.find(pattern, at + 1))
                    ++here;
            hits += here;
            docs += here > 0;
        }
        return {hits, docs};
    }
};

// The same count over every record VELOR.OVR holds, whether an address
// points at it or not (old versions, records a killed writer appended):
// what a reader that ignores the address table would count.
inline std::pair<int, int> count_every_record(const fs::path& dir, const std::string& pattern) {
    const std::string data = read_file(dir / "VELOR.OVR");
    std::map<int32_t, int> per_document;
    int hits = 0;
    for (int64_t at = 0; at < int64_t(data.size());) {
        Record r;
        int64_t n = 0;
        if (!record_at(data, at, r, &n)) {
            ++at;
            continue;
        }
        for (const auto& [tag, v] : r.values)
            for (size_t i = v.find(pattern); i != std::string::npos; i = v.find(pattern, i + 1)) {
                ++hits;
                ++per_document[r.number];
            }
        at += n;
    }
    return {hits, int(per_document.size())};
}

// The live records of a record file of record length L.
inline std::vector<std::string> live_records(const fs::path& p, size_t L) {
    const std::string b = read_file(p);
    std::vector<std::string> out;
    for (size_t at = L; at + L <= b.size(); at += L)
        if (b.compare(at, 4, std::string(4, '\0')) == 0) out.push_back(b.substr(at, L));
    return out;
}

// The forms of the archive: the packed code of every live DocNo record, and
// of every live DataDict record with its (field, subfield).
inline std::set<std::string> docno_forms(const fs::path& dir) {
    std::set<std::string> out;
    for (const std::string& r : live_records(dir / "DocNo.dat", 61)) out.insert(r.substr(4, 2));
    return out;
}
inline std::map<std::string, std::set<int>> dictionary_fields(const fs::path& dir) {
    std::map<std::string, std::set<int>> out;
    for (const std::string& r : live_records(dir / "DataDict.dat", 73))
        out[r.substr(4, 2)].insert(uint8_t(r[6]) << 8 | uint8_t(r[7]));
    return out;
}
// The packed form code of four digits ("3001" -> 30h 01h).
inline std::string packed_code(const std::string& digits) {
    return {char((digits[0] - '0') << 4 | (digits[1] - '0')),
            char((digits[2] - '0') << 4 | (digits[3] - '0'))};
}

// Names in dir that a writer writes beside their final name and renames.
inline std::vector<std::string> temporaries(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".tmp-") != std::string::npos)
            out.push_back(e.path().filename().string());
    return out;
}

// ------------------------------------------------------------------ sources

// A document of the sources: number, form digits, value lines
// ("FIELD[.SUB][[OCC]]", UTF-8 text in reading order).
struct SourceDocument {
    int number = 0;
    std::string form;
    std::vector<std::pair<std::string, std::string>> values;
    std::string dates = "created=01-02-03 packed=04-05-06/07";
};

inline std::string documents_text(const std::vector<SourceDocument>& docs) {
    std::string out = "# documents.txt\n";
    for (const SourceDocument& d : docs) {
        out += "document " + std::to_string(d.number) + " form " + d.form + " " + d.dates + "\n";
        for (const auto& [ref, text] : d.values) out += "  " + ref + " \"" + text + "\"\n";
    }
    return out;
}

// A form of three fields for the tests: a title (nA 40), a text (nT 400)
// and a number (nN 6), with a layout that places all three on one page.
inline std::string test_form_text(const std::string& code, const std::string& title) {
    return "form " + code + " title=\"" + title +
           "\" group=\"TEST\"\n"
           "  field 1 type=nA len=40 label=\"عنوان\" heading=\"عنوان\" width=20 column=1\n"
           "  field 2 type=nT len=400 label=\"متن\"\n"
           "  field 3 type=nN len=6 label=\"شماره\" heading=\"شماره\" width=6 column=2\n";
}
inline std::string test_layout_text(const std::string& code) {
    std::string out = "layout " + code +
                      "\n"
                      "colour 0 attr=0x17 name=\"BACKGROUND\"\n"
                      "colour 1 attr=0x1E name=\"LABEL\"\n"
                      "colour 2 attr=0x70 name=\"FIELD\"\n"
                      "colour 3 attr=0x4F name=\"field cursor\"\n"
                      "page 0\n";
    for (int r = 0; r < 24; ++r) out += "|" + std::string(80, ' ') + "|\n";
    for (int r = 0; r < 24; ++r) out += ":" + std::string(80, '0') + ":\n";
    out += "place 1 page=0 row=1 col=20 width=40\n"
           "place 2 page=0 row=3 col=4 width=72 height=6\n"
           "place 3 page=0 row=10 col=60 width=6\n";
    return out;
}

// Station bytes of national text as an archive stores it.
inline std::string stored(const std::string& utf8) { return charset::national(utf8); }

// ------------------------------------------------- kills between two steps

// Whether the call about to be made changes a file: a write, a sync, a
// rename, a truncation.
inline bool changes_files(long nr) {
    switch (nr) {
    case SYS_write:
    case SYS_pwrite64:
    case SYS_writev:
    case SYS_fsync:
    case SYS_fdatasync:
    case SYS_ftruncate:
#ifdef SYS_rename
    case SYS_rename:
#endif
    case SYS_renameat:
    case SYS_renameat2: return true;
    default: return false;
    }
}

// A call that changes a file, as the tracer saw it at its entry: the
// call's number, and for a call on a descriptor the file it stood for.
struct TracedCall {
    long nr = 0;
    std::string path; // empty for a rename
    bool sync() const { return nr == SYS_fsync || nr == SYS_fdatasync; }
    bool write() const { return nr == SYS_write || nr == SYS_pwrite64 || nr == SYS_writev; }
};

struct TracedRun {
    bool killed = false;
    int steps = 0;   // calls that change files, made or about to be
    int status = -1; // exit status when it ran to its end
    std::vector<TracedCall> calls; // each of the steps, in order
};

// The file a descriptor of a traced process stands for, from /proc.
inline std::string traced_path(pid_t pid, long fd) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/%d/fd/%ld", int(pid), fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n < 0 ? std::string() : std::string(target, size_t(n));
}

// Runs argv with its output to /dev/null, stopping it at each call that
// changes files; at the entry of the kill_at-th (counted from 1) it is
// killed with SIGKILL before the call is made. kill_at 0: run to the end,
// counting the calls. Each call is noted in calls.
inline TracedRun run_traced(const std::vector<std::string>& argv, int kill_at) {
    TracedRun r;
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        // The leak checker of a sanitizer build cannot run under a tracer
        // and would fail the run at its end.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options =
            std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::raise(SIGSTOP);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
             reinterpret_cast<void*>(long(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)));
    int signal_to_pass = 0;
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, child, nullptr,
                     reinterpret_cast<void*>(long(signal_to_pass))) != 0)
            break;
        signal_to_pass = 0;
        if (::waitpid(child, &status, 0) < 0) break;
        if (WIFEXITED(status) || WIFSIGNALED(status)) break;
        if (!WIFSTOPPED(status)) continue;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            if (WSTOPSIG(status) != SIGTRAP && WSTOPSIG(status) != SIGSTOP)
                signal_to_pass = WSTOPSIG(status);
            continue;
        }
        struct __ptrace_syscall_info info {};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof info), &info) <=
            0)
            continue;
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY || !changes_files(long(info.entry.nr))) continue;
        ++r.steps;
        TracedCall call{long(info.entry.nr), ""};
        if (call.sync() || call.write() || call.nr == SYS_ftruncate)
            call.path = traced_path(child, long(info.entry.args[0]));
        r.calls.push_back(call);
        if (kill_at > 0 && r.steps == kill_at) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            r.killed = true;
            return r;
        }
    }
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    return r;
}

} // namespace live
