// Reading the archive sources (forms, layouts, tables, documents) into the
// archive model, refusing bad input with file, line and a reason that names
// the rule broken and the value that broke it.
#include "tools/mkarchive/archive_text.h"
#include "tools/mkarchive/source_format.h"
#include "tools/mkarchive/source_lexer.h"

#include "archive/dictionary.h"
#include "archive/layout.h"
#include "charset/charset.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace archive {

namespace {

// The type names the sources take, from the field types' table: the Latin
// ones and those without a twin, then the national twins.
std::string type_list() {
    std::string first, twins;
    for (const FieldType& t : FIELD_TYPES) {
        std::string& to = t.twin != 0 && t.script == Script::national ? twins : first;
        to += (to.empty() ? "" : " ") + std::string(t.source_name);
    }
    return first + ", " + twins + ", or 0xHH";
}

constexpr uint8_t NATIONAL_ZERO = 0x80; // the national digit d is 0x80 + d

} // namespace

std::string SourceError::text() const {
    std::string s = file;
    if (line > 0) s += ":" + std::to_string(line);
    return s + ": " + reason;
}

bool type_from_name(const std::string& n, uint8_t& type) {
    for (const FieldType& t : FIELD_TYPES)
        if (n == t.source_name) {
            type = t.code;
            return true;
        }
    if (n.size() == 4 && n[0] == '0' && n[1] == 'x') {
        char* end = nullptr;
        const long v = std::strtol(n.c_str() + 2, &end, 16);
        if (*end == 0 && v >= 0 && v <= 255) {
            type = static_cast<uint8_t>(v);
            return true;
        }
    }
    return false;
}

std::string type_name(uint8_t type) {
    if (const FieldType* t = field_type(type)) return t->source_name;
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", type);
    return buf;
}

static int32_t field_end(const FieldDef& f) {
    const int32_t last = f.base + (f.max_occurrences > 1 ? (f.max_occurrences - 1) * f.stride : 0);
    return std::max<int32_t>(f.base, last) + f.length;
}

int32_t next_free_offset(const std::vector<FieldDef>& fields, size_t before) {
    int32_t end = 0;
    for (size_t i = 0; i < before && i < fields.size(); ++i)
        end = std::max(end, field_end(fields[i]));
    return end;
}

namespace {

constexpr char32_t HALF_SPACE = 0x200C;

std::string char_text(char32_t ch) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X '", static_cast<unsigned>(ch));
    std::string s = buf;
    charset::append_utf8(s, ch);
    return s + "'";
}

struct Reader {
    SourceError& err;
    std::string file;
    int line = 0;
    SourceReading* reading = nullptr;

    bool fail(const std::string& why) {
        err.file = file;
        err.line = line;
        err.reason = why;
        return false;
    }

    // Notes the characters of text that the set writes as others; with
    // --strict the first one is refused.
    bool note_foldings(const std::u32string& text) {
        for (char32_t ch : text) {
            const char32_t to = charset::folded_into(ch);
            if (to == 0) continue;
            if (reading && reading->strict)
                return fail("character " + char_text(ch) +
                            " is not in the station's character set, which would store it as " +
                            char_text(to) + " (refused: --strict)");
            if (!reading) continue;
            auto& list = reading->foldings;
            auto it = std::find_if(list.begin(), list.end(),
                                   [ch](const Folding& f) { return f.from == ch; });
            if (it == list.end()) {
                list.push_back(Folding{ch, to, 0, file, line});
                it = list.end() - 1;
            }
            ++it->count;
        }
        return note_lost_half_spaces(text);
    }

    // Notes the half-spaces of text that the stored forms cannot show (the
    // letters beside them take the same forms without them), which the
    // archive would give back as none; with --strict the first is refused.
    // They are noted as one folding of U+200C into nothing.
    bool note_lost_half_spaces(const std::u32string& text) {
        for (size_t at : charset::unkept_half_spaces(text)) {
            if (reading && reading->strict)
                return fail("U+200C (half-space)" + lost_where(text, at) +
                            " cannot be stored: the letters beside it show the same without it "
                            "(refused: --strict)");
            if (!reading) continue;
            auto& list = reading->foldings;
            auto it = std::find_if(list.begin(), list.end(),
                                   [](const Folding& f) { return f.from == HALF_SPACE; });
            if (it == list.end()) {
                list.push_back(Folding{HALF_SPACE, 0, 0, file, line});
                it = list.end() - 1;
            }
            ++it->count;
        }
        return true;
    }

    static std::string lost_where(const std::u32string& text, size_t at) {
        std::string out;
        if (at > 0) {
            out += " after '";
            charset::append_utf8(out, text[at - 1]);
            out += "'";
        }
        if (at + 1 < text.size()) {
            out += " before '";
            charset::append_utf8(out, text[at + 1]);
            out += "'";
        }
        return out;
    }
};

std::string in_quotes(const std::string& s) { return "'" + s + "'"; }

std::string range_text(long lo, long hi) {
    return std::to_string(lo) + " to " + std::to_string(hi);
}

bool parse_int(const std::string& s, long lo, long hi, long& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')
            ? std::strtol(s.c_str() + 2, &end, 16)
            : std::strtol(s.c_str(), &end, 10);
    return *end == 0 && v >= lo && v <= hi;
}

// key=value as a number from lo to hi, or a reason naming both.
bool number_value(Reader& r, const Token& t, long lo, long hi, long& v) {
    if (!t.quoted && parse_int(t.word, lo, hi, v)) return true;
    const std::string given = t.quoted ? "\"" + utf8_of(t.text) + "\"" : t.word;
    return r.fail(t.key + "=" + given + ": " + t.key + " must be a number from " +
                  range_text(lo, hi));
}

// field[.subfield][[occurrence]]
bool parse_ref(const std::string& s, uint8_t& field, uint8_t& sub, uint8_t& occ, bool& has_occ) {
    std::string f = s, o;
    has_occ = false;
    occ = 0;
    if (auto b = s.find('['); b != std::string::npos) {
        if (s.back() != ']') return false;
        f = s.substr(0, b);
        o = s.substr(b + 1, s.size() - b - 2);
        has_occ = true;
    }
    std::string sf = "0";
    if (auto d = f.find('.'); d != std::string::npos) {
        sf = f.substr(d + 1);
        f = f.substr(0, d);
    }
    long a, b, c = 0;
    if (!parse_int(f, 0, MAX_TAG_NUMBER, a) || !parse_int(sf, 0, MAX_TAG_NUMBER, b)) return false;
    if (has_occ && !parse_int(o, 0, MAX_TAG_NUMBER, c)) return false;
    field = static_cast<uint8_t>(a);
    sub = static_cast<uint8_t>(b);
    occ = static_cast<uint8_t>(c);
    return true;
}

std::string ref_text(uint8_t field, uint8_t sub) {
    return std::to_string(field) + (sub ? "." + std::to_string(sub) : "");
}

// National text of a record (labels, titles, headings, code-table texts).
bool national_text(Reader& r, const Token& t, size_t max_cells, std::string& out,
                   const char* what) {
    std::string why;
    if (!t.quoted)
        return r.fail(std::string(what) + " " + in_quotes(t.word) + " must be a quoted string");
    if (t.codes) {
        if (!archive_text::codes_from_text(t.text, out, why)) return r.fail(why);
    } else {
        if (t.has_raw()) return r.fail("\\x escapes belong in v\"...\" strings here");
        if (!r.note_foldings(t.text)) return false;
        if (!archive_text::encode(utf8_of(t.text), archive_text::Base::right_to_left, out, why))
            return r.fail(why);
    }
    if (out.size() > max_cells)
        return r.fail(std::string(what) + " \"" + utf8_of(t.text) + "\" of " +
                      std::to_string(out.size()) + " characters is longer than " +
                      std::to_string(max_cells));
    return true;
}

bool latin_text(Reader& r, const std::u32string& text, std::string& out) {
    out.clear();
    for (char32_t c : text) {
        if (c >= RAW_BYTE)
            out += static_cast<char>(c - RAW_BYTE);
        else if (c >= 0x20 && c < 0x7F)
            out += static_cast<char>(c);
        else
            return r.fail("Latin text \"" + utf8_of(text) +
                          "\" holds a character outside ASCII (write it as \\xHH)");
    }
    return true;
}

// The lines of a source; a byte-order mark at the start of the file is
// not part of its text.
bool read_lines(const std::string& path, std::vector<std::string>& lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (lines.empty() && l.rfind("\xEF\xBB\xBF", 0) == 0) l.erase(0, 3);
        lines.push_back(l);
    }
    return true;
}

bool blank_or_comment(const std::string& l) {
    size_t i = l.find_first_not_of(" \t");
    return i == std::string::npos || l[i] == '#';
}

// ----------------------------------------------------------------- forms

bool read_form_line(Reader& r, const std::vector<Token>& tk, Archive& a) {
    if (tk.size() < 2) return r.fail("form without code");
    Form f;
    f.line = r.line;
    const std::string& c = tk[1].word;
    if (c.size() != 4 || !form_code_from_text(c.c_str(), f.code))
        return r.fail("form code " + in_quotes(c) + " is not four digits");
    if (find_form(a, f.code)) return r.fail("form " + c + " given twice");
    for (size_t i = 2; i < tk.size(); ++i) {
        const Token& t = tk[i];
        if (t.key == "title") {
            if (!national_text(r, t, 40, f.title, "title")) return false;
        } else if (t.key == "group") {
            if (!t.quoted)
                return r.fail("group=" + t.word + ": the group must be a quoted Latin text");
            if (!latin_text(r, t.text, f.group)) return false;
            if (f.group.size() > 5)
                return r.fail("group \"" + f.group + "\" is longer than 5 characters");
        } else {
            return r.fail("unknown word " + in_quotes(t.key.empty() ? t.word : t.key) +
                          " in a form line (it takes title= and group=)");
        }
    }
    a.forms.push_back(f);
    return true;
}

// The number keys of a field line: their range and where they go.
struct FieldNumber {
    const char* key;
    long lo, hi;
    void (*set)(FieldDef&, long);
};
// clang-format off
const FieldNumber FIELD_NUMBERS[] = {
    {"len",    0, DOCUMENT_BYTES,               [](FieldDef& d, long v) { d.length = static_cast<int16_t>(v); }},
    {"occ",    1, MAX_TAG_NUMBER + 1,           [](FieldDef& d, long v) { d.max_occurrences = static_cast<uint8_t>(v); }},
    {"at",     0, DOCUMENT_BYTES,               [](FieldDef& d, long v) { d.base = static_cast<int16_t>(v); }},
    {"stride", -DOCUMENT_BYTES, DOCUMENT_BYTES, [](FieldDef& d, long v) { d.stride = static_cast<int16_t>(v); }},
    {"flags",  0, 3,                            [](FieldDef& d, long v) { d.flags = static_cast<uint8_t>(v); }},
    {"word",   0, 65535,                        [](FieldDef& d, long v) { d.word = static_cast<uint16_t>(v); }},
    {"width",  0, 80,                           [](FieldDef& d, long v) { d.summary_width = static_cast<uint8_t>(v); }},
    {"column", 0, 80,                           [](FieldDef& d, long v) { d.summary_position = static_cast<uint8_t>(v); }},
};
// The national texts of a field line: the cells they may take.
const struct {
    const char* key;
    size_t cells, subfield_cells;
    std::string FieldDef::*text;
} FIELD_TEXTS[] = {
    {"label",   15, 14, &FieldDef::label},
    {"heading", 10, 10, &FieldDef::heading},
};
// clang-format on

// One key=value of a field line; seen collects the keys given.
bool read_field_key(Reader& r, const Token& t, FieldDef& d, std::set<std::string>& seen) {
    seen.insert(t.key);
    if (t.key == "type") {
        if (!type_from_name(t.word, d.type))
            return r.fail("unknown type " + in_quotes(t.word) + " (types: " + type_list() + ")");
        return true;
    }
    for (const auto& k : FIELD_TEXTS)
        if (t.key == k.key)
            return national_text(r, t, d.subfield ? k.subfield_cells : k.cells, d.*k.text, k.key);
    for (const FieldNumber& k : FIELD_NUMBERS)
        if (t.key == k.key) {
            long v;
            if (!number_value(r, t, k.lo, k.hi, v)) return false;
            k.set(d, v);
            return true;
        }
    return r.fail("unknown word " + in_quotes(t.key.empty() ? t.word : t.key) + " in a field line");
}

bool read_field_line(Reader& r, const std::vector<Token>& tk, Archive& a) {
    if (a.forms.empty()) return r.fail("field before the first form");
    Form& f = a.forms.back();
    if (tk.size() < 2) return r.fail("field without number");
    FieldDef d;
    d.line = r.line;
    uint8_t occ;
    bool has_occ;
    if (!parse_ref(tk[1].word, d.field, d.subfield, occ, has_occ) || has_occ)
        return r.fail("field number " + in_quotes(tk[1].word) +
                      " is not FIELD or FIELD.SUBFIELD (0 to 239)");
    if (!f.fields.empty()) {
        const FieldDef& p = f.fields.back();
        if ((p.field << 8 | p.subfield) >= (d.field << 8 | d.subfield))
            return r.fail("field " + tk[1].word + " after field " + ref_text(p.field, p.subfield) +
                          ": fields must ascend by field and subfield");
    }
    std::set<std::string> seen;
    for (size_t i = 2; i < tk.size(); ++i)
        if (!read_field_key(r, tk[i], d, seen)) return false;
    if (!seen.count("type")) return r.fail("field " + tk[1].word + " without type=");
    if (!seen.count("len")) return r.fail("field " + tk[1].word + " without len=");
    if (!seen.count("at"))
        d.base = static_cast<int16_t>(next_free_offset(f.fields, f.fields.size()));
    if (!seen.count("stride")) d.stride = d.length;
    const int32_t first = d.base + std::min(0, (d.max_occurrences - 1) * d.stride);
    if (field_end(d) > DOCUMENT_BYTES || first < 0)
        return r.fail("field " + tk[1].word +
                      " reaches outside the 32000-byte document buffer (bytes " +
                      std::to_string(std::min<int32_t>(first, d.base)) + " to " +
                      std::to_string(field_end(d) - 1) + ")");
    f.fields.push_back(d);
    if (f.fields.size() > MAX_DICT_ENTRIES) return r.fail("more than 280 fields in one form");
    return true;
}

// Places in the document buffer must not overlap (labels are never stored).
bool check_overlaps(Reader& r, const Form& f) {
    struct Span {
        int32_t from, to;
        const FieldDef* d;
    };
    std::vector<Span> spans;
    for (const FieldDef& d : f.fields) {
        if (d.type == TYPE_LABEL) continue;
        for (int k = 0; k < d.max_occurrences; ++k) {
            const int32_t at = occurrence_offset(d.base, d.stride, d.length, k);
            if (d.length > 0 && at >= 0) spans.push_back({at, at + d.length, &d});
        }
    }
    std::sort(spans.begin(), spans.end(),
              [](const Span& x, const Span& y) { return x.from < y.from; });
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].from < spans[i - 1].to) {
            const FieldDef* a = spans[i].d;
            const FieldDef* b = spans[i - 1].d;
            r.line = std::max(a->line, b->line);
            return r.fail("field " + ref_text(a->field, a->subfield) + " overlaps field " +
                          ref_text(b->field, b->subfield) + " in the document buffer (offsets " +
                          std::to_string(spans[i].from) + " and " +
                          std::to_string(spans[i - 1].from) + ")");
        }
    return true;
}

bool read_forms(const std::string& dir, Archive& a, SourceError& err, SourceReading* reading) {
    Reader r{err, "forms.txt", 0, reading};
    std::vector<std::string> lines;
    if (!read_lines(dir + "/forms.txt", lines)) return r.fail("cannot be read");
    std::vector<Token> tk;
    std::string why;
    for (const std::string& l : lines) {
        ++r.line;
        if (blank_or_comment(l)) continue;
        if (!tokenize(l, tk, why)) return r.fail(why);
        bool ok;
        if (tk[0].word == "form")
            ok = read_form_line(r, tk, a);
        else if (tk[0].word == "field")
            ok = read_field_line(r, tk, a);
        else
            ok = r.fail("expected 'form' or 'field', found " + in_quotes(tk[0].word));
        if (!ok) return false;
    }
    for (const Form& f : a.forms)
        if (!check_overlaps(r, f)) return false;
    return true;
}

// ---------------------------------------------------------------- layout

int colour_digit(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A' + 10);
    return -1;
}

// One layout file being read: the form it draws and the page rows so far.
struct LayoutReader {
    LayoutReader(SourceError& err, const std::string& name, Form& form, SourceReading* reading)
        : r{err, name, 0, reading}, f(form) {}

    Reader r;
    Form& f;
    bool header = false;
    bool has_word = false;
    int text_rows = PAGE_ROWS, colour_rows = PAGE_ROWS; // rows of the current page read so far
    std::string why;

    Layout& lay() { return f.layout; }
    bool page_done() const { return text_rows == PAGE_ROWS && colour_rows == PAGE_ROWS; }
    bool page_incomplete() {
        return r.fail("page " + std::to_string(lay().pages.size() - 1) + " has " +
                      std::to_string(text_rows) + " of its 24 character rows and " +
                      std::to_string(colour_rows) + " of its 24 colour rows");
    }

    // |cells| or v|cells|
    bool text_row(const std::string& l) {
        if (lay().pages.empty()) return r.fail("page row before the first 'page' line");
        if (text_rows == PAGE_ROWS)
            return r.fail("page row after the 24 character rows of page " +
                          std::to_string(lay().pages.size() - 1));
        const bool codes = l[0] == 'v';
        std::string body = l.substr(codes ? 2 : 1);
        const size_t close = body.rfind('|');
        if (close == std::string::npos) return r.fail("page row without its closing '|'");
        const std::string trailing = body.substr(close + 1);
        if (trailing.find_first_not_of(" \t") != std::string::npos)
            return r.fail("text " + in_quotes(trailing) + " after the closing '|' of a page row");
        body = body.substr(0, close);
        std::string cells;
        if (codes) {
            // v rows use the string escapes (\\, \", \xHH).
            std::vector<Token> one;
            const std::string q = "v\"" + body + "\"";
            if (!tokenize(q, one, why) || one.size() != 1)
                return r.fail(why.empty() ? "bad page row" : why);
            if (!archive_text::codes_from_text(one[0].text, cells, why)) return r.fail(why);
        } else {
            if (!r.note_foldings(charset::decode_utf8(body))) return false;
            if (!archive_text::encode(body, archive_text::Base::left_to_right, cells, why))
                return r.fail(why);
        }
        if (cells.size() != PAGE_COLS)
            return r.fail("page row of " + std::to_string(cells.size()) + " cells; a row has 80");
        std::memcpy(lay().pages.back().chars[text_rows++], cells.data(), PAGE_COLS);
        return true;
    }

    // :indexes: or x:hex:
    bool colour_row(const std::string& l) {
        if (lay().pages.empty() || text_rows < PAGE_ROWS || colour_rows == PAGE_ROWS)
            return r.fail(
                "colour row outside a page (24 character rows come first, then 24 colour rows)");
        const bool hex = l[0] == 'x';
        std::u32string body = charset::decode_utf8(l.substr(hex ? 2 : 1));
        while (!body.empty() && (body.back() == ' ' || body.back() == '\t')) body.pop_back();
        if (body.empty() || body.back() != ':') return r.fail("colour row without its closing ':'");
        body.pop_back();
        uint8_t* row = lay().pages.back().colours[colour_rows++];
        const size_t want = hex ? 2 * PAGE_COLS : PAGE_COLS;
        if (body.size() != want)
            return r.fail(std::string(hex ? "hex colour row of " : "colour row of ") +
                          std::to_string(body.size()) +
                          (hex ? " digits; a row has 160" : " cells; a row has 80"));
        for (size_t i = 0; i < want; ++i) {
            const int v = colour_digit(body[i]);
            if (v < 0 || (hex && v > 15))
                return r.fail("colour row holds " + in_quotes(utf8_of(body.substr(i, 1))) + " at " +
                              std::to_string(i + 1) +
                              (hex ? ": hex digits are 0-9 and A-F" : ": colours are 0-9 and A-Z"));
        }
        for (int i = 0; i < PAGE_COLS; ++i)
            row[i] = static_cast<uint8_t>(hex ? colour_digit(body[2 * i]) * 16 +
                                                    colour_digit(body[2 * i + 1])
                                              : colour_digit(body[static_cast<size_t>(i)]));
        return true;
    }

    bool layout_line(const std::vector<Token>& tk) {
        char digits[4];
        form_code_digits(f.code, digits);
        const std::string code(digits, 4);
        if (tk.size() < 2 || tk[1].word != code)
            return r.fail("layout line " + in_quotes(tk.size() < 2 ? "" : tk[1].word) +
                          " must name form " + code);
        for (size_t i = 2; i < tk.size(); ++i) {
            long v;
            if (tk[i].key != "word")
                return r.fail("unknown word " +
                              in_quotes(tk[i].key.empty() ? tk[i].word : tk[i].key) +
                              " in the layout line (it takes word=)");
            if (!number_value(r, tk[i], 0, 65535, v)) return false;
            lay().trailer_word = static_cast<uint16_t>(v);
            has_word = true;
        }
        header = true;
        return true;
    }

    bool colour_line(const std::vector<Token>& tk) {
        long v;
        const long next = static_cast<long>(lay().colours.size());
        if (tk.size() < 2 || !parse_int(tk[1].word, 0, 255, v) || v != next)
            return r.fail("colour " + (tk.size() < 2 ? std::string("without number") : tk[1].word) +
                          " where colour " + std::to_string(next) +
                          " comes next: colours are numbered 0, 1, 2, ... in order");
        if (next == MAX_COLOURS)
            return r.fail("colour " + tk[1].word + ": a layout has at most 20 colours");
        Colour c;
        for (size_t i = 2; i < tk.size(); ++i) {
            const Token& t = tk[i];
            if (t.key == "attr") {
                if (!number_value(r, t, 0, 255, v)) return false;
                c.attribute = static_cast<uint8_t>(v);
            } else if (t.key == "name") {
                if (!t.quoted)
                    return r.fail("name=" + t.word + ": the name must be a quoted Latin text");
                if (!latin_text(r, t.text, c.name)) return false;
                if (c.name.size() > CE_NAME_BYTES)
                    return r.fail("colour name \"" + c.name + "\" is longer than 20 characters");
            } else {
                return r.fail("unknown word " + in_quotes(t.key.empty() ? t.word : t.key) +
                              " in a colour line (it takes attr= and name=)");
            }
        }
        lay().colours.push_back(c);
        return true;
    }

    bool page_line(const std::vector<Token>& tk) {
        long v;
        const long next = static_cast<long>(lay().pages.size());
        if (tk.size() != 2 || !parse_int(tk[1].word, 0, 255, v) || v != next)
            return r.fail("page " + (tk.size() < 2 ? std::string("without number") : tk[1].word) +
                          " where page " + std::to_string(next) +
                          " comes next: pages are numbered 0, 1, 2, ... in order");
        lay().pages.emplace_back();
        std::memset(lay().pages.back().chars, ' ', sizeof lay().pages.back().chars);
        std::memset(lay().pages.back().colours, 0, sizeof lay().pages.back().colours);
        text_rows = colour_rows = 0;
        return true;
    }

    bool place_line(const std::vector<Token>& tk) {
        Place p;
        p.line = r.line;
        bool has_occ;
        if (tk.size() < 2 || !parse_ref(tk[1].word, p.field, p.subfield, p.occurrence, has_occ))
            return r.fail("place " + in_quotes(tk.size() < 2 ? "" : tk[1].word) +
                          " is not FIELD[.SUBFIELD][[OCCURRENCE]] (0 to 239)");
        const FieldDef* d = find_field(f, p.field, p.subfield);
        if (!d) return r.fail("place of unknown field " + tk[1].word);
        if (p.occurrence >= std::max<int>(1, d->max_occurrences))
            return r.fail("occurrence " + std::to_string(p.occurrence) + " of a field that has " +
                          std::to_string(d->max_occurrences));
        // clang-format off
        const struct {
            const char* key;
            long hi;
            uint8_t Place::*to;
        } keys[] = {
            {"page", 255, &Place::page}, {"row", PAGE_ROWS - 1, &Place::row}, {"col", PAGE_COLS - 1, &Place::column},
            {"width", PAGE_COLS, &Place::width}, {"height", PAGE_ROWS, &Place::height},
        };
        // clang-format on
        std::set<std::string> seen;
        for (size_t i = 2; i < tk.size(); ++i) {
            const Token& t = tk[i];
            const auto* k = std::find_if(std::begin(keys), std::end(keys),
                                         [&t](const auto& key) { return t.key == key.key; });
            if (k == std::end(keys))
                return r.fail("unknown word " + in_quotes(t.key.empty() ? t.word : t.key) +
                              " in a place line (it takes page=, row=, col=, width= and height=)");
            long v;
            if (!number_value(r, t, 0, k->hi, v)) return false;
            p.*(k->to) = static_cast<uint8_t>(v);
            seen.insert(t.key);
        }
        for (const char* needed : {"page", "row", "col", "width"})
            if (!seen.count(needed))
                return r.fail("place " + tk[1].word + " without " + needed + "=");
        if (p.column + p.width > PAGE_COLS)
            return r.fail("place col=" + std::to_string(p.column) +
                          " width=" + std::to_string(p.width) + " runs past column 79");
        if (p.row + p.height > PAGE_ROWS)
            return r.fail("place row=" + std::to_string(p.row) +
                          " height=" + std::to_string(p.height) + " runs past page row 23");
        if (!lay().places.empty() && lay().places.back().page > p.page)
            return r.fail("place on page " + std::to_string(p.page) + " after places on page " +
                          std::to_string(lay().places.back().page) +
                          ": places are grouped by page, pages in ascending order");
        if (lay().places.size() == MAX_LAYOUT_ENTRIES) return r.fail("more than 384 field places");
        lay().places.push_back(p);
        return true;
    }

    bool line(const std::string& raw) {
        const std::string l = raw.substr(raw.find_first_not_of(" \t"));
        if (l[0] == '|' || (l[0] == 'v' && l.size() > 1 && l[1] == '|')) return text_row(l);
        if (l[0] == ':' || (l[0] == 'x' && l.size() > 1 && l[1] == ':')) return colour_row(l);
        std::vector<Token> tk;
        if (!tokenize(l, tk, why)) return r.fail(why);
        const std::string& w = tk[0].word;
        if (w == "layout") return layout_line(tk);
        if (!header)
            return r.fail(in_quotes(w) + " before the 'layout NNNN' line the file must begin with");
        if (!page_done()) return page_incomplete();
        if (w == "colour") return colour_line(tk);
        if (w == "page") return page_line(tk);
        if (w == "place") return place_line(tk);
        return r.fail("expected layout, colour, page, place or a page row, found " + in_quotes(w));
    }

    bool finish() {
        if (!page_done()) return page_incomplete();
        if (!has_word) lay().trailer_word = static_cast<uint16_t>(lay().pages.size());
        for (const Place& p : lay().places)
            if (p.page >= lay().pages.size()) {
                r.line = p.line;
                return r.fail("place on page " + std::to_string(p.page) + ", which is not drawn");
            }
        return true;
    }
};

bool read_layout(const std::string& path, const std::string& name, Form& f, SourceError& err,
                 SourceReading* reading) {
    LayoutReader lr(err, name, f, reading);
    std::vector<std::string> lines;
    if (!read_lines(path, lines)) return lr.r.fail("cannot be read");
    f.layout.present = true;
    for (const std::string& raw : lines) {
        ++lr.r.line;
        if (blank_or_comment(raw)) continue;
        if (!lr.line(raw)) return false;
    }
    return lr.finish();
}

bool read_layouts(const std::string& dir, Archive& a, SourceError& err, SourceReading* reading) {
    for (Form& f : a.forms) {
        char digits[4];
        form_code_digits(f.code, digits);
        const std::string name = "layout-" + std::string(digits, 4) + ".txt";
        if (fs::exists(dir + "/" + name) && !read_layout(dir + "/" + name, name, f, err, reading))
            return false;
    }
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string n = e.path().filename().string();
        if (n.rfind("layout-", 0) == 0 && n.size() == 15 && n.substr(11) == ".txt") {
            uint8_t code[2];
            if (!form_code_from_text(n.c_str() + 7, code) || !find_form(a, code)) {
                err = {n, 0,
                       "layout of form " + n.substr(7, 4) + ", which forms.txt does not have"};
                return false;
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------- tables
bool read_tables(const std::string& dir, Archive& a, SourceError& err, SourceReading* reading) {
    Reader r{err, "tables.txt", 0, reading};
    std::vector<std::string> lines;
    if (!fs::exists(dir + "/tables.txt")) return true;
    if (!read_lines(dir + "/tables.txt", lines)) return r.fail("cannot be read");
    std::vector<Token> tk;
    std::string why;
    std::set<std::pair<int, std::string>> seen;
    for (const std::string& l : lines) {
        ++r.line;
        if (blank_or_comment(l)) continue;
        if (!tokenize(l, tk, why)) return r.fail(why);
        long v;
        if (tk[0].word == "table") {
            if (tk.size() != 2 || !parse_int(tk[1].word, 0, 999, v))
                return r.fail("table " + in_quotes(tk.size() < 2 ? "" : tk[1].word) +
                              " needs a number from 0 to 999");
            for (const CodeTable& t : a.tables)
                if (t.number == v) return r.fail("table " + tk[1].word + " given twice");
            a.tables.push_back({static_cast<int>(v), {}});
        } else if (tk[0].word == "item") {
            if (a.tables.empty()) return r.fail("item before the first table");
            if (tk.size() != 3 || !tk[1].quoted || !tk[2].quoted || !tk[1].key.empty() ||
                !tk[2].key.empty())
                return r.fail("item takes a quoted code and a quoted text");
            TableItem it;
            if (!national_text(r, tk[1], 5, it.code, "code") ||
                !national_text(r, tk[2], 40, it.text, "text"))
                return false;
            if (it.code.empty()) return r.fail("empty code");
            it.line = r.line;
            if (!seen.insert({a.tables.back().number, it.code}).second)
                return r.fail("code \"" + utf8_of(tk[1].text) + "\" given twice in table " +
                              std::to_string(a.tables.back().number));
            a.tables.back().items.push_back(it);
        } else {
            return r.fail("expected 'table' or 'item', found " + in_quotes(tk[0].word));
        }
    }
    return true;
}

// ------------------------------------------------------------- documents
bool parse_date(const std::string& s, bool with_hour, uint8_t* out) {
    int y, m, d, h = 0;
    char tail;
    const int n = with_hour ? std::sscanf(s.c_str(), "%2d-%2d-%2d/%2d%c", &y, &m, &d, &h, &tail)
                            : std::sscanf(s.c_str(), "%2d-%2d-%2d%c", &y, &m, &d, &tail);
    if (n != (with_hour ? 4 : 3)) return false;
    if (y < 0 || y > 99 || m < 1 || m > 12 || d < 1 || d > 31 || h < 0 || h > 23) return false;
    if (s.size() != (with_hour ? 11u : 8u)) return false;
    out[0] = static_cast<uint8_t>(y);
    out[1] = static_cast<uint8_t>(m - 1);
    out[2] = static_cast<uint8_t>(d);
    if (with_hour) out[3] = static_cast<uint8_t>(h);
    return true;
}

// What the numeric editor can put into a number of the type: its digits,
// the signs and its separator.
bool number_byte(uint8_t type, uint8_t b) {
    const bool latin = latin_type(type);
    const uint8_t zero = latin ? '0' : NATIONAL_ZERO;
    if (b >= zero && b <= zero + 9) return true;
    return b == '+' || b == '-' || b == (latin ? '.' : '/');
}

// The stored bytes of a value checked against its field: length, the
// bytes its type can store, and for a number what the numeric editor
// could have typed.
bool check_value(Reader& r, const FieldDef& d, const std::string& given, const std::string& out) {
    const std::string field = "field " + ref_text(d.field, d.subfield);
    if (out.empty()) return r.fail("empty value of " + field + " (leave the line out)");
    if (static_cast<int>(out.size()) > d.length)
        return r.fail("value \"" + given + "\" of " + std::to_string(out.size()) +
                      " bytes is longer than its " + field + " (" + std::to_string(d.length) + ")");
    const bool left = left_aligned_type(d.type);
    for (char c : out) {
        const auto b = static_cast<uint8_t>(c);
        if (!(b > 10 || (left && b == 0)))
            return r.fail("value \"" + given + "\" of " + field + " holds the byte " +
                          std::to_string(b) + ", which its type " + type_name(d.type) +
                          " cannot store");
    }
    if (number_type(d.type)) {
        const bool latin = latin_type(d.type);
        for (char c : out)
            if (!number_byte(d.type, static_cast<uint8_t>(c)))
                return r.fail(
                    "value \"" + given + "\" of " + field + " of type " + type_name(d.type) +
                    (latin ? " is not a number: it holds only the digits 0-9, + - and ."
                           : " is not a number: it holds only national digits, + - and /"));
    }
    return true;
}

// One value line's strings (the line itself and its continuation lines)
// into stored bytes for the field's type.
bool value_bytes(Reader& r, const FieldDef& d, const std::vector<Token>& parts, std::string& out) {
    const bool latin = latin_type(d.type);
    std::string why;
    out.clear();
    if (parts.size() > 1 && !long_text_type(d.type))
        return r.fail("field " + ref_text(d.field, d.subfield) + " of type " + type_name(d.type) +
                      " holds one line: only T and nT fields hold several");
    std::string given;
    if (parts.size() == 1 && parts[0].codes) {
        given = utf8_of(parts[0].text);
        if (!archive_text::codes_from_text(parts[0].text, out, why)) return r.fail(why);
    } else {
        std::vector<std::string> lines;
        for (const Token& t : parts) {
            if (t.codes) return r.fail("a v\"...\" value stands alone on its line");
            given += (given.empty() ? "" : " ") + utf8_of(t.text);
            std::string b;
            if (latin) {
                if (!latin_text(r, t.text, b)) return false;
            } else {
                if (t.has_raw())
                    return r.fail("\\x escapes in national text belong in v\"...\" strings");
                if (!r.note_foldings(t.text)) return false;
                if (!archive_text::encode(utf8_of(t.text), archive_text::Base::right_to_left, b,
                                          why))
                    return r.fail(why);
            }
            lines.push_back(b);
        }
        // National multi-line text is stored as the reverse of its reading
        // order, so its lines come last to first.
        if (!latin) std::reverse(lines.begin(), lines.end());
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i) out += '\x1F';
            out += lines[i];
        }
    }
    if (left_aligned_type(d.type))
        while (!out.empty() && out.back() == ' ') out.pop_back();
    else
        while (!out.empty() && out.front() == ' ') out.erase(out.begin());
    return check_value(r, d, given, out);
}

bool read_document_line(Reader& r, const std::vector<Token>& tk, Archive& a, const Form*& form) {
    Document d;
    d.line = r.line;
    long v;
    if (tk.size() != 6 || tk[2].word != "form" || tk[4].key != "created" || tk[5].key != "packed")
        return r.fail("expected: document NUMBER form CODE created=YY-MM-DD packed=YY-MM-DD/HH");
    if (!parse_int(tk[1].word, 0, MAX_DOCUMENT_NUMBER, v))
        return r.fail("document number " + in_quotes(tk[1].word) +
                      " is not a number from 0 to 999999");
    d.number = static_cast<int32_t>(v);
    if (!a.documents.empty() && a.documents.back().number >= d.number)
        return r.fail("document " + tk[1].word + " after document " +
                      std::to_string(a.documents.back().number) + ": document numbers must ascend");
    if (tk[3].word.size() != 4 || !form_code_from_text(tk[3].word.c_str(), d.form))
        return r.fail("form code " + in_quotes(tk[3].word) + " is not four digits");
    form = find_form(a, d.form);
    if (!form) return r.fail("document of unknown form " + tk[3].word);
    if (!parse_date(tk[4].word, false, d.dates.created))
        return r.fail("created=" + tk[4].word + " must be YY-MM-DD (month 1-12, day 1-31)");
    if (!parse_date(tk[5].word, true, d.dates.packed))
        return r.fail("packed=" + tk[5].word +
                      " must be YY-MM-DD/HH (month 1-12, day 1-31, hour 0-23)");
    a.documents.push_back(d);
    return true;
}

bool read_documents(const std::string& dir, Archive& a, SourceError& err, SourceReading* reading) {
    Reader r{err, "documents.txt", 0, reading};
    if (!fs::exists(dir + "/documents.txt")) return true;
    std::vector<std::string> lines;
    if (!read_lines(dir + "/documents.txt", lines)) return r.fail("cannot be read");
    std::vector<Token> tk;
    std::string why;
    // The value being read: its field and its strings so far.
    const Form* form = nullptr;
    const FieldDef* field = nullptr;
    ValueKey key{};
    std::vector<Token> parts;
    int value_line = 0;
    auto finish_value = [&]() -> bool {
        if (!field) return true;
        const int keep = r.line;
        r.line = value_line;
        std::string bytes;
        if (!value_bytes(r, *field, parts, bytes)) return false;
        r.line = keep;
        a.documents.back().values[key] = bytes;
        field = nullptr;
        parts.clear();
        return true;
    };
    for (const std::string& l : lines) {
        ++r.line;
        if (blank_or_comment(l)) continue;
        if (!tokenize(l, tk, why)) return r.fail(why);
        if (tk[0].quoted && tk[0].key.empty()) {
            if (!field || tk.size() != 1)
                return r.fail("a continuation line holds one string and follows a value");
            parts.push_back(tk[0]);
            continue;
        }
        if (!finish_value()) return false;
        if (tk[0].word == "document") {
            if (!read_document_line(r, tk, a, form)) return false;
            continue;
        }
        if (a.documents.empty()) return r.fail("value before the first document");
        uint8_t f, s, o;
        bool has_occ;
        if (!parse_ref(tk[0].word, f, s, o, has_occ))
            return r.fail("expected a value FIELD[.SUBFIELD][[OCCURRENCE]] \"...\", found " +
                          in_quotes(tk[0].word));
        field = find_field(*form, f, s);
        if (!field) return r.fail("unknown field " + tk[0].word + " of this form");
        if (field->type == TYPE_LABEL)
            return r.fail("field " + tk[0].word + " is a label and holds no value");
        if (o >= field->max_occurrences)
            return r.fail("occurrence " + std::to_string(o) + " of a field that has " +
                          std::to_string(field->max_occurrences));
        key = {f, s, o};
        if (a.documents.back().values.count(key))
            return r.fail("value " + tk[0].word + " given twice");
        if (tk.size() != 2 || !tk[1].quoted || !tk[1].key.empty())
            return r.fail("a value line holds the field and one string");
        parts = {tk[1]};
        value_line = r.line;
    }
    return finish_value();
}

} // namespace

bool read_form_sources(const std::string& dir, Archive& out, SourceError& err,
                       SourceReading* reading) {
    out = Archive{};
    if (!fs::is_directory(dir)) {
        err = {dir, 0, "not a directory"};
        return false;
    }
    return read_forms(dir, out, err, reading) && read_layouts(dir, out, err, reading);
}

bool read_sources(const std::string& dir, Archive& out, SourceError& err, SourceReading* reading) {
    return read_form_sources(dir, out, err, reading) && read_tables(dir, out, err, reading) &&
           read_documents(dir, out, err, reading);
}

std::vector<std::string> folding_warnings(const std::vector<Folding>& foldings) {
    std::vector<std::string> out;
    for (const Folding& f : foldings) {
        const std::string where = f.file + ":" + std::to_string(f.line) + ": ";
        const std::string times =
            " (" + std::to_string(f.count) + (f.count == 1 ? " time" : " times") + ", first here)";
        // A half-space folded into nothing: lost where the letters beside
        // it show the same forms without it.
        if (f.from == HALF_SPACE && f.to == 0)
            out.push_back(where +
                          "U+200C (half-space) cannot be stored where the letters beside it show "
                          "the same forms without it (after ا د ذ ر ز ژ و, between ط or ظ and "
                          "a letter such as ب ک, beside a space or a digit): left out, and read "
                          "back as none" +
                          times);
        else
            out.push_back(where + char_text(f.from) +
                          " is not in the station's character set: stored as " + char_text(f.to) +
                          times);
    }
    return out;
}

bool read_added_sources(const std::string& dir, const Archive& base, Archive& out,
                        SourceError& err, SourceReading* reading) {
    out = Archive{};
    if (!fs::is_directory(dir)) {
        err = {dir, 0, "not a directory"};
        return false;
    }
    if (fs::exists(dir + "/forms.txt") && !read_forms(dir, out, err, reading)) return false;
    if (!read_layouts(dir, out, err, reading) || !read_tables(dir, out, err, reading)) return false;
    // The documents may be of the base's forms as well; a form both give is
    // read as the directory gives it.
    Archive all = out;
    for (const Form& f : base.forms)
        if (!find_form(all, f.code)) all.forms.push_back(f);
    if (!read_documents(dir, all, err, reading)) return false;
    out.documents = std::move(all.documents);
    return true;
}

std::vector<std::string> source_warnings(const Archive& a) {
    std::vector<std::string> out;
    for (const Form& f : a.forms)
        if (!f.layout.present) {
            char digits[4];
            form_code_digits(f.code, digits);
            const std::string code(digits, 4);
            out.push_back("form " + code + " has no layout-" + code +
                          ".txt: the station cannot show its documents (it says so and goes back "
                          "to the summary)");
        }
    return out;
}

} // namespace archive
