// Opening and closing the document display: the full-screen window, the
// working storage, the document store files, the form and the record.
#include "docview/document_display.h"

#include "archive/document_reader.h"
#include "archive/packed_record.h"
#include "charset/charset.h"
#include "common/boxes.h"
#include "common/named_buffers.h"
#include "docview/display_state.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "textedit/text_editor.h"
#include "window/window.h"

#include <cstdio>
#include <cstring>
#include <string>

// Owned here: its buffers live from the opening of a display to its close
// (why it is not the call's own: display_state.h).
DisplayState display;

namespace {

// The working storage; a buffer that cannot be had ends the program.
void* working_buffer(size_t bytes, const char* utf8_message) {
    void* block = platform::heap_alloc(bytes);
    if (block == nullptr) {
        sync_screen();
        error_box(charset::national(utf8_message).c_str());
        platform::exit_program(-1);
    }
    return block;
}

template <class T> T* working(size_t count, const char* utf8_message) {
    return static_cast<T*>(working_buffer(count * sizeof(T), utf8_message));
}

void release_working_storage() {
    platform::heap_free(display.document);
    platform::heap_free(display.packed);
    platform::heap_free(display.tables.descriptors);
    platform::heap_free(display.tables.layout);
    platform::heap_free(display.tables.colours);
    platform::heap_free(display.page);
    platform::heap_free(display.compose);
    display = DisplayState{};
}

// The text editor's mark and list keys have no use here; they say so.
void not_here() {
    sync_screen();
    error_box(charset::national("این کار در ایستگاه بازیابی نیست").c_str());
}

int word_hook(int, int, int32_t*, int) {
    pick_word();
    return 0;
}
int mark_hook(int, int, int32_t*) {
    not_here();
    return 0;
}
void list_hook(const int32_t*, int, int32_t, int16_t, int, int) { not_here(); }

} // namespace

bool open_display(const uint8_t* form_code, int32_t doc_no, OpenDisplay& out,
                  const DocumentWords& words) {
    out.window = open_window("$<W0,0,25,80>", nullptr, 0, nullptr, nullptr);
    sync_screen();
    save_under(out.window);
    set_text_editor_hooks(TextEditorHooks{word_hook, mark_hook, mark_hook, list_hook});

    const uint8_t code[2] = {form_code[0], form_code[1]};
    const char* decd = platform::env_get("DECD");
    layout_file_path(decd ? decd : "", code, out.path, sizeof out.path);

    display = DisplayState{};
    display.words = words;
    display.document = working<uint8_t>(DOCUMENT_BYTES, "حافظه برای متن سند کافی نیست");
    display.packed = working<uint8_t>(PACKED_BYTES, "حافظه برای رکورد سند کافی نیست");
    display.tables.descriptors = working<FieldDescriptor>(MAX_DICT_ENTRIES, "حافظه برای شرح فیلدها کافی نیست");
    display.tables.layout = working<LayoutEntry>(MAX_LAYOUT_ENTRIES, "حافظه برای جدول صفحه‌آرایی کافی نیست");
    display.tables.colours = working<ColourEntry>(MAX_COLOURS, "حافظه برای جدول رنگ‌ها کافی نیست");
    display.page = working<uint8_t>(PAGE_BYTES, "حافظه برای تصویر صفحه کافی نیست");
    display.compose = working<uint8_t>(DISPLAY_COMPOSE_BYTES, "حافظه برای ساختن صفحه کافی نیست");

    out.rba = open_dat("DAT", "RBA", 1);
    out.data = open_stream("DEDAT", "VELOR.OVR", "rb");

    const int count = load_form(code, display.tables, out.path);
    display.count = count > 0 ? count : 0;
    const FormRefusal refusal = display.tables.refusal;
    if (refusal != FormRefusal::none && refusal != FormRefusal::too_many_entries) return false;

    // A record not read whole is said in a box that names the document,
    // as every reader of records says it; without a record the form is
    // not shown, a record that breaks off shows the values before the
    // break.
    const RecordRead read = read_document(
        out.rba, out.data, doc_no, code, display.tables.descriptors,
        display.tables.descriptor_count, display.packed, PACKED_BYTES, display.document);
    if (read != RecordRead::ok) {
        sync_screen();
        warning_box(record_notice(read, doc_no).c_str());
    }
    return read != RecordRead::no_record;
}

void close_display(OpenDisplay& d) {
    if (d.data) std::fclose(d.data);
    close_handle(d.rba);
    release_working_storage();
    hide_window(d.window);
    free_window(d.window);
    d = OpenDisplay{};
}

void show_document(const uint8_t* form_code, int32_t doc_no, const DocumentWords& words) {
    OpenDisplay d;
    if (open_display(form_code, doc_no, d, words))
        browse_fields(display.tables.layout, display.count, d.path, display.document, 0, 0, 0);
    close_display(d);
}
