// Loading a form: its layout file read in the order the file is laid out
// (trailer, colours, field table), its dictionary records, and the joining
// of the two, which leaves out what cannot be shown.
#include "archive/layout.h"

#include "charset/charset.h"
#include "common/boxes.h"
#include "platform/bytes.h"
#include "platform/platform.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string form_text(const uint8_t form_code[2]) {
    char digits[4];
    form_code_digits(form_code, digits);
    return std::string(digits, 4);
}

// Occurrences 0 to count-1 of a field lie inside the document buffer.
bool extent_inside(int32_t base, int32_t stride, int32_t length, int32_t count) {
    if (count < 1) count = 1;
    return occurrence_offset(base, stride, length, 0) >= 0 &&
           occurrence_offset(base, stride, length, count - 1) >= 0;
}

bool read_exact(int fd, int64_t at, void* buf, size_t n) {
    if (platform::file_seek(fd, at, SEEK_SET) != at) return false;
    return platform::file_read(fd, buf, n) == static_cast<long>(n);
}

// Pre: dict holds count entries in ascending (field, subfield) order.
const DictEntry* find_entry(const DictEntry* dict, int count, uint8_t field, uint8_t subfield) {
    int lo = 0, hi = count - 1;
    const unsigned want = (static_cast<unsigned>(field) << 8) | subfield;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const unsigned have = (static_cast<unsigned>(dict[mid].field) << 8) | dict[mid].subfield;
        if (have == want) return &dict[mid];
        if (have < want)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

// The (field, subfield) pairs left out so far, so that a field drawn in
// several places counts once.
class LeftOutList {
  public:
    explicit LeftOutList(LeftOut& out) : out_(out) { out_ = LeftOut{}; }
    void add(const LayoutEntry& l, LeftOutReason reason) {
        const uint16_t pair = static_cast<uint16_t>(l.field() << 8 | l.subfield());
        if (std::find(seen_.begin(), seen_.end(), pair) != seen_.end()) return;
        seen_.push_back(pair);
        if (out_.count++ == 0) {
            out_.field = l.field();
            out_.subfield = l.subfield();
            out_.reason = reason;
            out_.page = l.page();
        }
    }

  private:
    LeftOut& out_;
    std::vector<uint16_t> seen_;
};

// Step 1 of the joining: a descriptor for every stored field whose place
// lies inside the document buffer, in dictionary order. The others are
// named only where the layout draws them.
int fill_descriptors(FieldDescriptor* descriptors, const DictEntry* dict, int dict_count) {
    int n = 0;
    int marks = 0;
    for (int i = 0; i < dict_count; ++i) {
        const DictEntry& e = dict[i];
        if (e.type == TYPE_LABEL) continue;
        if (!extent_inside(e.base, e.stride, e.length, e.max_occurrences)) continue;
        assert(n < MAX_DICT_ENTRIES);
        FieldDescriptor& d = descriptors[n++];
        d = descriptor_from(e);
        // An 'I' record marks itself and the two after it.
        if (e.type == TYPE_INDEXED) {
            marks = 3;
            d.flags &= static_cast<uint8_t>(~0x01);
        }
        if (marks > 0) {
            d.flags |= DESC_FLAG_INDEX_MARK;
            --marks;
        }
    }
    return n;
}

// The place as the file gives it lies on the page: its rows (at least
// one) within the 24, its cells within the 80 columns of its row, so that
// nothing is cut at the screen's edge or drawn on the next row.
bool place_on_page(const LayoutEntry& l) {
    const int height = std::max<int>(l.height(), 1);
    return l.row() + height <= PAGE_ROWS && l.column() + l.width() <= PAGE_COLS;
}

// Step 2 for one layout entry: what the dictionary says of its field, and
// its place on the screen. False when the field cannot be shown.
bool complete_entry(LayoutEntry& l, const DictEntry* dict, int dict_count, int page_count,
                    LeftOutList& left_out) {
    const DictEntry* e = find_entry(dict, dict_count, l.field(), l.subfield());
    if (!e) {
        left_out.add(l, LeftOutReason::not_in_dictionary);
        return false;
    }
    const int32_t shown = l.occurrence() + 1;
    if (!extent_inside(e->base, e->stride, e->length,
                       std::max<int32_t>(shown, e->max_occurrences))) {
        left_out.add(l, LeftOutReason::outside_document);
        return false;
    }
    if (page_count >= 0 && l.page() >= page_count) {
        left_out.add(l, LeftOutReason::no_such_page);
        return false;
    }
    if (!place_on_page(l)) {
        left_out.add(l, LeftOutReason::off_the_page);
        return false;
    }
    l.set_type(e->type);
    l.set_word(e->word);
    l.set_flags(e->flags);
    l.set_length(e->length);
    // Right-to-left values stay flush with the right edge of the place
    // drawn on the form, left-to-right values at its left edge.
    if (!long_text_type(e->type) && l.width() > e->length) {
        if (right_drawn_twin(e->type))
            l.set_column(static_cast<uint8_t>(l.column() + (l.width() - e->length)));
        l.set_width(static_cast<uint8_t>(e->length));
    }
    l.set_max_occurrences(e->max_occurrences);
    l.set_summary_width(e->summary_width);
    l.set_summary_position(e->summary_position);
    l.set_stride(e->stride);
    // Inside the buffer (checked above), so it fits 16 bits.
    l.set_offset(
        static_cast<int16_t>(occurrence_offset(e->base, e->stride, e->length, l.occurrence())));
    return true;
}

// The refusal: its box, and -1 for load_form.
int refuse(FormTables& t, FormRefusal why, const std::string& utf8) {
    t.refusal = why;
    error_box(charset::national(utf8).c_str());
    return -1;
}

// The trailer's counts, the colour table and the field table of an open
// layout file into t. The colours come first: a file with too many field
// entries is refused after them.
FormRefusal read_tables(int fd, FormTables& t, int& n_fields, int& n_pages) {
    const int64_t length = platform::file_length(fd);
    uint8_t trailer[LAYOUT_TRAILER_BYTES];
    if (length < LAYOUT_TRAILER_BYTES ||
        !read_exact(fd, length - LAYOUT_TRAILER_BYTES, trailer, sizeof trailer))
        return FormRefusal::damaged;
    n_fields = get_u16(trailer + 2);
    const int n_colours = get_u16(trailer + 4);
    // The colour table holds 20 entries; more would be read past it.
    if (n_colours > MAX_COLOURS) return FormRefusal::damaged;
    const int64_t colours_at = length - LAYOUT_TRAILER_BYTES -
                               int64_t{LAYOUT_ENTRY_BYTES} * n_fields -
                               int64_t{COLOUR_ENTRY_BYTES} * n_colours;
    if (colours_at < 0 ||
        !read_exact(fd, colours_at, t.colours, static_cast<size_t>(COLOUR_ENTRY_BYTES) * n_colours))
        return FormRefusal::damaged;
    // The pages come first in the file, whole ones only.
    n_pages = static_cast<int>(std::min<int64_t>(colours_at / PAGE_BYTES, 256));
    t.colour_count = static_cast<int16_t>(n_colours);
    t.cursor_attr = cursor_attribute(t.colours, n_colours);
    if (n_fields > MAX_LAYOUT_ENTRIES) return FormRefusal::too_many_entries;
    const long entry_bytes = static_cast<long>(LAYOUT_ENTRY_BYTES) * n_fields;
    if (platform::file_read(fd, t.layout, static_cast<size_t>(entry_bytes)) != entry_bytes)
        return FormRefusal::damaged;
    return FormRefusal::none;
}

const char* refusal_text(FormRefusal why) {
    switch (why) {
    case FormRefusal::too_many_entries:
        return "صفحه‌آرایی فرم %s بیش از ۳۸۴ فیلد دارد";
    case FormRefusal::no_layout:
        return "فرم %s پرونده‌ی صفحه‌آرایی ندارد";
    case FormRefusal::no_usable_field: return "فرم %s هیچ فیلدی ندارد که بتوان نشان داد";
    default: return "پرونده‌ی صفحه‌آرایی فرم %s خراب است";
    }
}

std::string with_form(FormRefusal why, const std::string& form) {
    std::string text = refusal_text(why);
    text.replace(text.find("%s"), 2, form);
    return text;
}

} // namespace

int build_field_tables(LayoutEntry* layout, int& layout_count, FieldDescriptor* descriptors,
                       const DictEntry* dict, int dict_count, LeftOut& left_out, int page_count) {
    assert(dict_count >= 0 && dict_count <= MAX_DICT_ENTRIES);
    assert(layout_count >= 0 && layout_count <= MAX_LAYOUT_ENTRIES);
    const int descriptor_count = fill_descriptors(descriptors, dict, dict_count);
    LeftOutList list(left_out);
    // Entries left out close up; the others keep their order, so a page's
    // entries stay together.
    int kept = 0;
    for (int i = 0; i < layout_count; ++i) {
        LayoutEntry entry = layout[i];
        if (complete_entry(entry, dict, dict_count, page_count, list)) layout[kept++] = entry;
    }
    std::fill(layout + kept, layout + layout_count, LayoutEntry{});
    layout_count = kept;
    return descriptor_count;
}

std::string left_out_message(const uint8_t form_code[2], const LeftOut& left_out) {
    std::string text = "فرم " + form_text(form_code) + "، فیلد " + std::to_string(left_out.field) +
                       " زیرفیلد " + std::to_string(left_out.subfield);
    if (left_out.count > 1) {
        text += " و " + std::to_string(left_out.count - 1) +
                " فیلد دیگر نشان داده نمی‌شوند";
        return charset::national(text);
    }
    switch (left_out.reason) {
    case LeftOutReason::not_in_dictionary:
        text += " در فرهنگ داده‌ها نیست و نشان داده نمی‌شود";
        break;
    case LeftOutReason::outside_document:
        text += " بیرون از سند است و نشان داده نمی‌شود";
        break;
    case LeftOutReason::off_the_page:
        text += " بیرون از صفحه است و نشان داده نمی‌شود";
        break;
    case LeftOutReason::no_such_page:
        // Short enough for a box row with the largest numbers.
        text += ": صفحه " + std::to_string(left_out.page) +
                " در فرم نیست و نشان داده نمی‌شود";
        break;
    }
    return charset::national(text);
}

uint8_t cursor_attribute(const ColourEntry* colours, int colour_count) {
    assert(colour_count >= 0 && colour_count <= MAX_COLOURS);
    for (int i = 0; i < colour_count; ++i) {
        char name[CE_NAME_BYTES + 2] = {};
        std::memcpy(name, colours[i].name(), CE_NAME_BYTES);
        for (char& c : name)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (std::strstr(name, "CURSOR")) return colours[i].attribute();
    }
    return DEFAULT_CURSOR_ATTR;
}

uint8_t cell_attribute(const ColourEntry* colours, int colour_count, uint8_t index) {
    if (index < colour_count) return colours[index].attribute();
    if (FIELD_COLOUR < colour_count) return colours[FIELD_COLOUR].attribute();
    return 0x07;
}

void layout_file_path(const char* dir, const uint8_t form_code[2], char* out, int out_size) {
    std::snprintf(out, static_cast<size_t>(out_size), "%s\\DECF%s.001", dir,
                  form_text(form_code).c_str());
}

int load_form(const uint8_t form_code[2], FormTables& t, const char* path) {
    t.layout_count = t.colour_count = t.descriptor_count = 0;
    t.cursor_attr = DEFAULT_CURSOR_ATTR;
    t.refusal = FormRefusal::none;
    t.left_out = LeftOut{};
    const std::string form = form_text(form_code);

    const int fd = platform::file_open(path, platform::OPEN_READ);
    if (fd < 0) return refuse(t, FormRefusal::no_layout, with_form(FormRefusal::no_layout, form));
    int n_fields = 0, n_pages = 0;
    const FormRefusal read = read_tables(fd, t, n_fields, n_pages);
    platform::file_close(fd);
    if (read != FormRefusal::none) return refuse(t, read, with_form(read, form));

    // The work array lives only for this call.
    std::unique_ptr<DictEntry, void (*)(void*)> work(
        static_cast<DictEntry*>(platform::heap_alloc(sizeof(DictEntry) * MAX_DICT_ENTRIES)),
        platform::heap_free);
    DictEntry* dict = work.get();
    if (!dict) {
        const std::string message =
            "Data Dictionary " + charset::national("حافظه‌ی کافی نیست");
        error_box(message.c_str());
        platform::exit_program(-1);
    }
    const int dict_count = read_dictionary(form_code, dict);
    int kept = n_fields;
    t.descriptor_count = static_cast<int16_t>(
        build_field_tables(t.layout, kept, t.descriptors, dict, dict_count, t.left_out, n_pages));
    t.layout_count = static_cast<int16_t>(kept);
    if (kept == 0 && n_fields > 0)
        return refuse(t, FormRefusal::no_usable_field,
                      with_form(FormRefusal::no_usable_field, form));
    if (t.left_out.count > 0) warning_box(left_out_message(form_code, t.left_out).c_str());
    return kept;
}
