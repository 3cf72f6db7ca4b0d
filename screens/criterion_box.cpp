// The criterion box (Alt-O): its window, the checks of what the operator
// typed, and the row it writes.
#include "screens/criterion_box.h"

#include "charset/blank.h"
#include "charset/charset.h"
#include "charset/packed_digits.h"
#include "common/boxes.h"
#include "screen/keys.h"
#include "search/query_row.h"
#include "window/field_display.h"
#include "window/navigate.h"
#include "window/window.h"

#include <cstring>
#include <string>

namespace {

// Scratch record of the box:
//   0 4 form code, national digits   4 3 field   7 3 subfield   10 2 operator
constexpr int BOX_FORM = 0, BOX_FIELD = 4, BOX_SUBFIELD = 7, BOX_OPERATOR = 10, BOX_BYTES = 12;

constexpr uint8_t NATIONAL_ZERO = 0x80;

bool is_digit(uint8_t c) { return c >= NATIONAL_ZERO && c <= NATIONAL_ZERO + 9; }

// Blanks, then digits only: a right-aligned national number or nothing.
bool right_aligned_digits(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && is_blank(uint8_t(text[i]))) ++i;
    for (; i < text.size(); ++i)
        if (!is_digit(uint8_t(text[i]))) return false;
    return true;
}

// Read from the right: each label stands right of its field, whose cells
// are painted black so the operator sees where to type.
const std::string& box_markup() {
    static const std::string markup =
        "#<W9,20,5,40><X1><Q><C6,14><S7,15><H13,27><T" + charset::national("شرط سطر") + "\\>" +
        "<J2,31>" + charset::national("کد فرم") + "<J2,26><C0,15,4><G4,N,0>" + "<J2,13>" +
        charset::national("فیلد") + "<J2,9><C0,15,3><G3,N,4>" + "<J3,30>" +
        charset::national("زیرفیلد") + "<J3,27><C0,15,3><G3,N,7>" + "<J3,12>" +
        charset::national("عملگر") + "<J3,9><C0,15,2><G2,L,10>" + "<J5,9>Enter " +
        charset::national("ثبت") + "   Esc " + charset::national("انصراف");
    return markup;
}

} // namespace

bool criterion_form_code(std::string_view text, uint8_t out[2]) {
    if (text.size() != 4 || !right_aligned_digits(text)) return false;
    if (all_blank(text)) {
        // Zero bytes rather than blanks: a packed display shows them as
        // nothing, and the search reads both as "no form".
        out[0] = out[1] = 0;
        return true;
    }
    pack_from_display(out, reinterpret_cast<const uint8_t*>(text.data()), 4, NATIONAL_ZERO);
    return true;
}

bool criterion_number(std::string_view text, uint8_t out[3]) {
    if (text.size() != 3 || !right_aligned_digits(text)) return false;
    for (int i = 0; i < 3; ++i) out[i] = is_blank(uint8_t(text[i])) ? ' ' : uint8_t(text[i]);
    return true;
}

bool criterion_operator(std::string_view text, uint8_t out[2]) {
    if (text.size() != 2) return false;
    std::string t;
    for (char c : text)
        if (!is_blank(uint8_t(c))) t += c;
    static const char* const known[] = {"", "<", ">", "=<", ">=", "#", "="};
    for (const char* k : known) {
        if (t == k) {
            std::string stored = std::string(2 - t.size(), ' ') + t;
            std::memcpy(out, stored.data(), 2);
            return true;
        }
    }
    return false;
}

bool operator_without_field(std::string_view form4, std::string_view field3, std::string_view op2) {
    return !all_blank(op2) && (all_blank(form4) || all_blank(field3));
}

void edit_criterion(uint8_t* row) {
    static const std::string invalid = charset::national("مقدار وارد شده نادرست است");
    static const std::string no_field = charset::national("زیرفیلد بدون فیلد معنا ندارد");
    static const std::string op_no_field = charset::national("عملگر بدون کد فرم و فیلد معنا ندارد");
    uint8_t box[BOX_BYTES];
    std::memset(box, ' ', sizeof box);
    if (!(all_blank({reinterpret_cast<char*>(row + QR_FORM), 2})))
        unpack_for_display(box + BOX_FORM, row + QR_FORM, 4, NATIONAL_ZERO);
    std::memcpy(box + BOX_FIELD, row + QR_FIELD, 3);
    std::memcpy(box + BOX_SUBFIELD, row + QR_SUBFIELD, 3);
    std::memcpy(box + BOX_OPERATOR, row + QR_OPERATOR, 2);
    for (uint8_t& c : box)
        if (c == 0) c = ' ';

    Window* w = open_window(box_markup().c_str(), box, sizeof box, nullptr, nullptr);
    if (w == nullptr) return;
    // The box stays open while a refusal is shown below it, so that its
    // field goes on where the editing left off.
    struct Close {
        Window* w;
        ~Close() {
            hide_window(w);
            free_window(w);
        }
    } close{w};
    show_field_values(w, nullptr, 0);
    uint8_t order = 0;
    for (;;) {
        uint16_t key = 0;
        order = navigate_fields(w, order, &key);
        if (key != KEY_ENTER) return;

        auto text = [&](int at, int n) {
            return std::string_view(reinterpret_cast<char*>(box + at), n);
        };
        uint8_t form[2], field[3], subfield[3], op[2];
        if (!criterion_form_code(text(BOX_FORM, 4), form) ||
            !criterion_number(text(BOX_FIELD, 3), field) ||
            !criterion_number(text(BOX_SUBFIELD, 3), subfield) ||
            !criterion_operator(text(BOX_OPERATOR, 2), op)) {
            error_box(invalid.c_str());
            continue;
        }
        if (all_blank(text(BOX_FIELD, 3)) && !all_blank(text(BOX_SUBFIELD, 3))) {
            error_box(no_field.c_str());
            continue;
        }
        if (operator_without_field(text(BOX_FORM, 4), text(BOX_FIELD, 3), text(BOX_OPERATOR, 2))) {
            error_box(op_no_field.c_str());
            continue;
        }
        std::memcpy(row + QR_FORM, form, 2);
        std::memcpy(row + QR_FIELD, field, 3);
        std::memcpy(row + QR_SUBFIELD, subfield, 3);
        std::memcpy(row + QR_OPERATOR, op, 2);
        return;
    }
}
