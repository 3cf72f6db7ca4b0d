// Adding to an archive in place: the plan, the repair and the writing, in
// the order archive_append.h gives.
#include "tools/addocs/archive_append.h"

#include "tools/mkarchive/archive_files.h"

#include "archive/dictionary.h"
#include "archive/layout.h"
#include "archive/packed_record.h"
#include "archive/scramble.h"
#include "platform/platform.h"
#include "store/btree.h"
#include "store/btree_check.h"
#include "store/catalogue.h"
#include "store/durable_file.h"
#include "store/record_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <set>

namespace archive {

namespace {

// Documents written between two syncs: a reader finds them a batch at a
// time, and a batch is never more than this many records or bytes.
constexpr size_t BATCH_DOCUMENTS = 512;
// 4 << 20 is 4,194,304. carry_out tests the size before it takes a record, so the record that
// reaches this mark is the last of its batch.
constexpr size_t BATCH_BYTES = 4 << 20;

// The catalogue entries an archive holds files of (TIndex has none).
constexpr int ARCHIVE_ENTRIES[] = {DOCNO_ENTRY, DOCNO_GROUP_ENTRY, DATADICT_ENTRY, INDEXDUP_ENTRY,
                                   TBL_ENTRY};

// The length 4 is given because the characters are not taken to end in a zero byte.
std::string digits_of(const uint8_t code[2]) {
    char d[4];
    form_code_digits(code, d);
    return std::string(d, 4);
}

std::string error_text(int err) { return std::strerror(err); }

std::string in(const std::string& dir, const std::string& name) {
    // An archive copied from DOS may carry its names in another case.
    return platform::resolve_path(dir + "/" + name);
}

// A form whose digits are 0123 has its layout in DECF0123.001.
std::string layout_path(const std::string& dir, const uint8_t code[2]) {
    return in(dir, "DECF" + digits_of(code) + ".001");
}

// Reads the whole file or returns false. After a false the content of out is not to be relied on:
// it is empty when the open failed, but may be partly filled when a read did.
bool slurp(const std::string& path, std::vector<uint8_t>& out) {
    out.clear();
    const int fd = platform::file_open(path, platform::OPEN_READ);
    if (fd < 0) return false;
    const int64_t n = platform::file_length(fd);
    bool ok = n >= 0;
    if (ok) {
        out.resize(static_cast<size_t>(n));
        int64_t done = 0;
        while (ok && done < n) {
            // One read may bring less than was asked for, so each goes on from done until n bytes
            // are there.
            const long got =
                platform::file_read_at(fd, out.data() + done, static_cast<size_t>(n - done), done);
            // A count of 0 before n bytes means that the file has become shorter since its length
            // was taken: a failure, not an end.
            if (got <= 0)
                ok = false;
            else
                done += got;
        }
    }
    platform::file_close(fd);
    return ok;
}

// A file opened for writing at given places: every transfer whole or an
// error, never a short count taken for done.
struct OpenFile {
    // -1 stands for "nothing open". The destructor closes the descriptor, so an OpenFile must not
    // be copied: both copies would close the same one.
    int fd = -1;
    std::string path;
    // The caller's own message string, which has to outlive this object. carry_out lets its two
    // files share one.
    std::string& why;
    explicit OpenFile(std::string& w) : why(w) {}
    ~OpenFile() { close(); }
    // Always returns false, so that a caller can write "return test || fail(...)". It reads errno
    // and so must be called before anything else can change it.
    bool fail(const std::string& what) {
        why = what + " " + path + ": " + error_text(errno);
        return false;
    }
    bool open(const std::string& p) {
        path = p;
        fd = platform::file_open(p, platform::OPEN_READ_WRITE);
        return fd >= 0 || fail("cannot open");
    }
    // Seeks once; each further write of the loop goes on where the last one stopped. With n at 0
    // it writes nothing and succeeds.
    bool write_at(int64_t at, const void* data, size_t n) {
        if (platform::file_seek(fd, at, SEEK_SET) != at) return fail("cannot write");
        size_t done = 0;
        while (done < n) {
            const long put =
                platform::file_write(fd, static_cast<const uint8_t*>(data) + done, n - done);
            if (put <= 0) {
                // A write that takes no bytes need not set errno, so the message is given "no
                // space" instead of some older error.
                if (put == 0) errno = ENOSPC;
                return fail("cannot write");
            }
            done += static_cast<size_t>(put);
        }
        return true;
    }
    bool sync() { return platform::file_sync(fd) || fail("cannot force to the disk"); }
    int64_t length() { return platform::file_length(fd); }
    // May be called twice: the reset to -1 keeps the destructor from closing a number that another
    // file may have by then.
    void close() {
        if (fd >= 0) platform::file_close(fd);
        fd = -1;
    }
};

// Writes bytes as the file at path: beside it first, forced to the disk,
// then renamed over it.
bool replace_whole(const std::string& path, const std::vector<uint8_t>& bytes, std::string& why) {
    // What an earlier writer left beside this path is removed first. The archive's lock makes this
    // run the one writer.
    remove_stale_temporaries(path);
    DurableFile out;
    if (!out.open(path, why)) return false;
    // The length comes from the vector, so zero bytes in the content are written like any others.
    // A return before commit leaves the file at path as it was.
    if (!out.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), why))
        return false;
    return out.commit(why);
}

// The form codes of the live DocNo records.
std::set<uint16_t> docno_forms(const std::string& dir) {
    std::set<uint16_t> out;
    std::vector<uint8_t> b;
    if (!slurp(in(dir, "DocNo.dat"), b)) return out;
    // Starts one record in, since record 0 is the header, and passes over a cut last record. A
    // live record has 0 in its first four bytes, and bytes 4 and 5 are the form code: 0x12 and
    // 0x34 give 0x1234.
    for (size_t at = DOCNO_BYTES; at + DOCNO_BYTES <= b.size(); at += DOCNO_BYTES)
        if (get_le32(b.data() + at) == 0)
            out.insert(static_cast<uint16_t>(b[at + 4] << 8 | b[at + 5]));
    return out;
}

// High byte first, as docno_forms builds its set, so that keys from either can be looked up in the
// other.
uint16_t code_key(const uint8_t code[2]) { return static_cast<uint16_t>(code[0] << 8 | code[1]); }

// Takes off spaces only, not tabs. Text that is all spaces becomes "", so a blank title equals an
// empty one.
std::string trimmed_left(const std::string& s) {
    const size_t i = s.find_first_not_of(' ');
    return i == std::string::npos ? std::string() : s.substr(i);
}

// Cuts or fills to five characters: "AB" becomes "AB" with three spaces, "ABCDEFG" becomes
// "ABCDE". Groups that differ only after the fifth character therefore count as the same.
std::string padded_group(const std::string& g) {
    std::string out = g.substr(0, 5);
    out.resize(5, ' ');
    return out;
}

// What tells a field of the sources from the archive's, or "" when they
// are the same.
std::string field_difference(const FieldDef& a, const FieldDef& s) {
    // The first difference found is the one reported; a is the archive's field and s the sources'.
    // Labels and headings are compared without their leading spaces.
    if (a.type != s.type) return "its type";
    if (a.length != s.length) return "its length";
    if (a.max_occurrences != s.max_occurrences) return "its occurrences";
    if (a.base != s.base) return "its offset";
    if (a.stride != s.stride) return "its stride";
    if (a.flags != s.flags) return "its flags";
    if (a.word != s.word) return "its word";
    if (trimmed_left(a.label) != trimmed_left(s.label)) return "its label";
    if (trimmed_left(a.heading) != trimmed_left(s.heading)) return "its heading";
    if (a.summary_width != s.summary_width || a.summary_position != s.summary_position)
        return "its summary column";
    return "";
}

// Field 12 with subfield 3 gives "12.3"; subfield 0 means none and gives "12".
std::string ref_text(const FieldDef& d) {
    return std::to_string(d.field) + (d.subfield ? "." + std::to_string(d.subfield) : "");
}

// The record of the archive at address, as VELOR.OVR stores it; empty
// when none can be read there.
std::vector<uint8_t> stored_at(int fd, int64_t length, int32_t address) {
    // The header is read and descrambled in a copy, just to learn the length. The record is then
    // read again from its start and returned still scrambled, because plan_append compares it with
    // what stored_record would write.
    std::vector<uint8_t> header(PACKED_HEADER_BYTES);
    // This also turns away -1, the address that stands for "no record".
    if (address < 0 || address + PACKED_HEADER_BYTES > length ||
        platform::file_read_at(fd, header.data(), header.size(), address) != PACKED_HEADER_BYTES)
        return {};
    descramble_block(header.data(), header.size());
    const int32_t n = packed_length_field(header.data());
    // The length comes from the file, so it is held to the limits of a record and to the file's
    // end before it is used as a size. The sum is made in 64 bits, as an address near 2 GiB plus a
    // length would overflow 32.
    if (n < PACKED_MIN_BYTES || n > PACKED_BYTES || address + int64_t{n} > length) return {};
    std::vector<uint8_t> out(static_cast<size_t>(n));
    if (platform::file_read_at(fd, out.data(), out.size(), address) != n) return {};
    return out;
}

// Appends records to a catalogue data file at its end (never into a free
// record: a reader may still reach one through an older index), forced
// to the disk with the header's count.
bool append_records(int e, const std::vector<std::vector<uint8_t>>& records, std::string& why) {
    // With nothing to add the file is not even opened, and its header stays untouched.
    if (records.empty()) return true;
    const std::string path = entry_data_path(e);
    RecordFile f;
    open_file(f, path.c_str(), catalogue_entry(e).rec_len);
    // An open that fell back to read-only is a failure here. It has set no errno of its own, so
    // EACCES is put in the message; the file is open in that case and has to be closed.
    if (!op_ok || f.read_only) {
        why = "cannot write " + path + ": " + error_text(op_ok ? EACCES : errno);
        if (op_ok) close_file(f);
        return false;
    }
    // next_rec is the number after the last record: from 10, three records take 10, 11 and 12 and
    // leave it at 13.
    for (const std::vector<uint8_t>& r : records) put_rec(f, f.next_rec++, r.data());
    // The header with the new count is written after the records it counts, and the one sync that
    // follows covers both.
    f.saved_count = f.next_rec;
    write_header(f);
    const bool synced = platform::file_sync(f.handle);
    // Kept now, because close_file may change errno before the message is made.
    const int err = errno;
    close_file(f);
    if (!synced) why = "cannot force " + path + " to the disk: " + error_text(err);
    return synced;
}

// Entry e's index built whole from its data file and renamed over the
// archive's.
bool rebuild_index(int e, std::string& why) {
    // Works from the data file alone, so the records must already be in it: callers append first
    // and rebuild afterwards. Until the new index is in place, readers go on with the old one.
    const CatalogueEntry& ce = catalogue_entry(e);
    const std::string dpath = entry_data_path(e), ipath = entry_index_path(e);
    RecordFile data;
    open_file(data, dpath.c_str(), ce.rec_len);
    if (!op_ok) {
        why = "cannot read " + dpath + ": " + error_text(errno);
        return false;
    }
    IndexFile ix;
    build_index(data, ix, ipath.c_str(), ce.key_len, ce.duplicates, ce.key_offset);
    // Both the result and errno are kept before the two closes, which may change them.
    const bool built = op_ok;
    const int err = errno;
    if (built) {
        ix.read_only = true; // whole and in place: nothing more goes into it
        close_index(ix);
    }
    // Nothing was written to the data file here either, so it is closed under the same mark as the
    // index.
    data.read_only = true;
    close_file(data);
    if (!built) why = "cannot build " + ipath + ": " + error_text(err);
    return built;
}

// Goes from the cheap tests to the costly one: the index exists, its own structure holds, and it
// agrees with the records of the data file. A data file that cannot be opened also gives false;
// rebuild_index then meets the same failure and reports it.
bool index_sound(int e) {
    const CatalogueEntry& ce = catalogue_entry(e);
    const std::string dpath = entry_data_path(e), ipath = entry_index_path(e);
    if (!platform::file_exists(ipath)) return false;
    if (!index_fault(ipath.c_str(), ce.key_len, ce.duplicates).empty()) return false;
    RecordFile data;
    open_file(data, dpath.c_str(), ce.rec_len);
    if (!op_ok) return false;
    // Passing the data file is what makes this more than a look at the index by itself: its
    // entries are held against the records.
    const IndexCheck c =
        check_index_file(ipath.c_str(), ce.key_len, ce.duplicates, &data, ce.key_offset);
    data.read_only = true;
    close_file(data);
    return c.sound();
}

// Removes the temporaries that writers which are gone left in dir.
int sweep_temporaries(const std::string& dir) {
    int before = 0;
    std::set<std::string> finals;
    for (const platform::DirEntry& e : platform::list_directory(dir)) {
        // "DocNo.dat.tmp-17" is a temporary of DocNo.dat. A name that begins with ".tmp-" has no
        // file it could belong to and is left alone.
        const size_t at = e.name.find(".tmp-");
        if (e.kind != platform::EntryKind::file || at == std::string::npos || at == 0) continue;
        ++before;
        finals.insert(e.name.substr(0, at));
    }
    // Goes by final name, and the set holds each name once, however many temporaries it has.
    for (const std::string& f : finals) remove_stale_temporaries(dir + "/" + f);
    // Counted anew instead of taking the removals for granted, so the number reported is of files
    // that are really gone.
    int after = 0;
    for (const platform::DirEntry& e : platform::list_directory(dir))
        if (e.kind == platform::EntryKind::file && e.name.find(".tmp-") != std::string::npos &&
            e.name.find(".tmp-") != 0)
            ++after;
    return before - after;
}

// A cut last entry of RBA.dat (a write that stopped short) becomes "no
// record": no reader took its bytes for an address, since readers read
// whole entries only.
bool complete_address_table(const std::string& dir, std::vector<std::string>& notes,
                            std::string& why) {
    const std::string path = in(dir, "RBA.dat");
    // An archive without the table needs no repair: carry_out creates the file when there are
    // documents to add.
    if (!platform::file_exists(path)) return true;
    OpenFile f(why);
    if (!f.open(path)) return false;
    const int64_t n = f.length();
    if (n % 4 == 0) return true;
    const uint8_t none[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    // With 4102 bytes, 4102 % 4 is 2, so four bytes go to offset 4100 and the file ends at 4104.
    // The four 0xFF bytes read as -1, the value that plan_append takes for "no document".
    if (!f.write_at(n - n % 4, none, sizeof none) || !f.sync()) return false;
    notes.push_back("RBA.dat ended in a cut entry: completed as no record");
    return true;
}

// DataDict records of a form a killed run was adding that got no DocNo
// record: they go on the free list, so that the form comes whole or not at
// all when it is given again. A form the archive holds otherwise without a
// DocNo record is left as it is.
bool free_orphan_records(const std::string& dir, const std::vector<std::string>& adding,
                         std::vector<std::string>& notes, std::string& why) {
    // Only forms named in the lock file's line can lose records. Codes that are not four
    // characters long or do not parse are passed over.
    std::set<uint16_t> being_added;
    for (const std::string& code : adding) {
        uint8_t c[2];
        if (code.size() == 4 && form_code_from_text(code.c_str(), c)) being_added.insert(code_key(c));
    }
    // The usual case: the last writer was not in the middle of adding a form, so the dictionary is
    // not read at all.
    if (being_added.empty()) return true;
    const std::set<uint16_t> forms = docno_forms(dir);
    const std::string path = entry_data_path(DATADICT_ENTRY);
    if (!platform::file_exists(path)) return true;
    RecordFile f;
    open_file(f, path.c_str(), DATADICT_BYTES);
    if (!op_ok) {
        why = "cannot read " + path + ": " + error_text(errno);
        return false;
    }
    std::set<uint16_t> orphans;
    uint8_t r[DATADICT_BYTES];
    // Record 0 is the header, so the records begin at 1.
    for (int32_t n = 1; n < rec_count(f); ++n) {
        get_rec(f, n, r);
        const uint16_t code = code_key(r + DD_FORM);
        // Three kinds are kept: records already on the free list, those of a form that has its
        // DocNo record, and those of a form the killed run was not adding.
        if (get_le32(r) != 0 || forms.count(code) || !being_added.count(code)) continue;
        // Tested only once there is a record to free, so a read-only dictionary without orphans is
        // no error.
        if (f.read_only) {
            close_file(f);
            why = "cannot write " + path + ": " + error_text(EACCES);
            return false;
        }
        // The record takes the old head of the free list as its link and becomes the head itself:
        // with the head at 7, freeing record 12 writes 7 into it and sets the head to 12.
        put_le32(r, f.free_head);
        put_rec(f, n, r);
        f.free_head = n;
        f.free_count += 1;
        orphans.insert(code);
    }
    if (orphans.empty()) {
        close_file(f);
        return true;
    }
    // The list's new head and count reach the file only here, after the linked records, and one
    // sync covers them all.
    write_header(f);
    const bool synced = platform::file_sync(f.handle);
    const int err = errno;
    close_file(f);
    if (!synced) {
        why = "cannot force " + path + " to the disk: " + error_text(err);
        return false;
    }
    // Reported once for each form, however many of its records were freed.
    for (uint16_t code : orphans) {
        const uint8_t c[2] = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
        notes.push_back("the dictionary records of form " + digits_of(c) +
                        ", which never got its DocNo record, were freed");
    }
    return true;
}

} // namespace

// Loads what plan_append compares the sources with. A form whose adding was cut short is dropped
// from the list, so the plan treats it as new and adds all of its fields again.
bool read_archive_state(const std::string& dir, ArchiveState& state, std::string& why) {
    state = ArchiveState{};
    if (!read_archive_forms(dir, state.forms, why)) return false;
    // Only a form with its DocNo record is in the archive.
    const std::set<uint16_t> complete = docno_forms(dir);
    auto& forms = state.forms.forms;
    forms.erase(std::remove_if(forms.begin(), forms.end(),
                               [&](const Form& f) { return !complete.count(code_key(f.code)); }),
                forms.end());
    std::vector<uint8_t> rba;
    const std::string rba_path = in(dir, "RBA.dat");
    // A missing table is no error: it counts as one without entries, that is, an archive without
    // documents.
    if (platform::file_exists(rba_path) && !slurp(rba_path, rba)) {
        why = "cannot read " + rba_path;
        return false;
    }
    // The division drops a cut last entry, which can still be there under --check, where no repair
    // has run. The index of an entry is the document's number, its value the offset in VELOR.OVR,
    // or -1 for none.
    state.addresses.resize(rba.size() / 4);
    for (size_t i = 0; i < state.addresses.size(); ++i)
        state.addresses[i] = get_le32(rba.data() + 4 * i);
    const int fd = platform::file_open(in(dir, "VELOR.OVR"), platform::OPEN_READ);
    if (fd < 0) {
        why = "cannot read " + in(dir, "VELOR.OVR") + ": " + error_text(errno);
        return false;
    }
    // plan_append adds the new records to this length to test the 2 GiB limit, and carry_out
    // refuses to go on if the file has become shorter than it.
    state.data_length = platform::file_length(fd);
    platform::file_close(fd);
    return true;
}

// Decides everything and writes nothing: the first fault in the sources ends it with a reason and
// the line. The plan points into sources and state instead of copying them.
bool plan_append(const std::string& dir, const ArchiveState& state, const Archive& sources,
                 bool replace, AppendPlan& plan, SourceError& err) {
    plan = AppendPlan{};
    auto refuse = [&](const std::string& file, int line, const std::string& reason) {
        err = {file, line, reason};
        return false;
    };
    for (const Form& f : sources.forms) {
        AppendPlan::FormChange change;
        change.form = &f;
        const Form* old = find_form(state.forms, f.code);
        const std::string code = digits_of(f.code);
        if (!old) {
            // A new form brings all its fields, and its layout if the sources have one.
            change.is_new = true;
            for (const FieldDef& d : f.fields) change.fields.push_back(&d);
            change.layout = f.layout.present;
        } else {
            if (trimmed_left(old->title) != trimmed_left(f.title))
                return refuse("forms.txt", f.line,
                              "form " + code + " has another title in the archive");
            if (padded_group(old->group) != padded_group(f.group))
                return refuse("forms.txt", f.line,
                              "form " + code + " has another group in the archive");
            // Each field the archive has must be in the sources too, and unchanged, because the
            // records already stored were packed by these definitions.
            for (const FieldDef& a : old->fields) {
                const FieldDef* s = find_field(f, a.field, a.subfield);
                if (!s)
                    return refuse("forms.txt", f.line,
                                  "form " + code + " lacks its field " + ref_text(a) +
                                      " of the archive (a field stays once it is there)");
                const std::string what = field_difference(a, *s);
                if (!what.empty())
                    return refuse("forms.txt", s->line,
                                  "field " + ref_text(*s) + " of form " + code + " changes " +
                                      what + " from the archive's");
            }
            // What is left after those tests can only be additions.
            for (const FieldDef& d : f.fields)
                if (!find_field(*old, d.field, d.subfield)) change.fields.push_back(&d);
            if (f.layout.present) {
                std::vector<uint8_t> there;
                slurp(layout_path(dir, f.code), there);
                // Compared byte for byte, so an identical layout is not written again. If the file
                // is not there, the left side is empty and the layout counts as changed.
                change.layout = there != layout_file_bytes(f);
            }
            // A form that is merely repeated in the sources stays out of the plan, and so out of
            // the report.
            if (change.fields.empty() && !change.layout) continue;
        }
        plan.forms.push_back(std::move(change));
    }

    for (const CodeTable& t : sources.tables) {
        const CodeTable* old = nullptr;
        for (const CodeTable& x : state.forms.tables)
            if (x.number == t.number) old = &x;
        for (const TableItem& it : t.items) {
            const TableItem* there = nullptr;
            // Stops at the first item with the same code. Without such a table in the archive old
            // is null, the loop does not run and each item counts as new.
            for (size_t i = 0; old && i < old->items.size() && !there; ++i)
                if (old->items[i].code == trimmed_left(it.code)) there = &old->items[i];
            if (!there) {
                plan.items.push_back({t.number, &it});
            } else if (there->text != trimmed_left(it.text)) {
                // --replace does not reach code tables: it gives new versions to documents only.
                return refuse("tables.txt", it.line,
                              "its code stands in table " + std::to_string(t.number) +
                                  " of the archive with another text");
            }
        }
    }

    // Open for the whole loop, to compare stored records; each return from inside the loop has to
    // close it first.
    const int fd = platform::file_open(in(dir, "VELOR.OVR"), platform::OPEN_READ);
    if (fd < 0) return refuse(in(dir, "VELOR.OVR"), 0, "cannot be read: " + error_text(errno));
    std::map<uint16_t, std::vector<FieldDescriptor>> descriptors;
    std::vector<uint8_t> record;
    std::string why;
    for (const Document& d : sources.documents) {
        // The sources' form goes first because it may have fields that the archive's lacks and
        // that this document already uses.
        const Form* f = find_form(sources, d.form);
        if (!f) f = find_form(state.forms, d.form);
        if (!f) {
            platform::file_close(fd);
            return refuse("documents.txt", d.line, "document of unknown form " + digits_of(d.form));
        }
        // Descriptors are worked out once for each form and used again for its other documents.
        auto at = descriptors.find(code_key(f->code));
        if (at == descriptors.end())
            at = descriptors.emplace(code_key(f->code), descriptors_of(*f)).first;
        // The record is built here in full, though only its size and bytes are compared, so that a
        // document which cannot be stored is refused before anything has been written.
        if (!stored_record(*f, at->second, d, record, why)) {
            platform::file_close(fd);
            return refuse("documents.txt", d.line,
                          "document " + std::to_string(d.number) + ": " + why);
        }
        // A number past the end of the table counts as absent, just like an entry of -1.
        const bool there = static_cast<size_t>(d.number) < state.addresses.size() &&
                           state.addresses[static_cast<size_t>(d.number)] != -1;
        if (there) {
            // Equal stored bytes mean the same document, which is skipped even with --replace, so
            // running the same sources twice adds nothing. A record that cannot be read gives an
            // empty vector and counts as different.
            if (stored_at(fd, state.data_length, state.addresses[static_cast<size_t>(d.number)]) ==
                record) {
                ++plan.unchanged;
                continue;
            }
            if (!replace) {
                platform::file_close(fd);
                return refuse("documents.txt", d.line,
                              "document " + std::to_string(d.number) +
                                  " is in the archive already (--replace gives it a new version)");
            }
        }
        // The last value marks a new version. It too is appended: the old record stays where it
        // is, and only the address changes.
        plan.documents.push_back({&d, f, there});
        plan.data_bytes += static_cast<int64_t>(record.size());
    }
    platform::file_close(fd);
    // Added in 64 bits and held to 2,147,483,647, the largest address an entry of RBA.dat can
    // carry.
    if (state.data_length + plan.data_bytes > std::numeric_limits<int32_t>::max())
        return refuse(
            "documents.txt", 0,
            "the documents would take VELOR.OVR past the 2 GiB that its 32-bit addresses reach");
    return true;
}

// Makes one text serve both modes: the verbs change with check, the counts come from the plan. The
// line about documents is always there, even for none, so a run never ends without a word.
std::vector<std::string> describe_plan(const AppendPlan& plan, bool check) {
    std::vector<std::string> out;
    const std::string add = check ? "would add " : "added ";
    const std::string write = check ? "would write " : "wrote ";
    for (const AppendPlan::FormChange& c : plan.forms) {
        const std::string code = digits_of(c.form->code);
        if (c.is_new)
            out.push_back(add + "form " + code + " (" + std::to_string(c.fields.size()) +
                          " fields" + (c.layout ? ", its layout" : ", no layout") + ")");
        else if (!c.fields.empty())
            out.push_back(add + std::to_string(c.fields.size()) + " fields to form " + code);
        // The layout of a new form is already named in the form's own line, so this is for changed
        // forms only.
        if (!c.is_new && c.layout) out.push_back(write + "a new layout of form " + code);
    }
    if (!plan.items.empty())
        out.push_back(add + std::to_string(plan.items.size()) + " code-table items");
    int versions = 0;
    // Adds up the flags: of 5 documents with 2 new versions, the text says 3 added and 2 given a
    // new version.
    for (const AppendPlan::DocumentAdd& d : plan.documents) versions += d.new_version;
    const int added = static_cast<int>(plan.documents.size()) - versions;
    std::string docs = add + std::to_string(added) + " documents";
    if (versions)
        docs += ", " + std::string(check ? "would give " : "gave ") + std::to_string(versions) +
                " a new version";
    if (plan.unchanged)
        docs += "; " + std::to_string(plan.unchanged) + " already there as they are";
    out.push_back(docs);
    return out;
}

// The line for the lock file: new forms 0012 and 0345 give "forms 0012 0345", no new form gives
// "". parse_adding_forms reads it by position, so the two have to change together.
std::string adding_forms_line(const AppendPlan& plan) {
    std::string line;
    for (const AppendPlan::FormChange& c : plan.forms)
        if (c.is_new) line += " " + digits_of(c.form->code);
    return line.empty() ? line : "forms" + line;
}

std::vector<std::string> parse_adding_forms(const std::string& line) {
    std::vector<std::string> out;
    // With 0 as its second argument, rfind looks at the start of the line only. Any other line, an
    // empty one included, names no forms.
    if (line.rfind("forms ", 0) != 0) return out;
    // Four digits and a space make steps of five: "forms 0012 0345" is 15 long, giving codes at 6
    // and 11, and 16 ends the loop. A code cut short at the end is dropped.
    for (size_t at = 6; at + 4 <= line.size(); at += 5) out.push_back(line.substr(at, 4));
    return out;
}

// Meant to run under the writer's lock, before the state is read. It ends at the first step that
// fails, and notes then holds what was done up to there.
bool repair_archive(const std::string& dir, const std::vector<std::string>& adding_forms,
                    std::vector<std::string>& notes, std::string& why) {
    const int swept = sweep_temporaries(dir);
    if (swept > 0)
        notes.push_back("removed " + std::to_string(swept) +
                        " temporary files of a writer that is gone");
    if (!complete_address_table(dir, notes, why)) return false;
    // Comes before the indexes are checked, so that they are held against the dictionary as it
    // will stay, with the orphans already freed.
    if (!free_orphan_records(dir, adding_forms, notes, why)) return false;
    for (int e : ARCHIVE_ENTRIES) {
        // An entry without a data file has nothing to index and is passed over. A sound index is
        // left alone, so a repair of a whole archive rewrites none.
        if (!platform::file_exists(entry_data_path(e)) || index_sound(e)) continue;
        if (!rebuild_index(e, why)) return false;
        const std::string name = entry_index_path(e);
        notes.push_back(name.substr(name.find_last_of('/') + 1) +
                        " did not hold every record of its data file: built anew");
    }
    return true;
}

// Writes the plan so that whatever can be found is complete: each step puts in place what the next
// one refers to. A failure returns at once with the reason in why; the steps before it stay done.
bool carry_out(const std::string& dir, const ArchiveState& state, const AppendPlan& plan,
               const std::function<bool(const std::string&)>& noting_forms, std::string& why) {
    // 1. Layouts, each whole or not at all.
    for (const AppendPlan::FormChange& c : plan.forms)
        if (c.layout &&
            !replace_whole(layout_path(dir, c.form->code), layout_file_bytes(*c.form), why))
            return false;

    // 2, 3. The dictionary, then the forms' DocNo records.
    std::vector<std::vector<uint8_t>> dict, docno;
    // For a form the archive has, fields holds just the added ones and no DocNo record is made.
    for (const AppendPlan::FormChange& c : plan.forms) {
        for (const FieldDef* d : c.fields) {
            // Makes a record of that many zero bytes, which the next line fills in.
            dict.emplace_back(DATADICT_BYTES);
            datadict_record(*c.form, *d, dict.back().data());
        }
        if (c.is_new) {
            docno.emplace_back(DOCNO_BYTES);
            docno_record(*c.form, docno.back().data());
        }
    }
    const std::string adding = adding_forms_line(plan);
    // Has to be in the lock file before the first dictionary record is written. If the run is
    // killed before the DocNo record is there, the next run's repair learns from this line which
    // records to free.
    if (!adding.empty() && !noting_forms(adding)) {
        why = "cannot write the lock file: " + error_text(errno);
        return false;
    }
    // The new records are on the disk before the index that leads to them takes the old one's
    // place.
    if (!dict.empty() &&
        (!append_records(DATADICT_ENTRY, dict, why) || !rebuild_index(DATADICT_ENTRY, why)))
        return false;
    // The DocNo record is what makes a form part of the archive, so it follows the dictionary. Two
    // indexes lie over this one data file, and both are built again.
    if (!docno.empty() &&
        (!append_records(DOCNO_ENTRY, docno, why) || !rebuild_index(DOCNO_ENTRY, why) ||
         !rebuild_index(DOCNO_GROUP_ENTRY, why)))
        return false;
    // Cleared only now that the forms are complete. A kill just before this does no harm: the
    // repair passes over forms that have their DocNo record.
    if (!adding.empty() && !noting_forms("")) {
        why = "cannot write the lock file: " + error_text(errno);
        return false;
    }

    // 4. Code-table items.
    std::vector<std::vector<uint8_t>> items;
    for (const AppendPlan::ItemAdd& a : plan.items) {
        items.emplace_back(TBL_BYTES);
        tbl_record(a.table, *a.item, items.back().data());
    }
    if (!items.empty() &&
        (!append_records(TBL_ENTRY, items, why) || !rebuild_index(TBL_ENTRY, why)))
        return false;

    // 5. Documents, a batch at a time.
    if (plan.documents.empty()) return true;
    OpenFile data(why), table(why);
    if (!data.open(in(dir, "VELOR.OVR"))) return false;
    const std::string rba_path = in(dir, "RBA.dat");
    if (!platform::file_exists(rba_path)) {
        // Starts the table empty; the first batch gives it its entries.
        const int fd = platform::file_create_new(rba_path, 0666);
        if (fd < 0) {
            why = "cannot create " + rba_path + ": " + error_text(errno);
            return false;
        }
        platform::file_close(fd);
    }
    if (!table.open(rba_path)) return false;
    // Where the next record goes. It is carried forward in memory and grows by each batch that has
    // been written.
    int64_t end = data.length();
    int64_t entries = table.length() / 4; // whole entries: the repair left no cut one
    // Records are only ever added to these files, so a shorter one means that the plan no longer
    // fits the archive.
    if (end < state.data_length || entries < 0) {
        why = "VELOR.OVR or RBA.dat is shorter than it was a moment ago";
        return false;
    }
    // The table as it is (the lock keeps it so), kept up to date batch by
    // batch.
    std::vector<uint8_t> table_bytes;
    if (!slurp(rba_path, table_bytes)) {
        why = "cannot read " + rba_path;
        return false;
    }
    // Cut to whole entries, so that an offset in this copy is always the number times four.
    table_bytes.resize(size_t(entries) * 4);
    std::map<uint16_t, std::vector<FieldDescriptor>> descriptors;
    std::vector<uint8_t> bytes, record;
    std::vector<std::pair<int32_t, int32_t>> addresses; // document, address
    size_t next = 0;
    while (next < plan.documents.size()) {
        bytes.clear();
        addresses.clear();
        // Both limits are tested before a record is taken, when a new batch is still empty. So
        // each batch gets at least one document, and addresses.front() further down is valid.
        for (; next < plan.documents.size() && addresses.size() < BATCH_DOCUMENTS &&
               bytes.size() < BATCH_BYTES;
             ++next) {
            const AppendPlan::DocumentAdd& a = plan.documents[next];
            auto at = descriptors.find(code_key(a.form->code));
            if (at == descriptors.end())
                at = descriptors.emplace(code_key(a.form->code), descriptors_of(*a.form)).first;
            // Built a second time, as plan_append kept only the sizes: the memory in use stays
            // near that of one batch, however many documents there are.
            if (!stored_record(*a.form, at->second, *a.document, record, why)) return false;
            // Must come before the address is narrowed to 32 bits below.
            if (end + static_cast<int64_t>(bytes.size() + record.size()) >
                std::numeric_limits<int32_t>::max()) {
                why = "VELOR.OVR would pass the 2 GiB that its 32-bit addresses reach";
                return false;
            }
            // The address is the file's end plus what the batch already holds: with end at 1000
            // and 300 bytes gathered, the next record is at 1300.
            addresses.emplace_back(a.document->number,
                                   static_cast<int32_t>(end + static_cast<int64_t>(bytes.size())));
            bytes.insert(bytes.end(), record.begin(), record.end());
        }
        // The records first, whole on the disk before anything points at
        // them.
        if (!data.write_at(end, bytes.data(), bytes.size()) || !data.sync()) return false;
        end += static_cast<int64_t>(bytes.size());
        // Then their addresses, all of the batch in one write over the
        // span of the table they fall in (the entries between written again
        // as they are, "no record" past the table's end): a station reading
        // the table meanwhile finds the batch there or not, never a part of
        // it, so what it finds is always the documents added up to some
        // point.
        int32_t low = addresses.front().first, high = low;
        // The documents may come in any order of number, so the span is found from the smallest
        // and the largest.
        for (const auto& [number, address] : addresses) {
            low = std::min(low, number);
            high = std::max(high, number);
        }
        // Past the table's end the span starts at its end: no gap is left
        // for the file system to fill with zeros (address 0 is a record).
        if (high >= entries) low = std::min<int32_t>(low, int32_t(entries));
        // With 100 entries and documents 105 and 107, low becomes 100 and the span covers 100 to
        // 107, 32 bytes at offset 400. The entries in between that get no address keep their 0xFF
        // bytes and read as "no record".
        std::vector<uint8_t> span(static_cast<size_t>(high - low + 1) * 4, 0xFF);
        // How many entries of the span the table already has. With 100 entries and documents 98
        // and 101 it is min(100, 102) - 98 = 2, so 98 and 99 are copied; for a span wholly past
        // the end it is 0.
        const int64_t known = std::min<int64_t>(entries, high + 1) - low;
        if (known > 0)
            std::memcpy(span.data(), table_bytes.data() + size_t(low) * 4, size_t(known) * 4);
        // Goes over the copied entries, which is how a new version takes the place of the old
        // address.
        for (const auto& [number, address] : addresses)
            put_le32(span.data() + size_t(number - low) * 4, address);
        if (!table.write_at(int64_t{low} * 4, span.data(), span.size()) || !table.sync())
            return false;
        if (table_bytes.size() < size_t(high + 1) * 4) table_bytes.resize(size_t(high + 1) * 4, 0xFF);
        // The copy in memory follows only after the write has succeeded, so the next batch fills
        // its gaps with what the file really holds.
        std::memcpy(table_bytes.data() + size_t(low) * 4, span.data(), span.size());
        // Grows only when the batch went past the end; new versions of old documents leave it as
        // it is.
        entries = std::max<int64_t>(entries, int64_t{high} + 1);
    }
    return true;
}

} // namespace archive
