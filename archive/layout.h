// Form layout files and the joining of a form's layout with its dictionary.
//
// Layout file "DECF" + four form-code digits + ".001" (binary, read only):
//
//   offset                 size        content
//   p * 3840               3840        page image p (from 0): 24 rows of 80
//                                      cells, each the character, then a
//                                      colour index into the colour table
//   end - 6 - 21f - 24c    24c         colour table, c ColourEntry records
//   end - 6 - 21f          21f         field table, f LayoutEntry records
//   end - 6                2           not read (the writer puts the page
//                                      count there)
//   end - 4                2           f, field entries (at most 384)
//   end - 2                2           c, colour entries (at most 20)
//
// ColourEntry, 24 bytes: 0 not read; 1 attribute (background * 16 +
// foreground) of the cells of this index; 2-21 name, up to 20 characters, not
// necessarily zero-terminated; 22-23 not read. Entry 2 is the field colour.
//
// LayoutEntry, 21 bytes, the same in the file and in memory; "file" bytes
// come from the file, the others are set at load from the dictionary:
//
//   0  1  field number (file)         10 2  stride (load)
//   1  1  subfield number (file)      12 2  length (load)
//   2  1  occurrence shown, from 0    14 1  row on the page, 0-23 (file)
//         (file; changes on scroll)   15 1  screen column (file; moved right
//   3  1  page number (file)                at load for right-drawn twins)
//   4  1  type code (load)            16 1  width in cells (file; narrowed)
//   5  2  dictionary word (load)      17 1  height in rows (file)
//   7  1  flags (load)                18 1  maximum occurrences (load)
//   8  2  offset of the occurrence in 19 1  summary width (load)
//         the document buffer (load)  20 1  summary position (load)
//
// The entries of one page are consecutive, pages in ascending order.
#pragma once

#include "archive/dictionary.h"
#include "platform/bytes.h"

#include <cstdint>
#include <string>

constexpr int PAGE_ROWS = 24;
constexpr int PAGE_COLS = 80;
constexpr int32_t PAGE_BYTES = PAGE_ROWS * PAGE_COLS * 2; // 3840
constexpr int MAX_LAYOUT_ENTRIES = 384;
constexpr int MAX_COLOURS = 20;
constexpr int LAYOUT_ENTRY_BYTES = 21;
constexpr int COLOUR_ENTRY_BYTES = 24;
constexpr int LAYOUT_TRAILER_BYTES = 6;
constexpr int FIELD_COLOUR = 2; // colour entry of field values
constexpr uint8_t DEFAULT_CURSOR_ATTR = 0x1F;

// clang-format off
// ColourEntry offsets.
constexpr int CE_ATTR       = 1;
constexpr int CE_NAME       = 2;
constexpr int CE_NAME_BYTES = 20;
// LayoutEntry offsets.
constexpr int LE_FIELD      = 0;
constexpr int LE_SUBFIELD   = 1;
constexpr int LE_OCCURRENCE = 2;
constexpr int LE_PAGE       = 3;
constexpr int LE_TYPE       = 4;
constexpr int LE_WORD       = 5;
constexpr int LE_FLAGS      = 7;
constexpr int LE_OFFSET     = 8;
constexpr int LE_STRIDE     = 10;
constexpr int LE_LENGTH     = 12;
constexpr int LE_ROW        = 14;
constexpr int LE_COLUMN     = 15;
constexpr int LE_WIDTH      = 16;
constexpr int LE_HEIGHT     = 17;
constexpr int LE_MAX_OCC    = 18;
constexpr int LE_SUM_WIDTH  = 19;
constexpr int LE_SUM_POS    = 20;
// clang-format on

struct ColourEntry {
    uint8_t bytes[COLOUR_ENTRY_BYTES];

    uint8_t attribute() const { return bytes[CE_ATTR]; }
    const uint8_t* name() const { return bytes + CE_NAME; } // CE_NAME_BYTES
};
static_assert(sizeof(ColourEntry) == COLOUR_ENTRY_BYTES);

struct LayoutEntry {
    uint8_t bytes[LAYOUT_ENTRY_BYTES];

    uint8_t field() const { return bytes[LE_FIELD]; }
    uint8_t subfield() const { return bytes[LE_SUBFIELD]; }
    uint8_t occurrence() const { return bytes[LE_OCCURRENCE]; }
    uint8_t page() const { return bytes[LE_PAGE]; }
    uint8_t type() const { return bytes[LE_TYPE]; }
    uint16_t word() const { return get_u16(bytes + LE_WORD); }
    uint8_t flags() const { return bytes[LE_FLAGS]; }
    int16_t offset() const { return get_le16(bytes + LE_OFFSET); }
    int16_t stride() const { return get_le16(bytes + LE_STRIDE); }
    int16_t length() const { return get_le16(bytes + LE_LENGTH); }
    uint8_t row() const { return bytes[LE_ROW]; }
    uint8_t column() const { return bytes[LE_COLUMN]; }
    uint8_t width() const { return bytes[LE_WIDTH]; }
    uint8_t height() const { return bytes[LE_HEIGHT]; }
    uint8_t max_occurrences() const { return bytes[LE_MAX_OCC]; }
    uint8_t summary_width() const { return bytes[LE_SUM_WIDTH]; }
    uint8_t summary_position() const { return bytes[LE_SUM_POS]; }

    // The bytes the layout file gives.
    void set_place(uint8_t field, uint8_t subfield, uint8_t occurrence, uint8_t page, uint8_t row,
                   uint8_t column, uint8_t width, uint8_t height) {
        bytes[LE_FIELD] = field;
        bytes[LE_SUBFIELD] = subfield;
        bytes[LE_OCCURRENCE] = occurrence;
        bytes[LE_PAGE] = page;
        bytes[LE_ROW] = row;
        bytes[LE_COLUMN] = column;
        bytes[LE_WIDTH] = width;
        bytes[LE_HEIGHT] = height;
    }
    void set_occurrence(uint8_t v) { bytes[LE_OCCURRENCE] = v; }
    void set_type(uint8_t v) { bytes[LE_TYPE] = v; }
    void set_word(uint16_t v) { put_u16(bytes + LE_WORD, v); }
    void set_flags(uint8_t v) { bytes[LE_FLAGS] = v; }
    void set_offset(int16_t v) { put_le16(bytes + LE_OFFSET, v); }
    void set_stride(int16_t v) { put_le16(bytes + LE_STRIDE, v); }
    void set_length(int16_t v) { put_le16(bytes + LE_LENGTH, v); }
    void set_column(uint8_t v) { bytes[LE_COLUMN] = v; }
    void set_width(uint8_t v) { bytes[LE_WIDTH] = v; }
    void set_max_occurrences(uint8_t v) { bytes[LE_MAX_OCC] = v; }
    void set_summary_width(uint8_t v) { bytes[LE_SUM_WIDTH] = v; }
    void set_summary_position(uint8_t v) { bytes[LE_SUM_POS] = v; }
};
static_assert(sizeof(LayoutEntry) == LAYOUT_ENTRY_BYTES);

// Why load_form gave no usable tables.
enum class FormRefusal : uint8_t {
    none,
    no_layout,        // the layout file cannot be opened
    damaged,          // its trailer or tables do not fit the file, or more than 20 colours
    too_many_entries, // more than 384 field entries (the colours are read)
    no_usable_field,  // every layout entry was left out by the joining
};

// Why the joining left an entry out.
enum class LeftOutReason : uint8_t {
    outside_document, // its value reaches outside the document buffer
    not_in_dictionary,
    off_the_page, // its place reaches past the 24 rows or 80 columns of the page
    no_such_page, // it stands on a page the layout file does not have
};

// What the joining left out of the layout of a form: entries of fields
// whose place reaches outside the document buffer (such a field gets no
// descriptor either), of fields the dictionary does not have, and places
// off the page or on a page the file does not hold. The first is named to
// the operator; count holds every (field, subfield) left out, the first
// too, each once however many entries draw it.
struct LeftOut {
    int count = 0;
    uint8_t field = 0;
    uint8_t subfield = 0;
    LeftOutReason reason = LeftOutReason::outside_document; // of the first
    uint8_t page = 0;                                       // the first's page
};

// What load_form fills. The caller allocates the three tables (layout
// MAX_LAYOUT_ENTRIES, colours MAX_COLOURS, descriptors MAX_DICT_ENTRIES),
// zeroed, and owns them for the display.
struct FormTables {
    LayoutEntry* layout = nullptr;
    ColourEntry* colours = nullptr;
    FieldDescriptor* descriptors = nullptr;
    int16_t layout_count = 0;
    int16_t colour_count = 0;
    int16_t descriptor_count = 0;
    uint8_t cursor_attr = DEFAULT_CURSOR_ATTR;
    FormRefusal refusal = FormRefusal::none;
    LeftOut left_out;
};

// Loads the layout file at path, reads the form's dictionary and joins
// them. Returns the number of layout entries kept, or -1 after an error box
// with tables.refusal saying why. The colours are read before the count of
// field entries is judged, so a form refused for too many of them still
// draws its page in its own colours. Fields the joining leaves out are
// named once in a warning box and the rest of the form loads; a form
// whose every entry is left out is refused.
int load_form(const uint8_t form_code[2], FormTables& tables, const char* path);

// The joining step: fills the descriptors from the dictionary entries (none
// for 'L' or for a place outside the document buffer; an 'I' marks itself
// and the next two) and completes the layout entries, removing those of
// fields left out (the others keep their order). page_count: the pages the
// layout file holds (-1: not known, no page is left out for it). Returns
// the descriptor count; layout_count becomes the number of entries kept.
// Pre: dict_count <= MAX_DICT_ENTRIES, layout_count <= MAX_LAYOUT_ENTRIES.
int build_field_tables(LayoutEntry* layout, int& layout_count, FieldDescriptor* descriptors,
                       const DictEntry* dict, int dict_count, LeftOut& left_out,
                       int page_count = -1);

// The warning that names what the joining left out (national text, short
// enough for one box row).
std::string left_out_message(const uint8_t form_code[2], const LeftOut& left_out);

// The cursor attribute of a colour table: the first entry whose name holds
// "CURSOR" in any case, else 0x1F.
uint8_t cursor_attribute(const ColourEntry* colours, int colour_count);

// The attribute of a page cell's colour index; an index beyond the loaded
// table gets the field colour (0x07 when there is none).
uint8_t cell_attribute(const ColourEntry* colours, int colour_count, uint8_t index);

// "<dir>/DECF<digits>.001" for the form (dir is the DECD directory).
void layout_file_path(const char* dir, const uint8_t form_code[2], char* out, int out_size);
