// The field types of the data dictionary, one row each: everything the
// station asks of a type code (how its value lies in the document buffer,
// whether it is a number, its script, the editor that shows it, its name in
// the archive builder's sources) is read from this one table, and a new
// type is a new row. The checks below the table hold it together at
// compile time.
//
// A stored type is a Latin capital and its national twin, the letter of the
// station's set that sounds like it, in its isolated form: 'A'/0x9E
// one-line text, 'N'/0xE1 number, 'T'/0xF4 multi-line text, 'S'/0xA9,
// 'M'/0xEB, 'G'/0xEF numbers as well. 'L' labels a field and is never
// stored in a document record; 'I' marks its descriptor and the next two.
// A code the table does not hold reads as a national one-line text.
#pragma once

#include "charset/code_table.h"

#include <array>
#include <cstdint>
#include <string_view>

constexpr uint8_t TYPE_TEXT_LATIN = 'A';
constexpr uint8_t TYPE_TEXT_NATIONAL = 0x9E;
constexpr uint8_t TYPE_NUMBER_LATIN = 'N';
constexpr uint8_t TYPE_NUMBER_NATIONAL = 0xE1;
constexpr uint8_t TYPE_LONG_LATIN = 'T';
constexpr uint8_t TYPE_LONG_NATIONAL = 0xF4;
constexpr uint8_t TYPE_S_LATIN = 'S';
constexpr uint8_t TYPE_S_NATIONAL = 0xA9;
constexpr uint8_t TYPE_M_LATIN = 'M';
constexpr uint8_t TYPE_M_NATIONAL = 0xEB;
constexpr uint8_t TYPE_G_LATIN = 'G';
constexpr uint8_t TYPE_G_NATIONAL = 0xEF;
constexpr uint8_t TYPE_LABEL = 'L';
constexpr uint8_t TYPE_INDEXED = 'I';

// Where a value stands in its place of the document buffer.
enum class Align : uint8_t { left, right };
// Latin text and ASCII digits, edited left to right; or national text and
// digits, right to left.
enum class Script : uint8_t { latin, national };
// What the value is, which is also the editor that shows and edits it in
// the document display.
enum class ValueKind : uint8_t {
    none,      // no value of its own ('L', 'I')
    line,      // one line of text: the line editors
    number,    // digits: the numeric editor
    long_text, // multi-line text: the text editor, its drawn width never narrowed
};

struct FieldType {
    uint8_t code;
    uint8_t twin; // the same type in the other script; 0 for none
    Align align;
    ValueKind kind;
    Script script;
    const char* source_name; // in the archive builder's sources
};

// clang-format off
inline constexpr FieldType FIELD_TYPES[] = {
    // code                twin                  align         kind                  script            source
    {TYPE_TEXT_LATIN,      TYPE_TEXT_NATIONAL,   Align::left,  ValueKind::line,      Script::latin,    "A"},
    {TYPE_TEXT_NATIONAL,   TYPE_TEXT_LATIN,      Align::right, ValueKind::line,      Script::national, "nA"},
    {TYPE_NUMBER_LATIN,    TYPE_NUMBER_NATIONAL, Align::right, ValueKind::number,    Script::latin,    "N"},
    {TYPE_NUMBER_NATIONAL, TYPE_NUMBER_LATIN,    Align::right, ValueKind::number,    Script::national, "nN"},
    {TYPE_LONG_LATIN,      TYPE_LONG_NATIONAL,   Align::left,  ValueKind::long_text, Script::latin,    "T"},
    {TYPE_LONG_NATIONAL,   TYPE_LONG_LATIN,      Align::left,  ValueKind::long_text, Script::national, "nT"},
    {TYPE_S_LATIN,         TYPE_S_NATIONAL,      Align::right, ValueKind::number,    Script::latin,    "S"},
    {TYPE_S_NATIONAL,      TYPE_S_LATIN,         Align::right, ValueKind::number,    Script::national, "nS"},
    {TYPE_M_LATIN,         TYPE_M_NATIONAL,      Align::right, ValueKind::number,    Script::latin,    "M"},
    {TYPE_M_NATIONAL,      TYPE_M_LATIN,         Align::right, ValueKind::number,    Script::national, "nM"},
    {TYPE_G_LATIN,         TYPE_G_NATIONAL,      Align::right, ValueKind::number,    Script::latin,    "G"},
    {TYPE_G_NATIONAL,      TYPE_G_LATIN,         Align::right, ValueKind::number,    Script::national, "nG"},
    {TYPE_LABEL,           0,                    Align::right, ValueKind::none,      Script::national, "L"},
    {TYPE_INDEXED,         0,                    Align::right, ValueKind::none,      Script::national, "I"},
};
// clang-format on

namespace field_types_detail {

constexpr int TYPE_COUNT = int(sizeof FIELD_TYPES / sizeof FIELD_TYPES[0]);

// The row of every code, -1 where the table has none.
constexpr std::array<int8_t, 256> row_index() {
    std::array<int8_t, 256> at{};
    for (int8_t& r : at) r = -1;
    for (int i = 0; i < TYPE_COUNT; ++i) at[FIELD_TYPES[i].code] = int8_t(i);
    return at;
}
inline constexpr std::array<int8_t, 256> ROW_OF = row_index();

constexpr bool isolated_letter(uint8_t code) {
    for (const auto& n : charset::detail::NATIONAL_CODES)
        if (n.code == code) return (n.serves & charset::detail::ISO) != 0 && n.letter != U'ـ';
    return false;
}

// Every row's promises: one row per code and per source name; twins in
// pairs of the same kind, one Latin (its code the ASCII capital that is
// its source name) and one national (a letter in its isolated form, named
// 'n' and the Latin name); rows without a twin have no value of their own.
constexpr bool rows_hold() {
    for (int i = 0; i < TYPE_COUNT; ++i) {
        const FieldType& t = FIELD_TYPES[i];
        if (ROW_OF[t.code] != i) return false;
        for (int j = 0; j < i; ++j)
            if (std::string_view(FIELD_TYPES[j].source_name) == t.source_name) return false;
        if (t.twin == 0) {
            if (t.kind != ValueKind::none) return false;
            continue;
        }
        if (ROW_OF[t.twin] < 0) return false;
        const FieldType& w = FIELD_TYPES[ROW_OF[t.twin]];
        if (w.twin != t.code || w.kind != t.kind || w.script == t.script) return false;
        const FieldType& latin = t.script == Script::latin ? t : w;
        const FieldType& national = t.script == Script::latin ? w : t;
        if (latin.code < 'A' || latin.code > 'Z') return false;
        if (latin.source_name[0] != char(latin.code) || latin.source_name[1] != 0) return false;
        if (!isolated_letter(national.code)) return false;
        const std::string_view n = national.source_name;
        if (n.size() != 2 || n[0] != 'n' || n.substr(1) != latin.source_name) return false;
    }
    return true;
}
static_assert(rows_hold(), "a field type row breaks the table's rules (see rows_hold)");

} // namespace field_types_detail

// The row of a type code, or null for a code the table does not hold.
constexpr const FieldType* field_type(uint8_t code) {
    const int row = field_types_detail::ROW_OF[code];
    return row < 0 ? nullptr : &FIELD_TYPES[row];
}

// What a code the table does not hold is taken for: national one-line text,
// right-aligned, the twin of none.
inline constexpr FieldType UNKNOWN_TYPE = {0, 0, Align::right, ValueKind::line, Script::national,
                                           ""};

// The row of a type code, UNKNOWN_TYPE for a code the table does not hold.
constexpr const FieldType& type_of(uint8_t code) {
    const FieldType* t = field_type(code);
    return t != nullptr ? *t : UNKNOWN_TYPE;
}

// Values kept left-aligned in the document buffer; every other type is
// right-aligned.
constexpr bool left_aligned_type(uint8_t type) { return type_of(type).align == Align::left; }
// Multi-line text kept by the text editor; its drawn width is never narrowed.
constexpr bool long_text_type(uint8_t type) { return type_of(type).kind == ValueKind::long_text; }
// The number types, kept by the numeric editor.
constexpr bool number_type(uint8_t type) { return type_of(type).kind == ValueKind::number; }
// The Latin codes (ASCII digits, left-to-right editors).
constexpr bool latin_type(uint8_t type) { return type_of(type).script == Script::latin; }
// The national twins that are drawn flush right in their place: the
// one-line ones.
constexpr bool right_drawn_twin(uint8_t type) {
    const FieldType& t = type_of(type);
    return t.twin != 0 && t.script == Script::national && t.kind != ValueKind::long_text;
}
