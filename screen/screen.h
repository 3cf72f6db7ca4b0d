// The screen layer: the in-memory copy of the 80x25 screen, the window
// record and the drawing primitives every screen of the station uses.
//
// Invariant: virtual_screen mirrors the display at all times, except while a
// window is being built with a build flag set. Whatever a window saves or
// captures is taken from virtual_screen, never from the display.
#pragma once

#include "screen/typing.h"

#include <cstddef>
#include <cstdint>

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_BYTES = 4000;
constexpr int MAX_WINDOW_FIELDS = 250;
constexpr int HOT_KEY_WORDS = 25;

// Field type bits.
constexpr uint8_t FT_NUMERIC = 0x01;
constexpr uint8_t FT_NATIONAL = 0x02;
constexpr uint8_t FT_PACKED = 0x04;
constexpr uint8_t FT_DISPLAY = 0x08;
constexpr uint8_t FT_HOT = 0x10;
constexpr uint8_t FT_LABEL = 0x20;
constexpr uint8_t FT_OFIELD = 0x40;

// Action procedure modes.
constexpr uint8_t ACT_DISPLAY = 1;
constexpr uint8_t ACT_ENTER = 2;
constexpr uint8_t ACT_NEW_VALUE = 3;
constexpr uint8_t ACT_STILL_EMPTY = 4;
constexpr uint8_t ACT_HAD_VALUE = 5;

// Markers that may end an exit-key list.
constexpr uint16_t KEY_ONE_SHOT = 9999;
constexpr uint16_t KEY_NAV_ONLY = 9998;

struct Window;

struct WindowField {
    uint8_t row;      // relative to the window's interior
    uint8_t col;
    uint8_t attr;     // highlight attribute
    uint8_t width;    // screen cells
    uint8_t part;     // 1/2 integer/fraction of a split number; hot item number
    uint8_t type;     // FT_* bits
    uint16_t offset;  // of the value in the window's data buffer
    uint16_t length;  // units of the value: bytes, or digits of a packed number
    uint8_t order;    // tab order; 255 for display-only fields
    uint16_t hot_key; // 0 for none
    uint8_t action;   // index into the ActionTable; 255 for none
};

// value points at the field's value (data buffer + offset); the result of
// the after-activation modes is looked at (non-zero: call again).
using ActionProc = int16_t (*)(Window* window, uint8_t* value, uint8_t mode);

// Owned by whoever called open_window; released with free_window.
// Invariant: field_count <= MAX_WINDOW_FIELDS; while data is set, every
// field's value lies inside its data_size bytes (window/data_binding.h).
struct Window {
    uint8_t row = 0;       // screen position of the interior's top-left cell
    uint8_t col = 0;
    uint8_t height = 25;   // interior rows
    uint8_t width = 80;    // interior columns
    uint8_t frame = 0;     // 0 none, 1 box frame, 2 drop shadow
    uint8_t text_attr = 0x0E;
    uint8_t sel_attr = 0x1F;
    uint16_t* hot_keys = nullptr; // HOT_KEY_WORDS words, 0-terminated
    const char* markup = nullptr; // not copied
    uint8_t* data = nullptr;      // caller's record buffer, or null: no values
    size_t data_size = 0;         // bytes of data the fields may reach
    uint8_t* save_buffer = nullptr;
    uint8_t save_is_callers = 0;
    uint8_t* image = nullptr;
    WindowField* fields = nullptr; // exactly field_count entries
    ActionProc* actions = nullptr; // caller's table
    // The caller's own state for its action procedures, which get only the
    // window; never read by the window layer.
    void* caller = nullptr;
    uint8_t field_count = 0;
    uint8_t current_field = 0;
    // The last editing of one of the window's input fields, kept by the
    // navigation: the field entered again with no other field between, and
    // its value as that editing left it, goes on where it left off.
    struct FieldEditing {
        const uint8_t* value = nullptr; // the field's value; null: none kept
        uint32_t digest = 0;            // of its bytes as the editing left them
        EditPlace place;
        // Set from an activation's start to its end when it goes on from
        // place (the field's action procedure may look).
        bool resuming = false;
    } editing;
    // The keys that move between fields: Tab, Shift-Tab and the arrows
    // unless the markup names others (set by the constructor, so that this
    // header needs no key codes).
    uint16_t next_key;
    uint16_t prev_key;
    uint16_t left_key;
    uint16_t right_key;
    uint16_t up_key;
    uint16_t down_key;

    Window();
};

// The one copy of the screen; cell (r, c) at byte r * 160 + c * 2. Lives for
// the whole run, all zero at start.
extern uint8_t virtual_screen[SCREEN_BYTES];
// Set by open_window for the duration of one call; while either is set,
// copy_to_video writes nothing.
extern bool build_hidden;
extern bool build_then_show;

// Writes count characters (0: the NUL-terminated length, at most 255) from
// (row, col) on, continuing on the next rows; attr 0xFF keeps attributes.
// Cells past the last cell of the screen are dropped.
void print_at(int row, int col, uint8_t attr, const char* text, int count);
void print_in_window(Window* w, int r, int c, const char* text, int count);
void paint_cells(Window* w, int r, int c, int bg, int fg, int count);
// Display only; refresh_cells on the same cells removes it.
void highlight_cells(Window* w, int r, int c, int bg, int fg, int count);
void refresh_cells(int row, int col, int count);
void copy_to_video(int row, int col, const uint8_t* cells, int count);
// Styles 0-3; a style of 4 or more is a character code that style 3 keeps.
void draw_box(int top, int left, int height, int width, uint8_t attr, int style);

// A new window record with the defaults above, from the platform heap (so
// that free_window can release it); null when the heap is exhausted.
Window* alloc_window();

int image_size(const Window* w);
int save_under_size(const Window* w);
// Copies the save-under area from virtual_screen into the save buffer.
void save_under(Window* w);
// Copies the image-capture area from virtual_screen into target.
void capture_image(Window* w, uint8_t* target);
void show_window(Window* w);
void hide_window(Window* w);
void free_window(Window* w);
