// The query history file: its lines written and read, and the merge under
// its lock.
#include "answers/query_history.h"

#include "archive/dictionary.h"
#include "charset/charset.h"
#include "common/services.h"
#include "platform/platform.h"
#include "search/criteria.h"
#include "store/durable_file.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

using nlohmann::json;

namespace {

// The lock has a file of its own beside the history because each write renames a new file over the
// history: a lock held on the history itself would stay with the replaced file, and the next
// writer would lock another one.
constexpr const char* LOCK_NAME = "history.lock";
// Largest field or subfield number taken from a line. It keeps what number_into hands to
// format_number within its three digits.
constexpr int MAX_NUMBER = 239;

// Both fills count as empty because rows hold both: row_from_json leaves an absent form code as
// zero bytes but writes an absent field number as blanks.
bool blank_or_zero(const uint8_t* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != 0) return false;
    return true;
}

json number_or_null(const uint8_t* p) {
    if (blank_or_zero(p, 3)) return nullptr;
    return parse_number(p, 3, '1');
}

// High half of each byte first, in lower case: the byte 0xA0 becomes "a0". row_from_json reads the
// pairs back in the same order.
std::string hex_of(const uint8_t* p, int n) {
    static const char* const DIGITS = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += DIGITS[p[i] >> 4];
        out += DIGITS[p[i] & 15];
    }
    return out;
}

// Takes capitals too, though hex_of writes none, so a line made by another program is read as
// well. -1 marks a character that is no hex digit.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value's bytes without the blanks that right-align it.
std::pair<const uint8_t*, int> stored_value(const uint8_t* row) {
    // The pointer returned points into the caller's row, so the row must outlive it. Only leading
    // blanks are skipped; blanks inside or after the value belong to it.
    const uint8_t* v = row + QR_VALUE;
    int from = 0;
    while (from < QR_VALUE_LEN && v[from] == ' ') ++from;
    return {v + from, QR_VALUE_LEN - from};
}

// A number 0-239 or null into a row's three national digits (blank for
// null).
bool number_into(const json& j, const char* what, uint8_t* at, std::string& why) {
    if (j.is_null()) {
        std::memset(at, ' ', 3);
        return true;
    }
    // The type is tested before the value is fetched, so a string or a fraction such as 5.0 is
    // refused with the reason and never converted.
    if (!j.is_number_integer() || j.get<int64_t>() < 0 || j.get<int64_t>() > MAX_NUMBER) {
        why = std::string(what) + " is not a number from 0 to 239";
        return false;
    }
    format_number(at, int32_t(j.get<int64_t>()), 3, '1');
    return true;
}

// Rebuilds the row's bytes from one JSON object, the reverse of the loop in history_line. "value"
// and "reference" are not read: the first is derived from the stored bytes, the second from the
// row. On false, out is partly filled and must be dropped.
bool row_from_json(const json& r, HistoryRow& out, std::string& why) {
    if (!r.is_object()) {
        why = "a row is not an object";
        return false;
    }
    uint8_t* row = out.row;
    // HistoryRow leaves its bytes uninitialised, so the whole row is cleared first; the value's
    // place is then blanked, since the value is right-aligned in blanks.
    std::memset(row, 0, QUERY_ROW_BYTES);
    std::memset(row + QR_VALUE, ' ', QR_VALUE_LEN);
    // An absent key yields null here and in the lookups below, so a missing key and an explicit
    // null are treated alike.
    const json stored = r.value("stored", json());
    if (!stored.is_string()) {
        why = "a row has no stored value";
        return false;
    }
    const std::string hex = stored.get<std::string>();
    // This bound must come before the copy below: a longer value would start before the row's
    // value place and overwrite its neighbours.
    if (hex.empty() || hex.size() % 2 != 0 || hex.size() > size_t(2 * QR_VALUE_LEN)) {
        why = "a stored value is not 1 to 80 bytes in hex";
        return false;
    }
    const size_t n = hex.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        const int hi = hex_digit(hex[2 * i]), lo = hex_digit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            why = "a stored value is not hex";
            return false;
        }
        // Right-aligns the value: 3 bytes in a place of 80 land at positions 77, 78 and 79, where
        // stored_value finds them again after skipping 77 blanks.
        row[QR_VALUE + QR_VALUE_LEN - n + i] = uint8_t(hi << 4 | lo);
    }
    const json form = r.value("form", json());
    // A null form leaves the two zero bytes set above, which history_line writes as null again.
    if (!form.is_null()) {
        const std::string f = form.is_string() ? form.get<std::string>() : "";
        // form_code_from_text is given no length, so the four characters are made sure of first.
        // "1001" is stored as the bytes 0x10 0x01.
        if (f.size() != 4 || !form_code_from_text(f.c_str(), row + QR_FORM)) {
            why = "a form code is not four digits";
            return false;
        }
    }
    const json field = r.value("field", json()), subfield = r.value("subfield", json());
    if (!number_into(field, "a field", row + QR_FIELD, why) ||
        !number_into(subfield, "a subfield", row + QR_SUBFIELD, why))
        return false;
    const json op = r.value("op", json());
    std::memset(row + QR_OPERATOR, ' ', 2);
    if (!op.is_null()) {
        // A value that is not a string becomes "?", which is not in KNOWN, so the one test below
        // refuses it too.
        const std::string o = op.is_string() ? op.get<std::string>() : "?";
        static const char* const KNOWN[] = {"<", ">", "=<", ">=", "#", "="};
        if (std::find(std::begin(KNOWN), std::end(KNOWN), o) == std::end(KNOWN)) {
            why = "an operator is not one of < > =< >= # =";
            return false;
        }
        // Right-aligned in two bytes: "<" is stored as a blank and "<", while ">=" fills both.
        // KNOWN holds nothing longer than two characters, so the copy stays in its place.
        std::memcpy(row + QR_OPERATOR + 2 - o.size(), o.data(), o.size());
    }
    const json c = r.value("connective", json());
    row[QR_CONNECTIVE] = ' ';
    if (!c.is_null()) {
        // A JSON value of another type equals neither string, so past this test the connective is
        // a string of exactly one character.
        if (c != "&" && c != "|") {
            why = "a connective is not & or |";
            return false;
        }
        row[QR_CONNECTIVE] = uint8_t(c.get<std::string>()[0]);
    }
    const json count = r.value("count", json());
    if (!count.is_number_integer() || count.get<int64_t>() < 0) {
        why = "a row's count is not a number";
        return false;
    }
    out.count = count.get<int64_t>();
    return true;
}

// Makes the directories of path's directory that are missing (0700).
bool make_directories(const std::string& dir, std::string& why) {
    struct stat st;
    // When stat fails for whatever reason, the directory is taken as missing; if the cause is
    // something else, mkdir below meets it and reports it.
    if (::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        why = dir + " is not a directory";
        return false;
    }
    const std::string parent = directory_of_path(dir);
    // mkdir makes one level only, so the parents come first. The recursion ends at a directory
    // that exists or at a path that is its own parent.
    if (parent != dir && !make_directories(parent, why)) return false;
    // EEXIST is no failure: another station may have made the directory between the stat above and
    // this call.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        why = "cannot make " + dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Opens the lock file, making it if needed, but takes no lock; the caller owns the descriptor and
// must close it. O_NOFOLLOW makes the open fail when the name is a symbolic link.
int open_lock(const std::string& path, std::string& why) {
    const std::string lock = directory_of_path(path) + "/" + LOCK_NAME;
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) why = "cannot open " + lock + ": " + std::strerror(errno);
    return fd;
}

} // namespace

std::string history_file_path() {
    const char* state = platform::env_get("XDG_STATE_HOME");
    // An empty or relative XDG_STATE_HOME fails this test and falls through to HOME, so the
    // history never depends on the working directory through it.
    if (state != nullptr && state[0] == '/') return std::string(state) + "/station/history";
    const char* home = platform::env_get("HOME");
    if (home != nullptr && home[0] != '\0')
        return std::string(home) + "/.local/state/station/history";
    return {};
}

// 0 is free to mean "no reference" because query numbers start at 1.
int history_reference(const HistoryRow& row) {
    if (!is_reference_row(row.row)) return 0;
    return reference_query(row.row);
}

std::string history_value_text(const HistoryRow& row) {
    const auto [bytes, n] = stored_value(row.row);
    return charset::national_to_utf8(
        std::string_view(reinterpret_cast<const char*>(bytes), size_t(n)));
}

std::string history_line(const HistoryEntry& entry) {
    json rows = json::array();
    for (const HistoryRow& hr : entry.rows) {
        const uint8_t* row = hr.row;
        json r = json::object();
        const auto [bytes, n] = stored_value(row);
        r["value"] = history_value_text(hr);
        // These bytes are what a later run searches again; the UTF-8 text above is for reading,
        // and changing it in the file changes no query.
        r["stored"] = hex_of(bytes, n);
        if (blank_or_zero(row + QR_FORM, 2)) {
            r["form"] = nullptr;
        } else {
            char digits[4];
            form_code_digits(row + QR_FORM, digits);
            r["form"] = std::string(digits, 4);
        }
        r["field"] = number_or_null(row + QR_FIELD);
        r["subfield"] = number_or_null(row + QR_SUBFIELD);
        // Drops the fill of the two-byte place, so a blank followed by "<" gives "<"; a place with
        // no operator gives null.
        std::string op;
        for (int i = 0; i < 2; ++i)
            if (row[QR_OPERATOR + i] != ' ' && row[QR_OPERATOR + i] != 0)
                op += char(row[QR_OPERATOR + i]);
        r["op"] = op.empty() ? json(nullptr) : json(op);
        const uint8_t c = row[QR_CONNECTIVE];
        r["connective"] = c == '&' || c == '|' ? json(std::string(1, char(c))) : json(nullptr);
        r["count"] = hr.count;
        if (const int ref = history_reference(hr); ref != 0) r["reference"] = ref;
        rows.push_back(std::move(r));
    }
    // dump writes without line breaks at indent -1, and JSON escapes a line break inside a string,
    // so an entry always takes exactly one line, as read_history's getline needs.
    json j = json::object();
    j["time"] = entry.time;
    j["archive"] = entry.archive;
    j["query"] = entry.query;
    j["documents"] = entry.documents;
    j["rows"] = std::move(rows);
    // A path that is not UTF-8 cannot be kept as it is in JSON; the bad
    // bytes become U+FFFD rather than losing the query.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool parse_history_line(std::string_view line, HistoryEntry& entry, std::string& why) {
    // With exceptions turned off, text that is not JSON comes back as a discarded value, so a
    // damaged line costs only itself.
    const json j = json::parse(line.begin(), line.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        why = "not a JSON object";
        return false;
    }
    // Clears whatever the caller's entry held. After a false return it may hold the first rows of
    // a bad line, so it must not be used.
    entry = HistoryEntry{};
    const json time = j.value("time", json()), archive = j.value("archive", json());
    const json query = j.value("query", json()), documents = j.value("documents", json());
    const json rows = j.value("rows", json());
    if (!time.is_string() || !archive.is_string()) {
        why = "no time or archive";
        return false;
    }
    if (!query.is_number_integer() || query.get<int64_t>() < 1 || query.get<int64_t>() > 999 ||
        !documents.is_number_integer() || documents.get<int64_t>() < 0) {
        why = "no query number or documents";
        return false;
    }
    if (!rows.is_array() || rows.empty() || rows.size() > size_t(MAX_ROWS_PER_QUERY)) {
        why = "not 1 to 10 rows";
        return false;
    }
    entry.time = time.get<std::string>();
    entry.archive = archive.get<std::string>();
    entry.query = int(query.get<int64_t>());
    entry.documents = documents.get<int64_t>();
    for (const json& r : rows) {
        HistoryRow hr;
        if (!row_from_json(r, hr, why)) return false;
        entry.rows.push_back(hr);
    }
    return true;
}

HistoryFile read_history(const std::string& path) {
    HistoryFile out;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A missing file is the normal state before the first query: the result is empty but not
        // failed, and add_to_history goes on to create it.
        out.missing = errno == ENOENT;
        out.failed = !out.missing;
        if (out.failed) out.why = "cannot read " + path + ": " + std::strerror(errno);
        return out;
    }
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines are skipped without counting as bad; "\r" is in the set so that an empty
        // line ending in CR LF is blank too.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        HistoryEntry e;
        std::string why;
        if (parse_history_line(line, e, why))
            out.entries.push_back(std::move(e));
        else
            ++out.bad_lines;
    }
    // getline stops alike at the end of the file and at a read error. Without this test a history
    // read halfway would look complete, and add_to_history would write it back without the rest.
    if (in.bad()) {
        out.failed = true;
        out.why = "cannot read " + path + ": " + std::strerror(errno);
    }
    return out;
}

bool prepare_history_dir(const std::string& path, std::string& why) {
    if (path.empty()) {
        why = "neither XDG_STATE_HOME nor HOME is set";
        return false;
    }
    if (!make_directories(directory_of_path(path), why)) return false;
    // Opened only to learn whether the lock file can be made and opened; add_to_history opens it
    // again for the lock itself.
    const int fd = open_lock(path, why);
    if (fd < 0) return false;
    ::close(fd);
    // The lock file may be there from an earlier run on a home that has
    // become read-only since: the directory itself must take the
    // temporary.
    if (::access(directory_of_path(path).c_str(), W_OK) != 0) {
        why = "cannot write in " + directory_of_path(path) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool add_to_history(const std::string& path, const HistoryEntry& entry, std::string& why,
                    int* bad_lines) {
    if (!prepare_history_dir(path, why)) return false;
    const int lock = open_lock(path, why);
    if (lock < 0) return false;
    // Releases the lock on every return below. It is declared before the DurableFile, so it is
    // destroyed after it and the lock outlasts the whole write.
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); } // the lock goes with the descriptor
    } unlock{lock};
    if (platform::file_lock(lock, true) != platform::LockOutcome::taken) {
        why = "cannot lock " + directory_of_path(path) + "/" + LOCK_NAME + ": " +
              std::strerror(errno);
        return false;
    }
    // Must be read after the lock is taken: entries read earlier would miss a query another
    // station added meanwhile, and the write below would drop it.
    HistoryFile now = read_history(path);
    // Stopping here keeps a history that could not be read from being replaced by one holding only
    // the new entry.
    if (now.failed) {
        why = now.why;
        return false;
    }
    if (bad_lines != nullptr) *bad_lines = now.bad_lines;
    now.entries.push_back(entry);
    // Skips the oldest entries: 1001 with the new one start at 1, 1000 or fewer start at 0. The
    // comparison also keeps the unsigned subtraction from wrapping.
    const size_t from =
        now.entries.size() > size_t(HISTORY_LIMIT) ? now.entries.size() - HISTORY_LIMIT : 0;
    DurableFile file;
    if (!file.open(path, why)) return false;
    // Each line is made anew from its parsed entry, so keys the parser ignores do not survive a
    // write.
    for (size_t i = from; i < now.entries.size(); ++i)
        if (!file.write(history_line(now.entries[i]) + "\n", why)) return false;
    return file.commit(why);
}
