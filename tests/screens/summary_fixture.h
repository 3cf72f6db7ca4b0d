// A small archive for the summary tests, written here byte by byte: the
// DataDict and DocNo catalogue files of a form, its packed records in
// VELOR.OVR with their addresses in RBA.dat, and an answer set in the
// answer work file.
#pragma once

#include "archive/scramble.h"
#include "charset/charset.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "screens/summary.h"
#include "screens/summary_tables.h"
#include "search/answer_file.h"
#include "search/answer_merge.h"
#include "store/btree.h"
#include "store/catalogue.h"
#include "store/record_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace summary_test {

namespace fs = std::filesystem;

// Form 1001 as its records store it.
constexpr uint8_t FORM[2] = {0x10, 0x01};
constexpr uint8_t OTHER[2] = {0x20, 0x01};
constexpr uint8_t NATIONAL_TEXT = 0x9E;

struct Field {
    uint8_t field, sub, type;
    int16_t length, base;
    std::string heading = ""; // right-aligned in its 10 bytes
    uint8_t width = 0, position = 0;
    uint8_t occ = 1;
    uint8_t flags = 0;
};

struct Item {
    int field, sub = 0;
    std::string value;
};

struct Document {
    int32_t number;
    std::vector<Item> items;
    const uint8_t* form = FORM;
};

// The record as the data-entry side packs it, unscrambled.
inline std::string packed_record(const Document& d) {
    std::string body;
    for (const Item& it : d.items) {
        body += char(0x02);
        body += char(it.field + 16);
        if (it.sub != 0) {
            body += char(0x03);
            body += char(it.sub + 16);
        }
        body += it.value;
    }
    char head[32];
    std::snprintf(head, sizeof head, "\x01%06d%05d%x%x%02x", int(d.number),
                  int(23 + body.size() + 1), d.form[0] >> 4, d.form[0] & 15, d.form[1]);
    std::string r = head;
    r +=
        std::string{char(16 + 90), char(16), char(17), char(16 + 91), char(16), char(17), char(16)};
    return r + body + char(0x0A);
}

class SummaryFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::install();
        const char* t = std::getenv("TMPDIR");
        std::string pattern = (fs::path(t && *t ? t : "/tmp") / "summary-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = fs::canonical(pattern);
        platform::env_set("DAT", dir_.string());
        platform::env_set("DEDAT", dir_.string());
        init_index();
        sets_.file = std::tmpfile();
        ASSERT_NE(sets_.file, nullptr);
        for (int e : {DOCNO_ENTRY, DATADICT_ENTRY}) {
            create_file(entry_data_file(e),
                        (dir_ / (std::string(catalogue_entry(e).data_name) + ".dat")).c_str(),
                        catalogue_entry(e).rec_len);
            create_index(entry_index_file(e),
                         (dir_ / (std::string(catalogue_entry(e).index_name) + ".ndx")).c_str(),
                         catalogue_entry(e).key_len, 0);
        }
        // Records of neighbouring forms must not be read.
        add_field(OTHER, {1, 0, 'A', 5, 0, "OTHER", 5, 1});
        add_field(std::vector<uint8_t>{0x09, 0x99}.data(), {1, 0, 'A', 5, 0, "LOWER", 5, 1});
        std::memset(ls_, 0, sizeof ls_);
        view_ = SummaryView{};
        view_.widths = ls_;
    }
    void TearDown() override {
        if (view_.tables.descriptors != nullptr) release_summary_tables(view_.tables);
        for (int e : {DOCNO_ENTRY, DATADICT_ENTRY}) {
            close_index(entry_index_file(e));
            close_file(entry_data_file(e));
        }
        done_index();
        if (sets_.file != nullptr) std::fclose(sets_.file);
        sets_.file = nullptr;
        fs::remove_all(dir_);
    }

    void add_field(const uint8_t* form, const Field& f) {
        uint8_t r[DATADICT_BYTES];
        std::memset(r, ' ', sizeof r);
        std::memset(r, 0, 4);
        r[4] = form[0], r[5] = form[1], r[6] = f.field, r[7] = f.sub;
        r[38] = f.type, r[39] = f.flags;
        r[40] = uint8_t(f.length), r[41] = uint8_t(f.length >> 8);
        r[42] = f.occ;
        r[44] = uint8_t(f.base), r[45] = uint8_t(f.base >> 8);
        r[46] = uint8_t(f.length), r[47] = uint8_t(f.length >> 8);
        std::memcpy(r + 70 - f.heading.size(), f.heading.data(), f.heading.size());
        r[70] = f.width, r[71] = f.position;
        int32_t n = new_rec(entry_data_file(DATADICT_ENTRY));
        put_rec(entry_data_file(DATADICT_ENTRY), n, r);
        ASSERT_TRUE(insert_key(entry_index_file(DATADICT_ENTRY), n, r + 4));
    }
    void add_field(const Field& f) { add_field(FORM, f); }

    // The form's DocNo record: title right-aligned in bytes 11-50.
    void add_title(const uint8_t* form, const std::string& title) {
        uint8_t r[61];
        std::memset(r, ' ', sizeof r);
        std::memset(r, 0, 4);
        r[4] = form[0], r[5] = form[1];
        std::memcpy(r + 51 - title.size(), title.data(), title.size());
        int32_t n = new_rec(entry_data_file(DOCNO_ENTRY));
        put_rec(entry_data_file(DOCNO_ENTRY), n, r);
        ASSERT_TRUE(insert_key(entry_index_file(DOCNO_ENTRY), n, r + 4));
    }

    // VELOR.OVR and RBA.dat: the documents' records in order, every other
    // number -1; extra entries appended to the table as given.
    void write_documents(const std::vector<Document>& docs,
                         const std::vector<int32_t>& extra_entries = {}) {
        std::string data;
        std::map<int32_t, int32_t> address;
        int32_t last = -1;
        for (const Document& d : docs) {
            address[d.number] = int32_t(data.size());
            data += packed_record(d);
            last = std::max(last, d.number);
        }
        for (char& c : data)
            c = char(uint8_t(c) ^ DOCUMENT_XOR);
        write_file("VELOR.OVR", data);
        std::string rba;
        auto put = [&rba](int32_t v) {
            for (int i = 0; i < 4; ++i)
                rba += char(uint32_t(v) >> (8 * i));
        };
        for (int32_t n = 0; n <= last; ++n)
            put(address.count(n) ? address[n] : -1);
        for (int32_t v : extra_entries)
            put(v);
        write_file("RBA.dat", rba);
    }
    void write_file(const std::string& name, const std::string& bytes) {
        std::FILE* f = std::fopen((dir_ / name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    // Query 1's answer set: (form, field, document) entries, stored after
    // some bytes of an earlier set.
    void answers(const std::vector<std::pair<const uint8_t*, int32_t>>& entries, int field = 1) {
        std::vector<uint8_t> bytes(ANSWER_ENTRY_BYTES * 2, 0x55);
        for (const auto& [form, doc] : entries) {
            uint8_t e[ANSWER_ENTRY_BYTES] = {form[0], form[1], uint8_t(field), 0};
            set_answer_doc(e, doc);
            bytes.insert(bytes.end(), e, e + ANSWER_ENTRY_BYTES);
        }
        std::fseek(sets_.file, 0, SEEK_SET);
        std::fwrite(bytes.data(), 1, bytes.size(), sets_.file);
        std::fflush(sets_.file);
        set_pos(sets_, 1, ANSWER_ENTRY_BYTES * 2, int32_t(entries.size()));
    }

    // A row of the display as station codes, 80 of them.
    static std::string cells(int row) {
        std::string r;
        for (int c = 0; c < 80; ++c)
            r += char(headless::char_at(row, c));
        return r;
    }
    // A row of screen text (UTF-8) as station codes, padded to 80.
    static std::string codes_of(const std::string& utf8) {
        std::string r;
        for (char32_t ch : charset::decode_utf8(utf8))
            r += char(charset::from_unicode(ch));
        r.resize(std::max<size_t>(r.size(), 80), ' ');
        return r;
    }
    // Header bytes as text.
    static std::string text(const uint8_t* bytes, int n) {
        return std::string(reinterpret_cast<const char*>(bytes), n);
    }

    fs::path dir_;
    // The answer sets: query 1's once answers() stored it.
    uint8_t positions_[MAX_QUERIES * POS_ENTRY_BYTES] = {};
    AnswerSets sets_{nullptr, positions_};
    uint8_t ls_[SUMMARY_POSITIONS];
    // The summary as summary_browse would hold it, over the tests' widths.
    SummaryView view_;
};

} // namespace summary_test
