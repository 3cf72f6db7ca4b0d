// The documents of an answer set written out for people and programs
// outside the station: CSV, plain text and JSON Lines, all UTF-8. National
// text is written in reading order (the stored visual bytes turned back
// with charset::national_to_utf8, every half-space its forms show kept),
// national digits as the Persian digits they are stored as, Latin values as
// they stand.
//
// A value is written as the record stores it: only the padding of its
// place goes (the blanks after a left-aligned value, before a right-aligned
// one), so the leading blanks of an A value, the indentation and the blank
// lines of a text field and the blanks at the ends of its lines stay. A
// control byte of a value (0x00-0x1F other than a text field's line break,
// 0x7F) is the control character itself: JSON Lines writes it as its
// escape ("\u001b", "\u007f"), CSV keeps it in a quoted field, the text
// export shows its picture (U+2400-U+241F, U+2421 for DEL).
//
// CSV (RFC 4180): a header row, then one row per document; records end in
// CR LF, a field holding a comma, a quote, a line break or another control
// character is quoted, with its quotes doubled. Columns: the document
// number, then the form's summary columns in their order (each the whole
// value of the column's field, its first occurrence).
//
// Text: per document the lines "سند: N" and "فرم: CODE TITLE", then one line
// "label: value" per stored value in the form's order (by field, then
// occurrence, then subfield). A subfield's label is "field/subfield"; a
// repeated field is numbered from 1 ("label 2", "field 2/subfield"). The
// lines of a multi-line text after its first stand below it, indented by
// two spaces. A blank line ends each document.
//
// JSON Lines: one object per document and line: "document" (its number),
// "form" (its code), then each field that holds a value under its
// dictionary label: a string; an array of the occurrences of a repeated
// field (null for an empty one, up to the last that holds a value); an
// object of subfield labels for a field with subfields (an array of such
// objects when it repeats). A multi-line text is one string with "\n".
//
// Names: a field without a label is named by its number ("11"), a subfield
// without one by its subfield number; a label taken already in its object
// (two fields of one label, a field labelled "form") gets its number after
// it in brackets, "عنوان (field 10)", "نام (subfield 3)", which no
// occurrence number can be read as.
#pragma once

#include "answers/archive_forms.h"
#include "archive/dictionary.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ExportForm;

// One export format, all that the station's export box and the query tool
// know of it: a new format is a new row of the table in
// export_formats.cpp, with its writer.
struct ExportFormat {
    const char* name;      // as the query tool's --format takes it
    const char* extension; // of the file's default name, with its dot
    const char* label;     // its choice in the export box, UTF-8 in reading order
    // The lines before the documents, or null for none.
    std::string (*header)(const ExportForm& form);
    // Its documents must be of one form (the columns are that form's).
    bool one_form;
    // One document as the format writes it.
    std::string (*document)(const ExportForm& form, int32_t doc_no, const uint8_t* document);
};

// Every format, in the order the export box offers them (the first at its
// right, as the box reads) and the query tool names them.
std::span<const ExportFormat> export_formats();
// The format of that name, or null.
const ExportFormat* find_export_format(std::string_view name);

// One stored field of the form as the exports name it.
struct ExportField {
    FieldDescriptor descriptor;
    std::string name;     // JSON name in its object (a subfield's in its field's)
    std::string label;    // text export, without the occurrence number
    std::string parent;   // a subfield's field name, "" for subfield 0
    bool grouped = false; // its field has subfields: one object per occurrence
};

struct ExportColumn {
    std::string heading; // the dictionary's summary heading
    int field = -1;      // index into ExportForm::fields
};

// What the exports know of one form, made once per form.
struct ExportForm {
    uint8_t code[2] = {0, 0};
    std::string code_text;                    // four digits
    std::string title;                        // reading order
    std::vector<FieldDescriptor> descriptors; // unpacking (DocumentReader)
    std::vector<ExportField> fields;          // descriptors' order
    std::vector<ExportColumn> columns;        // summary positions 1, 2, ...
};

ExportForm make_export_form(const FormRecords& records);

// Occurrence k of the field in the document buffer, as the exports write
// it: reading order, its padding dropped, a multi-line text's lines joined
// with '\n', control bytes as control characters; empty when the field
// holds no value there or its place lies outside the buffer.
std::string export_value(const FieldDescriptor& d, const uint8_t* document, int occurrence);
// Stored bytes of a value of the type (without padding) in reading order,
// as export_value writes them.
std::string reading_text(uint8_t type, std::string_view stored);

// A field of a CSV record: quoted when it must be.
std::string csv_field(std::string_view text);
// A JSON string literal, quotes included.
std::string json_string(std::string_view utf8);

// The header row of the form's CSV (CR LF included).
std::string csv_header(const ExportForm& form);
// One document in the format (for CSV its row, CR LF included).
std::string export_document(const ExportFormat& format, const ExportForm& form, int32_t doc_no,
                            const uint8_t* document);
