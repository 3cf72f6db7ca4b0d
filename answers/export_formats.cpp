// The export formats: CSV, text and JSON Lines of one document at a time.
#include "answers/export_formats.h"

#include "charset/blank.h"
#include "charset/charset.h"

#include <algorithm>
#include <cassert>
#include <set>

namespace {

// Writes stored documents as CSV rows, labelled text or JSON lines. make_export_form comes first:
// it turns a form's dictionary into the descriptors, unique names and summary columns that the
// writers read. A writer then fetches each value with export_value, which strips the padding and
// has reading_text put the rest into reading order. CSV takes the summary columns and their first
// occurrence, while text and JSON walk the groups made by field_groups, with their repeated
// occurrences. A table ties each format's name to its functions, and export_document calls the
// writer through it.
constexpr uint8_t HARD_BREAK = 0x1F;  // a text field's line break
constexpr int SUMMARY_POSITIONS = 80; // positions 1 to 80 (the map holds 1 to 79)
constexpr int LABEL_BYTES = DD_LABEL_BYTES;

// A text of nothing but blanks gives an empty string, which the callers take as no label or
// heading.
std::string trimmed(std::string_view s) {
    size_t from = 0, to = s.size();
    while (from < to && is_blank(uint8_t(s[from]))) ++from;
    while (to > from && is_blank(uint8_t(s[to - 1]))) --to;
    return std::string(s.substr(from, to - from));
}

bool control_byte(uint8_t c) { return c < 0x20 || c == 0x7F; }

// One line of stored bytes in reading order, every byte of it: control
// bytes as the control characters themselves (each format writes them its
// own way).
std::string line_utf8(std::string_view stored, bool latin) {
    if (!latin) return charset::national_to_utf8(stored, true);
    std::string out;
    // Byte by byte, so that a control byte can go round codes_to_utf8 and stay what it is.
    for (char c : stored) {
        if (control_byte(uint8_t(c)))
            out += c;
        else
            out += charset::codes_to_utf8(std::string_view(&c, 1));
    }
    return out;
}

// National text of a record (a label, a heading, a title) in reading order:
// its padding, and any control byte, read as blanks.
std::string national_utf8(const uint8_t* bytes, int n) {
    // Works on a copy. Control bytes turn into blanks before the trimming, so those at either end
    // go with the padding.
    std::string b(reinterpret_cast<const char*>(bytes), size_t(n));
    for (char& c : b)
        if (control_byte(uint8_t(c))) c = ' ';
    return trimmed(charset::national_to_utf8(trimmed(b)));
}

// A name no other of its object has: the label; without one, the number;
// a label taken already gets "(field N)" or "(subfield N)" after it, which
// no occurrence number ("label 2") can be read as.
std::string unique_name(const std::string& label, int number, const char* what,
                        std::set<std::string>& used) {
    // If field 5 has no label it is named "5", and a later field 9 labelled "5" becomes "5 (field
    // 9)". Each round makes the name longer, so the loop ends even when the first addition is
    // taken as well.
    std::string name = label.empty() ? std::to_string(number) : label;
    while (used.count(name) != 0) name += " (" + std::string(what) + " " + std::to_string(number) + ")";
    used.insert(name);
    return name;
}

// A control character of a value as the text export shows it: its picture
// (U+2400-U+241F, U+2421 for DEL).
std::string with_control_pictures(const std::string& value) {
    std::string out;
    for (char c : value) {
        const auto b = static_cast<uint8_t>(c);
        // The line feed stays, because append_text_line splits the value there. A tab, 0x09,
        // becomes U+2409.
        if (b == '\n' || !control_byte(b))
            out += c;
        else
            charset::append_utf8(out, b == 0x7F ? char32_t(0x2421) : char32_t(0x2400 + b));
    }
    return out;
}

// The fields of the form grouped by field number, in dictionary order.
struct FieldGroup {
    uint8_t field = 0;
    std::vector<int> members; // indexes into ExportForm::fields
    int occurrences = 1;      // the most any member holds
};

std::vector<FieldGroup> field_groups(const ExportForm& form) {
    std::vector<FieldGroup> groups;
    for (size_t i = 0; i < form.fields.size(); ++i) {
        const FieldDescriptor& d = form.fields[i].descriptor;
        // Only the last group is compared, so the records of a field must stand together, as the
        // ascending order of the dictionary has them.
        if (groups.empty() || groups.back().field != d.field) {
            groups.push_back({});
            groups.back().field = d.field;
        }
        FieldGroup& g = groups.back();
        g.members.push_back(int(i));
        // Members holding 1, 3 and 2 occurrences give 3, so the writers have to pass over a member
        // that has no occurrence k.
        g.occurrences = std::max<int>(g.occurrences, d.max_occurrences);
    }
    return groups;
}

void append_csv_record(std::string& out, const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ',';
        out += csv_field(fields[i]);
    }
    // csv_field quotes a field that holds CR or LF, so a line break inside a value is not taken
    // for the end of the record.
    out += "\r\n";
}

std::string csv_row(const ExportForm& form, int32_t doc_no, const uint8_t* document) {
    // The document number and then form.columns in order, just as csv_header does it; the two must
    // change together. An empty value still takes its place, or the later ones would move under
    // the wrong heading.
    std::vector<std::string> fields{std::to_string(doc_no)};
    for (const ExportColumn& c : form.columns)
        fields.push_back(export_value(form.fields[size_t(c.field)].descriptor, document, 0));
    std::string out;
    append_csv_record(out, fields);
    return out;
}

void append_text_line(std::string& out, const std::string& label, const std::string& given) {
    // Done before the splitting, so the only control character left is the line feed.
    const std::string value = with_control_pictures(given);
    out += label + ": ";
    size_t from = 0;
    // Writes at least one line. Label "L" with the value "a\nb" gives "L: a" and then "b" indented
    // by two blanks, which sets it apart from a new label.
    for (;;) {
        const size_t end = value.find('\n', from);
        out += value.substr(from, end == std::string::npos ? std::string::npos : end - from);
        out += '\n';
        if (end == std::string::npos) break;
        out += "  ";
        from = end + 1;
    }
}

std::string text_document(const ExportForm& form, int32_t doc_no, const uint8_t* document) {
    std::string out;
    append_text_line(out, "سند", std::to_string(doc_no));
    append_text_line(out, "فرم",
                     form.title.empty() ? form.code_text : form.code_text + " " + form.title);
    for (const FieldGroup& g : field_groups(form)) {
        // Occurrences outside, members inside: all subfields of the first occurrence come before
        // those of the second.
        for (int k = 0; k < g.occurrences; ++k) {
            for (int i : g.members) {
                const ExportField& f = form.fields[size_t(i)];
                if (f.descriptor.max_occurrences <= k) continue;
                const std::string v = export_value(f.descriptor, document, k);
                if (v.empty()) continue;
                std::string label = f.label;
                // Numbers are shown from 1 and only where the group repeats. The second occurrence
                // of Street in Address is "Address 2/Street"; a field without a parent gets "Name
                // 2".
                if (g.occurrences > 1) {
                    const std::string n = std::to_string(k + 1);
                    label = f.parent.empty() ? f.name + " " + n : f.parent + " " + n + "/" + f.name;
                }
                append_text_line(out, label, v);
            }
        }
    }
    // An empty line parts one document from the next.
    out += '\n';
    return out;
}

// The members of a group at occurrence k as one JSON object, "" when none
// holds a value.
std::string json_object(const ExportForm& form, const FieldGroup& g, const uint8_t* document,
                        int k) {
    std::string out;
    for (int i : g.members) {
        const ExportField& f = form.fields[size_t(i)];
        if (f.descriptor.max_occurrences <= k) continue;
        const std::string v = export_value(f.descriptor, document, k);
        if (v.empty()) continue;
        // The first value found opens the object. An out that is still empty at the end tells
        // json_group that this occurrence holds nothing.
        out += out.empty() ? "{" : ",";
        out += json_string(f.name) + ":" + json_string(v);
    }
    return out.empty() ? out : out + "}";
}

// A group's JSON value, "" when it holds nothing.
std::string json_group(const ExportForm& form, const FieldGroup& g, const uint8_t* document) {
    // Any member would do to ask for grouped, since make_export_form sets it by field number.
    const ExportField& first = form.fields[size_t(g.members.front())];
    auto one = [&](int k) {
        if (first.grouped) return json_object(form, g, document, k);
        const std::string v = export_value(first.descriptor, document, k);
        return v.empty() ? v : json_string(v);
    };
    // Whether a list is written depends on what the form allows and not on the document: a
    // repeating field with one value is still a list.
    if (g.occurrences <= 1) return one(0);
    std::vector<std::string> items;
    // Gaps are kept so that a place in the list is the occurrence number, and only empty ones at
    // the end are dropped: "a", nothing, "c", nothing becomes ["a",null,"c"].
    for (int k = 0; k < g.occurrences; ++k) items.push_back(one(k));
    while (!items.empty() && items.back().empty()) items.pop_back();
    if (items.empty()) return {};
    std::string out = "[";
    for (size_t k = 0; k < items.size(); ++k) {
        if (k) out += ",";
        out += items[k].empty() ? "null" : items[k];
    }
    return out + "]";
}

std::string jsonl_document(const ExportForm& form, int32_t doc_no, const uint8_t* document) {
    std::string out =
        "{\"document\":" + std::to_string(doc_no) + ",\"form\":" + json_string(form.code_text);
    for (const FieldGroup& g : field_groups(form)) {
        const std::string v = json_group(form, g, document);
        if (v.empty()) continue;
        const ExportField& first = form.fields[size_t(g.members.front())];
        // A group may begin with a subfield, when subfield 0 is absent or only a label. The
        // field's name is then in parent, otherwise in name.
        out += "," + json_string(first.parent.empty() ? first.name : first.parent) + ":" + v;
    }
    return out + "}\n";
}

} // namespace

// The passes build on one another: labels by field number, then the fields that have subfields,
// then descriptors and names, and last the summary columns, which point into form.fields by index.
ExportForm make_export_form(const FormRecords& records) {
    ExportForm form;
    form.code[0] = records.code[0];
    form.code[1] = records.code[1];
    char digits[4];
    form_code_digits(records.code, digits);
    form.code_text.assign(digits, 4);
    if (records.has_docno)
        form.title = national_utf8(records.docno.data() + DOCNO_TITLE, DOCNO_TITLE_BYTES);
    form.descriptors.clear();

    // A field's label is that of its subfield-0 record, whatever its type.
    std::vector<std::string> field_label(256);
    for (const DataDictRecord& r : records.dictionary)
        if (r.subfield() == 0)
            field_label[r.field()] = national_utf8(r.bytes + DD_LABEL, LABEL_BYTES);

    // Collected ahead, because the record of subfield 0 comes before its subfields and must
    // already know that it belongs to a group.
    std::set<uint8_t> with_subfields;
    for (const DataDictRecord& r : records.dictionary)
        if (r.type() != TYPE_LABEL && r.subfield() != 0) with_subfields.insert(r.field());

    // JSON names: "document" and "form" are the object's own.
    std::set<std::string> top{"document", "form"};
    std::vector<std::string> top_name(256);
    std::vector<bool> named(256, false);
    std::set<std::string> inner;
    int inner_field = -1;
    for (const DataDictRecord& r : records.dictionary) {
        // Label records hold no value and become no field; past MAX_DICT_ENTRIES fields the rest
        // is left out.
        if (r.type() == TYPE_LABEL || form.fields.size() >= size_t(MAX_DICT_ENTRIES)) continue;
        ExportField f;
        f.descriptor = descriptor_from(dict_entry_from(r));
        form.descriptors.push_back(f.descriptor);
        const uint8_t n = r.field();
        // A field is named once, at its first record here. A second call would find the name taken
        // and add to it.
        if (!named[n]) {
            top_name[n] = unique_name(field_label[n], n, "field", top);
            named[n] = true;
        }
        f.grouped = with_subfields.count(n) != 0;
        if (inner_field != n) {
            // Subfield names need to differ only within their field. The field's own name is put
            // in first because subfield 0 uses it as its key in the same JSON object.
            inner = {top_name[n]};
            inner_field = n;
        }
        if (r.subfield() == 0) {
            f.name = top_name[n];
            f.label = f.name;
        } else {
            f.parent = top_name[n];
            f.name = unique_name(national_utf8(r.bytes + DD_LABEL + 1, LABEL_BYTES - 1),
                                 r.subfield(), "subfield", inner);
            f.label = f.parent + "/" + f.name;
        }
        form.fields.push_back(f);
    }

    // The summary's columns: positions from 1 while a stored field stands
    // there (the later of two) and the dictionary gives it a width.
    std::vector<int> at(SUMMARY_POSITIONS + 1, -1);
    for (size_t i = 0; i < form.fields.size(); ++i) {
        const int p = form.fields[i].descriptor.summary_position;
        // Positions are met in dictionary order, so a later field overwrites an earlier one at the
        // same place.
        if (p != 0 && p < SUMMARY_POSITIONS) at[size_t(p)] = int(i);
    }
    std::vector<int> width(SUMMARY_POSITIONS + 1, 0);
    std::vector<std::string> heading(SUMMARY_POSITIONS + 1);
    // Goes over the dictionary itself and not form.fields, so a label record can supply the width
    // and heading too.
    for (const DataDictRecord& r : records.dictionary) {
        const int p = r.summary_position();
        if (r.summary_width() != 0 && p >= 1 && p <= SUMMARY_POSITIONS) {
            width[size_t(p)] = r.summary_width();
            heading[size_t(p)] = national_utf8(r.bytes + DD_HEADING, DD_HEADING_BYTES);
        }
    }
    // Stops at the first gap: with positions 1, 2 and 4 in use, only 1 and 2 become columns.
    for (int p = 1; p < SUMMARY_POSITIONS && at[size_t(p)] >= 0 && width[size_t(p)] != 0; ++p) {
        ExportColumn c;
        c.field = at[size_t(p)];
        c.heading =
            heading[size_t(p)].empty() ? form.fields[size_t(c.field)].label : heading[size_t(p)];
        form.columns.push_back(c);
    }
    return form;
}

std::string reading_text(uint8_t type, std::string_view stored) {
    const bool latin = latin_type(type);
    // Only long text is split into lines; in other types a 0x1F byte goes through as a control
    // character.
    if (!long_text_type(type)) return line_utf8(stored, latin);
    std::vector<std::string_view> lines;
    size_t from = 0;
    // Runs one step past the last byte so that the line after the last break is added too. "B",
    // 0x1F, "A" gives the lines B and A; for national text they are then turned round and read A,
    // B.
    for (size_t i = 0; i <= stored.size(); ++i) {
        if (i == stored.size() || static_cast<uint8_t>(stored[i]) == HARD_BREAK) {
            lines.push_back(stored.substr(from, i - from));
            from = i + 1;
        }
    }
    // National text is kept in the reverse of its reading order, its last
    // line first.
    if (!latin) std::reverse(lines.begin(), lines.end());
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += line_utf8(lines[i], latin);
    }
    return out;
}

std::string export_value(const FieldDescriptor& d, const uint8_t* document, int occurrence) {
    const int32_t at = occurrence_offset(d, occurrence);
    // A negative offset means there is nothing to read for this occurrence; it is answered like an
    // empty value.
    if (d.length <= 0 || at < 0) return {};
    std::string_view bytes(reinterpret_cast<const char*>(document + at), size_t(d.length));
    // Only the padding goes: after a left-aligned value, before a
    // right-aligned one.
    if (left_aligned_type(d.type)) {
        while (!bytes.empty() && is_blank(uint8_t(bytes.back()))) bytes.remove_suffix(1);
    } else {
        while (!bytes.empty() && is_blank(uint8_t(bytes.front()))) bytes.remove_prefix(1);
    }
    // The text and JSON writers leave out a value that comes back empty.
    if (bytes.empty()) return {};
    return reading_text(d.type, bytes);
}

std::string csv_field(std::string_view text) {
    // Control bytes include CR and LF. A quote inside is doubled, so say "hi" becomes "say
    // ""hi""".
    const bool quoted = std::any_of(text.begin(), text.end(), [](char c) {
        return c == ',' || c == '"' || control_byte(static_cast<uint8_t>(c));
    });
    if (!quoted) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string json_string(std::string_view utf8) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (size_t i = 0; i < utf8.size(); ++i) {
        // Runs that need no escape go over whole.
        size_t end = i;
        // Bytes from 0x80 up are no control bytes, so UTF-8 sequences pass through unbroken.
        while (end < utf8.size() && !control_byte(static_cast<unsigned char>(utf8[end])) &&
               utf8[end] != '"' && utf8[end] != '\\')
            ++end;
        if (end > i) {
            out.append(utf8.data() + i, end - i);
            // The loop's own ++i then lands on the byte that ended the run.
            i = end - 1;
            continue;
        }
        const char ch = utf8[i];
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (control_byte(c)) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0x0F];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

std::string csv_header(const ExportForm& form) {
    std::vector<std::string> fields{"شماره سند"};
    for (const ExportColumn& c : form.columns) fields.push_back(c.heading);
    std::string out;
    append_csv_record(out, fields);
    return out;
}

std::string export_document(const ExportFormat& format, const ExportForm& form, int32_t doc_no,
                            const uint8_t* document) {
    // The writers read at the descriptors' offsets from this pointer, so it must lead to a whole
    // document of the same form.
    assert(document != nullptr);
    return format.document(form, doc_no, document);
}

namespace {
// clang-format off
constexpr ExportFormat FORMATS[] = {
    // name     extension  label         header      one form  writer
    {"csv",   ".csv",    "CSV",        csv_header, true,     csv_row},
    {"text",  ".txt",    "متن",        nullptr,    false,    text_document},
    {"jsonl", ".jsonl",  "JSON Lines", nullptr,    false,    jsonl_document},
};
// clang-format on
} // namespace

// The span views a constant array that lasts as long as the program, so callers may keep it and
// pointers into it.
std::span<const ExportFormat> export_formats() { return FORMATS; }

// The name must match exactly, in lower case; an unknown one gives null, which the caller has to
// check.
const ExportFormat* find_export_format(std::string_view name) {
    for (const ExportFormat& f : FORMATS)
        if (name == f.name) return &f;
    return nullptr;
}
