// Small archives for the search tests, written by a packed-record writer of
// the tests' own (an oracle independent of the station's writer), and the
// query rows that search them.
#pragma once

#include "archive/scramble.h"
#include "search/query_row.h"
#include "search/search_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace search_test {

// The station sets TEMP to its own directory, which the library's notion
// of a temporary directory would then follow; the tests keep to TMPDIR.
inline const char* scratch_root() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

// National digits of n, as the station stores numbers.
inline std::string nat(long n) {
    std::string s = std::to_string(n);
    for (char& c : s) c = char(c + 0x50);
    return s;
}

struct Item {
    int field;
    int subfield = 0;
    int occurrence = -1; // -1: the field does not repeat
    std::string value;
};

// One packed record, unscrambled; form4 as the records write it ("  12").
inline std::string record(int doc, const std::string& form4, const std::vector<Item>& items) {
    std::string body;
    for (const Item& it : items) {
        body += char(0x02);
        body += char(it.field + 16);
        if (it.subfield != 0) {
            body += char(0x03);
            body += char(it.subfield + 16);
        }
        if (it.occurrence >= 0) {
            body += char(0x04);
            body += char(it.occurrence + 16);
        }
        body += it.value;
    }
    char head[32];
    std::snprintf(head, sizeof head, "\x01%06d%05d", doc, int(23 + body.size() + 1));
    std::string r = head;
    r += form4;
    r += std::string{char(26 + 16), char(16), char(1 + 16), char(26 + 16), char(16), char(2 + 16), char(9 + 16)};
    r += body;
    r += char(0x0A);
    return r;
}

// The offset of every record start in plain bytes, by document: a 01h
// byte followed by six digits (the last such record of a document wins, as
// an edited document's new record is appended after its old one).
inline std::map<int, int64_t> record_starts(const std::string& plain) {
    std::map<int, int64_t> out;
    for (size_t at = 0; at + 7 <= plain.size(); ++at) {
        if (plain[at] != 0x01) continue;
        bool digits = true;
        for (size_t i = 1; i <= 6; ++i) digits = digits && plain[at + i] >= '0' && plain[at + i] <= '9';
        if (digits) out[std::stoi(plain.substr(at + 1, 6))] = int64_t(at);
    }
    return out;
}

// A directory holding VELOR.OVR made of the given bytes, scrambled, and its
// address table RBA.dat: each document's entry the offset of its (last)
// record, -1 for the numbers between.
class Archive {
public:
    explicit Archive(const std::string& plain) : Archive(plain, record_starts(plain)) {}
    Archive(const std::string& plain, const std::map<int, int64_t>& addresses) {
        static int serial = 0;
        dir_ = std::filesystem::path(scratch_root()) /
               ("srch_test_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        std::filesystem::create_directories(dir_);
        std::string bytes = plain;
        for (char& c : bytes) c = char(uint8_t(c) ^ DOCUMENT_XOR);
        std::FILE* f = std::fopen((dir_ / "VELOR.OVR").c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        write_addresses(addresses);
    }
    ~Archive() { std::filesystem::remove_all(dir_); }
    // RBA.dat again, from the map.
    void write_addresses(const std::map<int, int64_t>& addresses) const {
        const int entries = addresses.empty() ? 0 : addresses.rbegin()->first + 1;
        std::string table(size_t(entries) * 4, '\xff');
        for (const auto& [doc, at] : addresses)
            for (int i = 0; i < 4; ++i) table[size_t(doc) * 4 + size_t(i)] = char(uint32_t(at) >> (8 * i));
        std::FILE* f = std::fopen((dir_ / "RBA.dat").c_str(), "wb");
        std::fwrite(table.data(), 1, table.size(), f);
        std::fclose(f);
    }
    std::string dir() const { return dir_.string(); }
    std::string path() const { return (dir_ / "VELOR.OVR").string(); }
    std::string rba() const { return (dir_ / "RBA.dat").string(); }
    // The file's bytes as they lie (scrambled).
    std::string stored() const {
        std::string bytes(std::filesystem::file_size(dir_ / "VELOR.OVR"), '\0');
        std::FILE* f = std::fopen(path().c_str(), "rb");
        const size_t got = f ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
        if (f) std::fclose(f);
        bytes.resize(got);
        return bytes;
    }

private:
    std::filesystem::path dir_;
};

// A query row built field by field.
struct Row {
    uint8_t b[QUERY_ROW_BYTES];
    Row() {
        std::memset(b, ' ', sizeof b);
        std::memcpy(b + QR_QUERY, nat(1).c_str(), 1);
    }
    // Right-aligned in the 80-byte value field.
    Row& value(const std::string& v) {
        std::memset(b + QR_VALUE, ' ', QR_VALUE_LEN);
        std::memcpy(b + QR_VALUE + QR_VALUE_LEN - v.size(), v.data(), v.size());
        return *this;
    }
    Row& form(int code) {
        b[QR_FORM] = uint8_t((code / 1000 % 10) << 4 | (code / 100 % 10));
        b[QR_FORM + 1] = uint8_t((code / 10 % 10) << 4 | (code % 10));
        return *this;
    }
    Row& field(int f, int sub = 0) {
        std::string t = nat(f), s = nat(sub);
        std::memcpy(b + QR_FIELD + 3 - t.size(), t.data(), t.size());
        std::memcpy(b + QR_SUBFIELD + 3 - s.size(), s.data(), s.size());
        return *this;
    }
    Row& op(const char* two) {
        std::memcpy(b + QR_OPERATOR, two, 2);
        return *this;
    }
    Row& then(char connective) {
        b[QR_CONNECTIVE] = uint8_t(connective);
        return *this;
    }
    Row& reference(int query) { return value("\"" + nat(query) + "\""); }
};

inline std::vector<uint8_t> rows_of(const std::vector<Row>& rows) {
    std::vector<uint8_t> out;
    for (const Row& r : rows) out.insert(out.end(), r.b, r.b + QUERY_ROW_BYTES);
    return out;
}

// One answer as the tests read it back.
struct Answer {
    int form;
    int field;
    int subfield;
    int32_t doc;
    bool operator==(const Answer&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Answer& a) {
    return os << "{form " << a.form << " field " << a.field << "." << a.subfield << " doc " << a.doc << "}";
}

inline Answer answer_at(const uint8_t* e) {
    int form = (e[0] >> 4) * 1000 + (e[0] & 15) * 100 + (e[1] >> 4) * 10 + (e[1] & 15);
    return {form, e[2], e[3], answer_doc(e)};
}

inline std::vector<Answer> answers_of(const uint8_t* answers, int32_t start, int32_t count) {
    std::vector<Answer> out;
    for (int32_t i = 0; i < count; ++i) out.push_back(answer_at(answers + (start + i) * ANSWER_ENTRY_BYTES));
    return out;
}
inline std::vector<Answer> answers_of(const std::vector<uint8_t>& list) {
    return answers_of(list.data(), 0, int32_t(list.size() / ANSWER_ENTRY_BYTES));
}

// The query of the rows over the archive, reference rows reading the
// answer sets.
inline SearchQuery query_of(const Archive& a, const std::vector<uint8_t>& rows,
                            const AnswerSets& sets) {
    SearchQuery q;
    q.rows = rows.data();
    q.row_count = int(rows.size() / QUERY_ROW_BYTES);
    q.data_path = a.path();
    q.rba_path = a.rba();
    q.sets = sets;
    return q;
}

// A test with answer sets of its own, sets_: PosAry zeroed and a
// temporary work file, for the reference rows and the stored sets.
class WithAnswerSets : public ::testing::Test {
  protected:
    WithAnswerSets() : sets_{std::tmpfile(), positions_} {}
    ~WithAnswerSets() override {
        if (sets_.file != nullptr) std::fclose(sets_.file);
    }
    uint8_t positions_[MAX_QUERIES * POS_ENTRY_BYTES] = {};
    AnswerSets sets_;
};

} // namespace search_test
