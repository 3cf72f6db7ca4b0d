// A form's DataDict and DocNo records, from the catalogue or read-only from
// an archive directory.
#include "answers/archive_forms.h"

#include "platform/platform.h"
#include "store/btree.h"
#include "store/catalogue.h"
#include "store/record_file.h"

#include <algorithm>
#include <cstring>

namespace {

// Gathers the dictionary and title records of a form, either through the indexes of the open
// catalogue or from two files that load takes into memory. Both ways end in a FormRecords, so the
// code that uses one need not know where it came from. On the archive side load has to run first:
// it sorts the dictionary by its four key bytes, and find, which the function returned by lookup
// also goes through, searches by halves and depends on that order.
bool same_form(const uint8_t* key, const uint8_t code[2]) {
    return key[0] == code[0] && key[1] == code[1];
}

// The four bytes from DD_FORM are form code, field and subfield. memcmp takes them as unsigned, so
// field 200 sorts after field 19 and the subfields of a field stay together.
bool key_before(const DataDictRecord& a, const DataDictRecord& b) {
    return std::memcmp(a.bytes + DD_FORM, b.bytes + DD_FORM, 4) < 0;
}

} // namespace

FormRecords catalogue_form(const uint8_t code[2]) {
    FormRecords f;
    f.code[0] = code[0];
    f.code[1] = code[1];
    // The member starts as zero bytes, while a form without a DocNo record must show spaces.
    f.docno.fill(' ');

    IndexFile& ix = entry_index_file(DATADICT_ENTRY);
    RecordFile& data = entry_data_file(DATADICT_ENTRY);
    uint8_t key[MAX_KEY_LEN] = {code[0], code[1]};
    int32_t rec = 0;
    if (find_prefix(ix, rec, key, 2) && same_form(key, code)) {
        // find_prefix may stand on any record of the form: back to its first.
        while (prev_key(ix, rec, key) && same_form(key, code)) {
        }
        // When the walk back ended on a key of the preceding form, this step returns to the first
        // record of the wanted one.
        bool ok = next_key(ix, rec, key);
        while (ok && same_form(key, code)) {
            DataDictRecord r;
            get_rec(data, rec, r.bytes);
            f.dictionary.push_back(r);
            ok = next_key(ix, rec, key);
        }
    }

    uint8_t docno_key[MAX_KEY_LEN] = {code[0], code[1]};
    if (find_key(entry_index_file(DOCNO_ENTRY), rec, docno_key)) {
        get_rec(entry_data_file(DOCNO_ENTRY), rec, f.docno.data());
        f.has_docno = true;
    }
    return f;
}

bool read_live_records(const std::string& path, int rec_len,
                       std::vector<std::vector<uint8_t>>& out) {
    out.clear();
    // The loop below looks at record[0] to record[3], and a length of zero would break the
    // division.
    if (rec_len <= 4) return false;
    const int fd = platform::file_open(path, platform::OPEN_READ);
    if (fd < 0) return false;
    const int64_t length = platform::file_length(fd);
    bool ok = length >= 0 && platform::file_seek(fd, rec_len, SEEK_SET) == rec_len;
    // Whole records only: 200 bytes at 61 a record give 3, the header and records 1 and 2, and the
    // last 17 bytes are left out.
    const int64_t records = ok ? length / rec_len : 0;
    std::vector<uint8_t> record(static_cast<size_t>(rec_len));
    for (int64_t n = 1; ok && n < records; ++n) {
        // A short read makes the result false, since the loop runs only when records is at least
        // 2; out keeps what was gathered before it.
        if (platform::file_read(fd, record.data(), record.size()) != rec_len) {
            ok = false;
            break;
        }
        if (record[0] == 0 && record[1] == 0 && record[2] == 0 && record[3] == 0)
            out.push_back(record);
    }
    platform::file_close(fd);
    // A file holding no more than its header has no records: that is no
    // failure.
    return ok || records <= 1;
}

bool ArchiveForms::load(const std::string& dir, std::string& why) {
    // Cleared before any reading, so a failed load leaves no records of an earlier directory
    // behind.
    dictionary_.clear();
    docno_.clear();
    std::vector<std::vector<uint8_t>> records;
    const std::string dict_path = dir + "/DataDict.dat";
    if (!read_live_records(dict_path, DATADICT_BYTES, records)) {
        why = "cannot read " + dict_path;
        return false;
    }
    for (const auto& r : records) {
        DataDictRecord d;
        std::memcpy(d.bytes, r.data(), DATADICT_BYTES);
        dictionary_.push_back(d);
    }
    // As the unique index orders them; of two records with one key, the
    // first in the file counts.
    std::stable_sort(dictionary_.begin(), dictionary_.end(), key_before);
    // unique compares neighbours only, so it needs the sort above. Two keys are equal when neither
    // comes before the other.
    dictionary_.erase(std::unique(dictionary_.begin(), dictionary_.end(),
                                  [](const DataDictRecord& a, const DataDictRecord& b) {
                                      return !key_before(a, b) && !key_before(b, a);
                                  }),
                      dictionary_.end());

    if (read_live_records(dir + "/DocNo.dat", DOCNO_RECORD_BYTES, records)) {
        for (const auto& r : records) {
            DocNoRecord d;
            std::memcpy(d.data(), r.data(), DOCNO_RECORD_BYTES);
            docno_.push_back(d);
        }
        std::stable_sort(docno_.begin(), docno_.end(),
                         [](const DocNoRecord& a, const DocNoRecord& b) {
                             return std::memcmp(a.data() + 4, b.data() + 4, 2) < 0;
                         });
    }
    return true;
}

FormRecords ArchiveForms::form(const uint8_t code[2]) const {
    FormRecords f;
    f.code[0] = code[0];
    f.code[1] = code[1];
    f.docno.fill(' ');
    for (const DataDictRecord& r : dictionary_)
        if (same_form(r.bytes + DD_FORM, code)) f.dictionary.push_back(r);
    // docno_ may hold two records of one form. The stable sort kept them in file order, so
    // stopping at the first match takes the earlier one.
    for (const DocNoRecord& d : docno_) {
        if (same_form(d.data() + 4, code)) {
            f.docno = d;
            f.has_docno = true;
            break;
        }
    }
    return f;
}

// The pointer leads into dictionary_ and is good only until the next load or the end of this
// object.
const DataDictRecord* ArchiveForms::find(const uint8_t key[4]) const {
    DataDictRecord probe{};
    std::memcpy(probe.bytes + DD_FORM, key, 4);
    // lower_bound gives the first record not before the key, which may be a later key or the end;
    // hence the comparison after it.
    auto it = std::lower_bound(dictionary_.begin(), dictionary_.end(), probe, key_before);
    if (it == dictionary_.end() || std::memcmp(it->bytes + DD_FORM, key, 4) != 0) return nullptr;
    return &*it;
}

DictLookup ArchiveForms::lookup() const {
    // The function holds this object's address, so the object must outlive it and stay in place.
    // On false, record is left untouched.
    return [this](const uint8_t key[4], uint8_t record[DATADICT_BYTES]) {
        const DataDictRecord* r = find(key);
        if (r == nullptr) return false;
        std::memcpy(record, r->bytes, DATADICT_BYTES);
        return true;
    };
}
