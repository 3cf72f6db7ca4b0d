// An archive as the tools hold it between its sources and its files. Every
// text is already in station bytes (stored order), so the two directions
// meet here: sources -> model -> files, and files -> model -> sources.
#pragma once

#include "archive/packed_record.h"

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace archive {

struct FieldDef {
    uint8_t field = 0;
    uint8_t subfield = 0;
    uint8_t type = 'A';
    uint8_t flags = 0;
    int16_t length = 0;
    uint8_t max_occurrences = 1;
    int16_t base = 0;
    int16_t stride = 0;
    uint16_t word = 0;
    std::string label;   // stored bytes, at most 15 (14 for a subfield)
    std::string heading; // stored bytes, at most 10
    uint8_t summary_width = 0;
    uint8_t summary_position = 0;
    int line = 0; // source line, for messages
};

struct Colour {
    uint8_t attribute = 0x07;
    std::string name; // at most 20 bytes
};

struct Page {
    // 24 rows of 80 cells: characters and colour indexes.
    uint8_t chars[24][80];
    uint8_t colours[24][80];
};

struct Place {
    uint8_t field = 0, subfield = 0, occurrence = 0, page = 0;
    uint8_t row = 0, column = 0, width = 0, height = 1;
    int line = 0;
};

struct Layout {
    bool present = false;
    uint16_t trailer_word = 0; // the trailer's first word, as written
    std::vector<Colour> colours;
    std::vector<Page> pages;
    std::vector<Place> places;
};

struct Form {
    uint8_t code[2] = {0, 0};
    std::string title; // stored bytes, at most 40
    std::string group; // 5 bytes or empty (blank)
    std::vector<FieldDef> fields; // ascending (field, subfield)
    Layout layout;
    int line = 0;
};

struct TableItem {
    std::string code; // stored bytes, at most 5
    std::string text; // stored bytes, at most 40
    int line = 0;     // source line, for messages
};

struct CodeTable {
    int number = 0;
    std::vector<TableItem> items;
};

// (field, subfield, occurrence) -> the value's stored bytes, trimmed as the
// packed record keeps it.
using ValueKey = std::tuple<uint8_t, uint8_t, uint8_t>;

struct Document {
    int32_t number = 0;
    uint8_t form[2] = {0, 0};
    PackDates dates;
    std::map<ValueKey, std::string> values;
    int line = 0;
};

struct Archive {
    std::vector<Form> forms;
    std::vector<CodeTable> tables;
    std::vector<Document> documents; // ascending document number
};

const Form* find_form(const Archive& a, const uint8_t code[2]);
const FieldDef* find_field(const Form& f, uint8_t field, uint8_t subfield);

// The form's descriptor table for packing and unpacking ('L' has none).
std::vector<FieldDescriptor> descriptors_of(const Form& f);
// The DataDict record of a field of the form with this code.
DataDictRecord datadict_record(const uint8_t form_code[2], const FieldDef& d);

// A document's fixed-layout buffer from its values (blank elsewhere).
void fill_document(const Form& f, const Document& d, uint8_t* buffer);
// The non-empty values of a document buffer, trimmed as packing trims.
std::map<ValueKey, std::string> values_of(const Form& f, const uint8_t* buffer);

} // namespace archive
