// Writing the archive model as the station's files, through the record and
// index layers.
#include "tools/mkarchive/archive_files.h"

#include "archive/dictionary.h"
#include "archive/layout.h"
#include "archive/packed_record.h"
#include "archive/scramble.h"
#include "store/btree.h"
#include "store/record_file.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace archive {

namespace {

void put16(uint8_t* p, int v) { put_u16(p, static_cast<uint16_t>(v)); }

// Right-aligned in width bytes, blank-filled on the left.
void put_right(uint8_t* at, int width, const std::string& v) {
    std::memset(at, ' ', static_cast<size_t>(width));
    size_t n = std::min(v.size(), static_cast<size_t>(width));
    std::memcpy(at + width - n, v.data() + v.size() - n, n);
}

std::string form_digits(const uint8_t code[2]) {
    char d[4];
    form_code_digits(code, d);
    return std::string(d, 4);
}

// Buffered sequential writer of a plain file, in writes of STREAM_BUFFER
// bytes: the page cache then holds the file in large pieces, as a file
// copied or read in whole is held (small writes leave it in single pages,
// which every later reader of the file pays for).
constexpr size_t STREAM_BUFFER = size_t(4) << 20;

struct Stream {
    std::FILE* f = nullptr;
    std::unique_ptr<char[]> buffer;
    bool open(const std::string& path) {
        f = std::fopen(path.c_str(), "wb");
        if (f) {
            // Given by the caller: a buffer the library allocates itself
            // takes the file system's block size whatever size is asked.
            buffer.reset(new char[STREAM_BUFFER]);
            std::setvbuf(f, buffer.get(), _IOFBF, STREAM_BUFFER);
        }
        return f != nullptr;
    }
    bool write(const void* p, size_t n) { return std::fwrite(p, 1, n, f) == n; }
    bool close() {
        bool ok = std::fclose(f) == 0;
        f = nullptr;
        return ok;
    }
    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    // A stream left open on a failure is closed before its buffer goes.
    ~Stream() {
        if (f) std::fclose(f);
    }
};

struct Writer {
    std::string tmp;
    std::string& why;
    std::vector<std::string> made; // file names inside tmp

    std::string path(const std::string& name) {
        made.push_back(name);
        return tmp + "/" + name;
    }
    bool fail(const std::string& w) {
        why = w;
        return false;
    }
};

bool write_docno(Writer& w, const Archive& a) {
    RecordFile data;
    IndexFile ix, grp;
    create_file(data, w.path("DocNo.dat").c_str(), DOCNO_BYTES);
    if (!op_ok) return w.fail("cannot create DocNo.dat");
    create_index(ix, w.path("DocNo.ndx").c_str(), 2, 0);
    if (!op_ok) return w.fail("cannot create DocNo.ndx");
    create_index(grp, w.path("DocNoGrp.ndx").c_str(), 5, 1);
    if (!op_ok) return w.fail("cannot create DocNoGrp.ndx");
    for (const Form& f : a.forms) {
        uint8_t r[DOCNO_BYTES];
        docno_record(f, r);
        int32_t n = new_rec(data);
        put_rec(data, n, r);
        insert_key(ix, n, r + 4);
        insert_key(grp, n, r + 6);
    }
    close_index(grp);
    close_index(ix);
    close_file(data);
    return true;
}

} // namespace

DataDictRecord datadict_record(const uint8_t form_code[2], const FieldDef& d) {
    DataDictRecord record;
    uint8_t* r = record.bytes;
    std::memset(r, ' ', DATADICT_BYTES);
    std::memset(r, 0, 4);
    std::memcpy(r + DD_FORM, form_code, 2);
    r[DD_FIELD] = d.field;
    r[DD_SUBFIELD] = d.subfield;
    if (d.subfield == 0)
        put_right(r + DD_LABEL, 15, d.label);
    else
        put_right(r + DD_LABEL + 1, 14, d.label);
    r[DD_TYPE] = d.type;
    r[DD_FLAGS] = d.flags;
    put16(r + DD_LENGTH, d.length);
    r[DD_MAX_OCC] = d.max_occurrences;
    r[43] = 0;
    put16(r + DD_BASE, d.base);
    put16(r + DD_STRIDE, d.stride);
    put16(r + DD_WORD, d.word);
    put_right(r + DD_HEADING, DD_HEADING_BYTES, d.heading);
    r[DD_SUM_WIDTH] = d.summary_width;
    r[DD_SUM_POS] = d.summary_position;
    r[72] = 0;
    return record;
}

namespace {

bool write_datadict(Writer& w, const Archive& a) {
    RecordFile data;
    IndexFile ix;
    create_file(data, w.path("DataDict.dat").c_str(), DATADICT_BYTES);
    if (!op_ok) return w.fail("cannot create DataDict.dat");
    create_index(ix, w.path("DataDict.ndx").c_str(), 4, 0);
    if (!op_ok) return w.fail("cannot create DataDict.ndx");
    for (const Form& f : a.forms)
        for (const FieldDef& d : f.fields) {
            DataDictRecord r = datadict_record(f.code, d);
            int32_t n = new_rec(data);
            put_rec(data, n, r.bytes);
            insert_key(ix, n, r.bytes + DD_FORM);
        }
    close_index(ix);
    close_file(data);
    return true;
}

bool write_indexdup(Writer& w) {
    RecordFile data;
    IndexFile ix;
    create_file(data, w.path("INDEXDUP.dat").c_str(), INDEXDUP_BYTES);
    if (!op_ok) return w.fail("cannot create INDEXDUP.dat");
    create_index(ix, w.path("INDEXDUP.ndx").c_str(), 4, 1);
    if (!op_ok) return w.fail("cannot create INDEXDUP.ndx");
    close_index(ix);
    close_file(data);
    return true;
}

bool write_tbl(Writer& w, const Archive& a) {
    RecordFile data;
    IndexFile ix;
    create_file(data, w.path("Tbl.dat").c_str(), TBL_BYTES);
    if (!op_ok) return w.fail("cannot create Tbl.dat");
    create_index(ix, w.path("Tbl.ndx").c_str(), 8, 0);
    if (!op_ok) return w.fail("cannot create Tbl.ndx");
    for (const CodeTable& t : a.tables)
        for (const TableItem& it : t.items) {
            uint8_t r[TBL_BYTES];
            tbl_record(t.number, it, r);
            int32_t n = new_rec(data);
            put_rec(data, n, r);
            insert_key(ix, n, r + 4);
        }
    close_index(ix);
    close_file(data);
    return true;
}

bool write_layout(Writer& w, const Form& f) {
    Stream s;
    if (!s.open(w.path("DECF" + form_digits(f.code) + ".001"))) return w.fail("cannot create a layout file");
    const std::vector<uint8_t> bytes = layout_file_bytes(f);
    const bool ok = s.write(bytes.data(), bytes.size());
    if (!s.close() || !ok) return w.fail("cannot write the layout file of form " + form_digits(f.code));
    return true;
}

bool write_documents(Writer& w, const Archive& a, const DocumentSource& next) {
    Stream data;
    if (!data.open(w.path("VELOR.OVR"))) return w.fail("cannot create VELOR.OVR");
    std::vector<int32_t> rba;
    std::vector<uint8_t> packed;
    const uint8_t* last_form = nullptr;
    std::vector<FieldDescriptor> descriptors;
    int64_t at = 0;
    Document doc;
    while (next(doc)) {
        const Form* f = find_form(a, doc.form);
        if (!f) return w.fail("document " + std::to_string(doc.number) + " of an unknown form");
        if (last_form != f->code) {
            descriptors = descriptors_of(*f);
            last_form = f->code;
        }
        std::string reason;
        if (!stored_record(*f, descriptors, doc, packed, reason))
            return w.fail("document " + std::to_string(doc.number) + ": " + reason);
        const auto n = static_cast<int64_t>(packed.size());
        if (at + n > std::numeric_limits<int32_t>::max())
            return w.fail("the document data file would pass the 2 GiB that 32-bit addresses reach");
        if (static_cast<size_t>(doc.number) >= rba.size()) rba.resize(static_cast<size_t>(doc.number) + 1, -1);
        if (rba[static_cast<size_t>(doc.number)] != -1)
            return w.fail("document " + std::to_string(doc.number) + " given twice");
        rba[static_cast<size_t>(doc.number)] = static_cast<int32_t>(at);
        if (!data.write(packed.data(), packed.size()))
            return w.fail("cannot write VELOR.OVR (disk full?)");
        at += n;
    }
    if (!data.close()) return w.fail("cannot write VELOR.OVR (disk full?)");
    Stream table;
    if (!table.open(w.path("RBA.dat"))) return w.fail("cannot create RBA.dat");
    std::vector<uint8_t> bytes(rba.size() * 4);
    for (size_t i = 0; i < rba.size(); ++i) put_le32(bytes.data() + 4 * i, rba[i]);
    if (!table.write(bytes.data(), bytes.size()) || !table.close()) return w.fail("cannot write RBA.dat");
    return true;
}

// The temporary directory, removed on every way out while it exists.
std::string g_tmp;

} // namespace

std::string table_number_bytes(int number) {
    if (number == 0) return "  0";
    std::string s = "   ";
    for (int i = 2; i >= 0 && number > 0; --i, number /= 10) s[static_cast<size_t>(i)] = static_cast<char>(0x80 + number % 10);
    return s;
}

void docno_record(const Form& f, uint8_t* r) {
    std::memset(r, ' ', DOCNO_BYTES);
    std::memset(r, 0, 4);
    std::memcpy(r + 4, f.code, 2);
    std::memset(r + 6, ' ', 5);
    std::memcpy(r + 6, f.group.data(), std::min<size_t>(f.group.size(), 5));
    put_right(r + 11, 40, f.title);
}

void datadict_record(const Form& f, const FieldDef& d, uint8_t* r) {
    std::memcpy(r, datadict_record(f.code, d).bytes, DATADICT_BYTES);
}

void tbl_record(int table, const TableItem& item, uint8_t* r) {
    std::memset(r, 0, 4);
    const std::string number = table_number_bytes(table);
    std::memcpy(r + 4, number.data(), 3);
    put_right(r + 7, 5, item.code);
    put_right(r + 12, 40, item.text);
}

std::vector<uint8_t> layout_file_bytes(const Form& f) {
    const Layout& l = f.layout;
    std::vector<uint8_t> out;
    auto add = [&out](const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); };
    for (const Page& p : l.pages) {
        uint8_t image[PAGE_BYTES];
        for (int r = 0; r < PAGE_ROWS; ++r)
            for (int c = 0; c < PAGE_COLS; ++c) {
                image[(r * PAGE_COLS + c) * 2] = p.chars[r][c];
                image[(r * PAGE_COLS + c) * 2 + 1] = p.colours[r][c];
            }
        add(image, sizeof image);
    }
    for (const Colour& c : l.colours) {
        ColourEntry e{};
        e.bytes[CE_ATTR] = c.attribute;
        std::memcpy(e.bytes + CE_NAME, c.name.data(),
                    std::min<size_t>(c.name.size(), CE_NAME_BYTES));
        add(e.bytes, sizeof e.bytes);
    }
    for (const Place& p : l.places) {
        const FieldDef* d = find_field(f, p.field, p.subfield);
        LayoutEntry e{};
        e.set_place(p.field, p.subfield, p.occurrence, p.page, p.row, p.column, p.width, p.height);
        // What the loading step would put there, as the data-entry side
        // keeps it.
        if (d) {
            e.set_type(d->type);
            e.set_word(d->word);
            e.set_flags(d->flags);
            e.set_offset(static_cast<int16_t>(p.occurrence * d->stride + d->base));
            e.set_stride(d->stride);
            e.set_length(d->length);
            e.set_max_occurrences(d->max_occurrences);
            e.set_summary_width(d->summary_width);
            e.set_summary_position(d->summary_position);
        }
        add(e.bytes, sizeof e.bytes);
    }
    uint8_t trailer[LAYOUT_TRAILER_BYTES];
    put16(trailer, l.trailer_word);
    put16(trailer + 2, static_cast<int>(l.places.size()));
    put16(trailer + 4, static_cast<int>(l.colours.size()));
    add(trailer, sizeof trailer);
    return out;
}

bool stored_record(const Form& f, const std::vector<FieldDescriptor>& descriptors,
                   const Document& doc, std::vector<uint8_t>& out, std::string& why) {
    std::vector<uint8_t> buffer(DOCUMENT_BYTES);
    fill_document(f, doc, buffer.data());
    out.resize(PACKED_BYTES);
    const char* reason = "";
    const int32_t n = pack_record(buffer.data(), doc.number, doc.form, descriptors.data(),
                                  static_cast<int>(descriptors.size()), doc.dates, out.data(),
                                  PACKED_BYTES, &reason);
    if (n < 0) {
        why = reason;
        out.clear();
        return false;
    }
    out.resize(static_cast<size_t>(n));
    descramble_block(out.data(), out.size());
    return true;
}

bool write_archive(const Archive& a, const DocumentSource& documents, const std::string& out_dir, std::string& why) {
    std::error_code ec;
    fs::create_directories(out_dir, ec);
    if (!fs::is_directory(out_dir)) {
        why = "cannot create the directory " + out_dir;
        return false;
    }
    std::string pattern = out_dir + "/.mkarchive-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data())) {
        why = "cannot make a temporary directory in " + out_dir;
        return false;
    }
    Writer w{name.data(), why, {}};
    g_tmp = w.tmp;
    bool was_initialised = store_initialised();
    if (!was_initialised) init_index();
    bool ok = write_docno(w, a) && write_datadict(w, a) && write_indexdup(w) && write_tbl(w, a);
    for (const Form& f : a.forms)
        if (ok && f.layout.present) ok = write_layout(w, f);
    ok = ok && write_documents(w, a, documents);
    if (!was_initialised) done_index();
    if (ok)
        for (const std::string& n : w.made) {
            fs::rename(w.tmp + "/" + n, out_dir + "/" + n, ec);
            if (ec) {
                why = "cannot move " + n + " into " + out_dir + ": " + ec.message();
                ok = false;
                break;
            }
        }
    fs::remove_all(w.tmp, ec);
    g_tmp.clear();
    return ok;
}

void remove_unfinished_archive() {
    if (g_tmp.empty()) return;
    std::error_code ec;
    fs::remove_all(g_tmp, ec);
    g_tmp.clear();
}

bool write_archive(const Archive& a, const std::string& out_dir, std::string& why) {
    size_t i = 0;
    return write_archive(
        a,
        [&](Document& d) {
            if (i >= a.documents.size()) return false;
            d = a.documents[i++];
            return true;
        },
        out_dir, why);
}

} // namespace archive
