// The working state of the one document display that can be open, and the
// steps of the display that share it (document_*.cpp, display_*.cpp).
//
// Screen while a display is open: row 0 the top line (the picked word),
// rows 1-24 the 24 rows of the current page, row 24 overwritten by the
// status line of the active field.
#pragma once

#include "archive/layout.h"
#include "screen/typing.h"
#include "docview/shared_words.h"

#include <cstdint>
#include <cstdio>

struct Window;

constexpr int DISPLAY_COMPOSE_BYTES = 25 * PAGE_COLS * 2;          // 4000
constexpr int MAX_HIGHLIGHTS = 2000;
constexpr int HIGHLIGHT_TEXT_ROWS = 23;                            // screen rows 1-23
constexpr int HIGHLIGHT_TEXT_BYTES = HIGHLIGHT_TEXT_ROWS * PAGE_COLS; // 1840
constexpr int DISPLAY_CELLS = 25 * PAGE_COLS;                 // cells of the screen
constexpr int STATUS_ROW = 24;
constexpr uint8_t STATUS_ATTR = 0x70;
constexpr uint8_t PICKED_ATTR = 0x4F;      // a picked word's cells
constexpr uint8_t TOP_BLANK_ATTR = 0x0F;
constexpr uint8_t TOP_LABEL_ATTR = 0x6E;
constexpr uint8_t TOP_WORD_ATTR = 0x6F;
constexpr uint8_t BAR_FULL = 0xB2;
constexpr uint8_t BAR_EMPTY = 0xB0;

// One highlighted cell.
struct HighlightCell {
    uint8_t row;
    uint8_t col;
};

// Owned by document_display.cpp: open_display sets it up, close_display
// frees its buffers and clears it. The highlight list is emptied by each
// highlighting. At namespace scope because the text editor's hooks (plain
// functions, no context) reach the open display only through it; one
// display is open at a time.
struct DisplayState {
    uint8_t* document = nullptr; // DOCUMENT_BYTES, the unpacked record
    uint8_t* packed = nullptr;   // PACKED_BYTES
    FormTables tables;           // layout, colours and descriptors
    uint8_t* page = nullptr;     // PAGE_BYTES, one page image
    uint8_t* compose = nullptr;  // DISPLAY_COMPOSE_BYTES, the screen composed
    int count = 0;               // layout entries (0 when the table is empty)
    int current = 0;             // index of the current layout entry
    bool redraw = true;          // the current entry's page must be drawn again
    HighlightCell highlights[MAX_HIGHLIGHTS];
    int highlight_count = 0;
    DocumentWords words; // the run's, for the call of show_document
};

extern DisplayState display;

// What an open display holds besides its state: the window whose save-under
// keeps the screen it covers, the two store files and the layout file path.
struct OpenDisplay {
    Window* window = nullptr;
    int rba = -1;
    std::FILE* data = nullptr;
    char path[512] = {};
};

// Opens the display of document doc_no of the form: window, working storage,
// store files, form tables, the record unpacked. Returns false when there
// is nothing to browse, after a box that says why: the form was refused
// (no layout file, a damaged one, no field that can be shown) or the
// document has no readable record. A form refused only for too many field
// entries is still browsed, its page without fields. Fatal failures
// (working storage, the store files) end the program. close_display undoes
// it all and restores the screen, whatever open_display returned. The
// display highlights words.terms and leaves a picked word in words.pending.
bool open_display(const uint8_t* form_code, int32_t doc_no, OpenDisplay& out,
                  const DocumentWords& words = {});
void close_display(OpenDisplay& d);

// The request with which one field is drawn or activated. The editor is the
// type's kind of value (archive/field_types.h): a number, a multi-line
// text, else one line.
enum FieldEditorKind : uint16_t { KIND_LINE = 0, KIND_NUMBER = 1, KIND_TEXT = 2 };
struct FieldView {
    uint16_t kind = KIND_LINE;
    uint16_t latin = 0;          // 1 for the six Latin type codes
    uint8_t* value = nullptr;    // in the document buffer
    uint8_t row = 0, col = 0, height = 1, width = 0;
    uint8_t attr = 0;
    int16_t length = 0;
    uint8_t mode = 'D';
    uint8_t field_attr = 0;
    int32_t pass_a = 0;          // passed through the text editor to its hooks
    int16_t pass_b = 0;
};

// The editor and the Latin flag a type code selects; a code of no known
// type is shown as national one-line text.
void field_view_kind(uint8_t type, FieldView& view);

// Runs the display over the loaded tables from the entry of (field,
// subfield, occurrence), or entry 0, until Esc or Ctrl-End; returns that key.
uint16_t browse_fields(LayoutEntry* layout, int count, const char* path, uint8_t* document, uint8_t field,
                       uint8_t subfield, uint8_t occurrence);
// Acts on one key the active field's editor ended with.
void browse_key(uint16_t key);

// Draws (mode 'D') or activates (mode 'G') layout entry i; returns the key
// that ended the editor, or 0 in mode 'D'. place: where the editing begins
// when kept, and where it left off (mode 'G').
// Pre: 0 <= i < display.count.
uint16_t show_field(int i, uint8_t* document, uint8_t mode, EditPlace* place = nullptr);
// The 80 cells of the status line of entry i (attribute STATUS_ATTR).
void status_line_cells(const LayoutEntry& e, uint8_t out[PAGE_COLS]);

// Draws the page of entry e from the layout file, its fields, the top line
// and the highlights. Ends the program when the file cannot be opened.
void show_page(int e, const char* path);
// The top line: the picked word and its label, or blank.
void draw_top_line();

// Marks the search terms where they occur in field text on screen.
void highlight_words();
// F8: takes the word under the cursor as the pending criterion value.
void pick_word();

// The attribute of field values (colour entry 2).
uint8_t field_colour();
