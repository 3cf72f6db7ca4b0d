// Reading an archive's files back into the archive model (for dumparchive).
#include "tools/mkarchive/archive_files.h"

#include "archive/dictionary.h"
#include "archive/layout.h"
#include "archive/packed_record.h"
#include "archive/scramble.h"
#include "store/record_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace archive {

namespace {

bool slurp(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// dir/name, or the file whose name differs only in case.
std::string find_file(const std::string& dir, const std::string& name) {
    std::string exact = dir + "/" + name;
    if (fs::exists(exact)) return exact;
    std::error_code ec;
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (lower(e.path().filename().string()) == lower(name)) return e.path().string();
    return exact;
}

// The live records (first four bytes zero) of a record file, in order.
bool live_records(const std::string& path, int length, std::vector<std::vector<uint8_t>>& out, std::string& why) {
    std::vector<uint8_t> bytes;
    if (!slurp(path, bytes)) {
        why = "cannot read " + path;
        return false;
    }
    for (size_t at = static_cast<size_t>(length); at + static_cast<size_t>(length) <= bytes.size(); at += static_cast<size_t>(length))
        if (bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 0 && bytes[at + 3] == 0)
            out.emplace_back(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + length));
    return true;
}

std::string left_trimmed(const uint8_t* p, int n) {
    int i = 0;
    while (i < n && p[i] == ' ') ++i;
    return std::string(reinterpret_cast<const char*>(p + i), static_cast<size_t>(n - i));
}


Form& form_for(Archive& a, const uint8_t code[2]) {
    for (Form& f : a.forms)
        if (f.code[0] == code[0] && f.code[1] == code[1]) return f;
    a.forms.emplace_back();
    std::memcpy(a.forms.back().code, code, 2);
    return a.forms.back();
}

std::string digits(const uint8_t code[2]) {
    char d[4];
    form_code_digits(code, d);
    return std::string(d, 4);
}

bool read_layout(const std::string& path, Form& f, std::string& why) {
    std::vector<uint8_t> b;
    if (!slurp(path, b)) return true; // a form without layout file
    auto bad = [&](const char* what) {
        why = path + ": " + what;
        return false;
    };
    if (b.size() < LAYOUT_TRAILER_BYTES) return bad("shorter than its trailer");
    const uint8_t* t = b.data() + b.size() - LAYOUT_TRAILER_BYTES;
    Layout& l = f.layout;
    l.present = true;
    l.trailer_word = static_cast<uint16_t>(get_le16(t));
    int nf = static_cast<uint16_t>(get_le16(t + 2)), nc = static_cast<uint16_t>(get_le16(t + 4));
    if (nf > MAX_LAYOUT_ENTRIES || nc > MAX_COLOURS) return bad("more than 384 fields or 20 colours");
    int64_t tables = static_cast<int64_t>(b.size()) - LAYOUT_TRAILER_BYTES - int64_t{LAYOUT_ENTRY_BYTES} * nf -
                     int64_t{COLOUR_ENTRY_BYTES} * nc;
    if (tables < 0 || tables % PAGE_BYTES != 0) return bad("its size does not fit whole pages and its tables");
    for (int64_t p = 0; p < tables / PAGE_BYTES; ++p) {
        Page page;
        const uint8_t* img = b.data() + p * PAGE_BYTES;
        for (int r = 0; r < PAGE_ROWS; ++r)
            for (int c = 0; c < PAGE_COLS; ++c) {
                page.chars[r][c] = img[(r * PAGE_COLS + c) * 2];
                page.colours[r][c] = img[(r * PAGE_COLS + c) * 2 + 1];
            }
        l.pages.push_back(page);
    }
    const uint8_t* c = b.data() + tables;
    for (int i = 0; i < nc; ++i, c += COLOUR_ENTRY_BYTES) {
        ColourEntry e;
        std::memcpy(e.bytes, c, COLOUR_ENTRY_BYTES);
        Colour col;
        col.attribute = e.attribute();
        col.name.assign(reinterpret_cast<const char*>(e.name()), CE_NAME_BYTES);
        while (!col.name.empty() && col.name.back() == 0) col.name.pop_back();
        l.colours.push_back(col);
    }
    for (int i = 0; i < nf; ++i, c += LAYOUT_ENTRY_BYTES) {
        LayoutEntry e;
        std::memcpy(e.bytes, c, LAYOUT_ENTRY_BYTES);
        Place p;
        p.field = e.field();
        p.subfield = e.subfield();
        p.occurrence = e.occurrence();
        p.page = e.page();
        p.row = e.row();
        p.column = e.column();
        p.width = e.width();
        p.height = e.height();
        l.places.push_back(p);
    }
    return true;
}

// Walks a record's items as unpacking does, but reports what it meets
// instead of stopping at it.
bool check_items(const uint8_t* p, int32_t n, const std::vector<FieldDescriptor>& d, std::string& why) {
    int32_t pos = PACKED_HEADER_BYTES;
    while (pos < n) {
        if (p[pos] == PACK_END) {
            if (pos + 1 != n) {
                why = "bytes after the end of record";
                return false;
            }
            return true;
        }
        if (p[pos] != PACK_FIELD || pos + 1 >= n) {
            why = "unexpected byte " + std::to_string(p[pos]) + " at offset " + std::to_string(pos);
            return false;
        }
        uint8_t field = static_cast<uint8_t>(p[pos + 1] - PACK_BIAS), sub = 0, occ = 0;
        pos += 2;
        if (pos + 1 < n && p[pos] == PACK_SUBFIELD) sub = static_cast<uint8_t>(p[pos + 1] - PACK_BIAS), pos += 2;
        if (pos + 1 < n && p[pos] == PACK_OCCURRENCE) occ = static_cast<uint8_t>(p[pos + 1] - PACK_BIAS), pos += 2;
        const FieldDescriptor* f = nullptr;
        for (const FieldDescriptor& x : d)
            if (x.field == field && x.subfield == sub) {
                f = &x;
                break;
            }
        const std::string name =
            "field " + std::to_string(field) + (sub ? "." + std::to_string(sub) : "");
        if (!f) {
            why =
                name + ": the record holds a value of it, and the dictionary does not describe it";
            return false;
        }
        if (occ >= f->max_occurrences) {
            why = name + ": the record holds its occurrence " + std::to_string(occ) +
                  ", past occ=" + std::to_string(f->max_occurrences) + " of the dictionary";
            return false;
        }
        int32_t start = pos;
        bool text = left_aligned_type(f->type);
        while (pos < n && (p[pos] > 10 || (text && p[pos] == 0))) ++pos;
        if (pos - start > f->length) {
            why = name + ": the record holds a value of " + std::to_string(pos - start) +
                  " bytes, longer than len=" + std::to_string(f->length) + " of the dictionary";
            return false;
        }
    }
    why = "no end byte";
    return false;
}

bool read_documents(const std::string& dir, Archive& a, std::string& why) {
    std::vector<uint8_t> rba, data;
    if (!slurp(find_file(dir, "RBA.dat"), rba)) {
        why = "cannot read RBA.dat";
        return false;
    }
    if (!slurp(find_file(dir, "VELOR.OVR"), data)) {
        why = "cannot read VELOR.OVR";
        return false;
    }
    std::vector<uint8_t> packed(PACKED_BYTES), buffer(DOCUMENT_BYTES);
    for (size_t n = 0; n + 1 <= rba.size() / 4; ++n) {
        int32_t at = get_le32(rba.data() + 4 * n);
        if (at == -1) continue;
        std::string where = "document " + std::to_string(n) + ": ";
        if (at < 0 || static_cast<size_t>(at) + PACKED_HEADER_BYTES > data.size()) {
            why = where + "address outside VELOR.OVR";
            return false;
        }
        std::memcpy(packed.data(), data.data() + at, PACKED_HEADER_BYTES);
        descramble_block(packed.data(), PACKED_HEADER_BYTES);
        int32_t len = packed_length_field(packed.data());
        if (len < PACKED_MIN_BYTES || len > PACKED_BYTES || static_cast<size_t>(at) + static_cast<size_t>(len) > data.size()) {
            why = where + "bad record length";
            return false;
        }
        std::memcpy(packed.data(), data.data() + at, static_cast<size_t>(len));
        descramble_block(packed.data(), static_cast<size_t>(len));
        const uint8_t* p = packed.data();
        char number[7] = {};
        std::memcpy(number, p + 1, 6);
        if (p[0] != PACK_RECORD_START || std::strtol(number, nullptr, 10) != static_cast<long>(n)) {
            why = where + "the record does not start with its own number";
            return false;
        }
        Document d;
        d.number = static_cast<int32_t>(n);
        for (int i = 0; i < 4; ++i) {
            uint8_t c = p[12 + i] == ' ' ? '0' : p[12 + i];
            if (c < '0' || c > '9') {
                why = where + "bad form code";
                return false;
            }
            d.form[i / 2] = static_cast<uint8_t>(d.form[i / 2] | ((c - '0') << (i % 2 ? 0 : 4)));
        }
        for (int i = 0; i < 3; ++i) d.dates.created[i] = static_cast<uint8_t>(p[16 + i] - PACK_BIAS);
        for (int i = 0; i < 4; ++i) d.dates.packed[i] = static_cast<uint8_t>(p[19 + i] - PACK_BIAS);
        const Form* f = find_form(a, d.form);
        if (!f) {
            why = where + "form " + digits(d.form) + " has no dictionary";
            return false;
        }
        std::vector<FieldDescriptor> desc = descriptors_of(*f);
        if (!check_items(p, len, desc, why)) {
            why = "document " + std::to_string(n) + " of form " + digits(d.form) + ", " + why;
            return false;
        }
        std::memset(buffer.data(), ' ', buffer.size());
        PackContext ctx;
        ctx.packed = p;
        ctx.document = buffer.data();
        ctx.doc_no = d.number;
        std::memcpy(ctx.form_code, d.form, 2);
        ctx.descriptors = desc.data();
        ctx.descriptor_count = static_cast<int16_t>(desc.size());
        ctx.packed_capacity = len;
        unpack_record(ctx);
        d.values = values_of(*f, buffer.data());
        a.documents.push_back(std::move(d));
    }
    return true;
}

} // namespace

bool read_archive(const std::string& dir, Archive& a, std::string& why) {
    return read_archive_forms(dir, a, why) && read_documents(dir, a, why);
}

bool read_archive_forms(const std::string& dir, Archive& a, std::string& why) {
    a = Archive{};
    std::vector<std::vector<uint8_t>> recs;
    if (!live_records(find_file(dir, "DocNo.dat"), DOCNO_BYTES, recs, why)) return false;
    for (const auto& r : recs) {
        Form& f = form_for(a, r.data() + 4);
        f.group.assign(reinterpret_cast<const char*>(r.data() + 6), 5);
        f.title = left_trimmed(r.data() + 11, 40);
    }
    recs.clear();
    if (!live_records(find_file(dir, "DataDict.dat"), DATADICT_BYTES, recs, why)) return false;
    for (const auto& r : recs) {
        DataDictRecord rec;
        std::memcpy(rec.bytes, r.data(), DATADICT_BYTES);
        Form& f = form_for(a, rec.form_code());
        FieldDef d;
        d.field = rec.field();
        d.subfield = rec.subfield();
        d.type = rec.type();
        d.flags = rec.flags();
        d.length = rec.length();
        d.max_occurrences = rec.max_occurrences();
        d.base = rec.base();
        d.stride = rec.stride();
        d.word = rec.word();
        d.label = d.subfield ? left_trimmed(rec.bytes + DD_LABEL + 1, 14) : left_trimmed(rec.bytes + DD_LABEL, 15);
        d.heading = left_trimmed(rec.bytes + DD_HEADING, DD_HEADING_BYTES);
        d.summary_width = rec.summary_width();
        d.summary_position = rec.summary_position();
        f.fields.push_back(d);
    }
    for (Form& f : a.forms) {
        std::sort(f.fields.begin(), f.fields.end(), [](const FieldDef& x, const FieldDef& y) {
            return (x.field << 8 | x.subfield) < (y.field << 8 | y.subfield);
        });
        if (!read_layout(find_file(dir, "DECF" + digits(f.code) + ".001"), f, why)) return false;
    }
    recs.clear();
    if (!live_records(find_file(dir, "Tbl.dat"), TBL_BYTES, recs, why)) return false;
    for (const auto& r : recs) {
        int number = 0;
        for (int i = 0; i < 3; ++i) {
            uint8_t c = r[4 + static_cast<size_t>(i)];
            if (c >= 0x80 && c <= 0x89) number = number * 10 + (c - 0x80);
            else if (c >= '0' && c <= '9') number = number * 10 + (c - '0');
        }
        auto it = std::find_if(a.tables.begin(), a.tables.end(), [&](const CodeTable& t) { return t.number == number; });
        if (it == a.tables.end()) it = a.tables.insert(a.tables.end(), CodeTable{number, {}});
        it->items.push_back({left_trimmed(r.data() + 7, 5), left_trimmed(r.data() + 12, 40)});
    }
    return true;
}

} // namespace archive
