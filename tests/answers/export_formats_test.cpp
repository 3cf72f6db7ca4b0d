// The export formats on a small form of the tests' own: values read back in
// reading order, the summary's columns, the names of fields, and a whole
// document in each format.
#include "answers/export_formats.h"

#include "charset/charset.h"
#include "platform/bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

// A format of the table by its name; the test fails on a name it lacks.
const ExportFormat& format(const char* name) {
    const ExportFormat* f = find_export_format(name);
    if (f == nullptr) {
        ADD_FAILURE() << "no export format " << name;
        return export_formats().front();
    }
    return *f;
}

struct FieldSpec {
    int field, subfield;
    uint8_t type;
    int length, occurrences, base, stride;
    const char* label; // reading order
    const char* heading = "";
    int width = 0, column = 0;
};

DataDictRecord dict_record(const uint8_t code[2], const FieldSpec& f) {
    DataDictRecord r;
    std::memset(r.bytes, ' ', sizeof r.bytes);
    std::memset(r.bytes, 0, 4);
    r.bytes[DD_FORM] = code[0];
    r.bytes[DD_FORM + 1] = code[1];
    r.bytes[DD_FIELD] = uint8_t(f.field);
    r.bytes[DD_SUBFIELD] = uint8_t(f.subfield);
    const std::string label =
        charset::national_right(f.label, f.subfield ? DD_LABEL_BYTES - 1 : DD_LABEL_BYTES);
    std::memcpy(r.bytes + DD_LABEL + (f.subfield ? 1 : 0), label.data(), label.size());
    r.bytes[DD_TYPE] = f.type;
    r.bytes[DD_FLAGS] = 0;
    put_le16(r.bytes + DD_LENGTH, int16_t(f.length));
    r.bytes[DD_MAX_OCC] = uint8_t(f.occurrences);
    put_le16(r.bytes + DD_BASE, int16_t(f.base));
    put_le16(r.bytes + DD_STRIDE, int16_t(f.stride));
    const std::string heading = charset::national_right(f.heading, DD_HEADING_BYTES);
    std::memcpy(r.bytes + DD_HEADING, heading.data(), heading.size());
    r.bytes[DD_SUM_WIDTH] = uint8_t(f.width);
    r.bytes[DD_SUM_POS] = uint8_t(f.column);
    return r;
}

FormRecords form_of(const std::vector<FieldSpec>& specs,
                    const char* title = "پرونده‌ها") {
    FormRecords f;
    f.code[0] = 0x30;
    f.code[1] = 0x07;
    for (const FieldSpec& s : specs)
        f.dictionary.push_back(dict_record(f.code, s));
    f.docno.fill(' ');
    const std::string t = charset::national_right(title, DOCNO_TITLE_BYTES);
    std::memcpy(f.docno.data() + DOCNO_TITLE, t.data(), t.size());
    f.has_docno = true;
    return f;
}

constexpr uint8_t NA = TYPE_TEXT_NATIONAL, NN = TYPE_NUMBER_NATIONAL, NT = TYPE_LONG_NATIONAL;

// The form of the document tests: a number, a title, a repeated keyword, a
// label with two repeated subfields, a Latin text and a national text.
const std::vector<FieldSpec> FORM = {
    {1, 0, NN, 4, 1, 0, 4, "شماره", "شماره", 4, 1},
    {2, 0, NA, 20, 1, 4, 20, "عنوان", "عنوان", 12, 2},
    {3, 0, NA, 10, 3, 24, 10, "کلیدواژه"},
    {4, 0, TYPE_LABEL, 0, 1, 0, 0, "سابقه"},
    {4, 1, NA, 12, 2, 54, 16, "سازمان"},
    {4, 2, NN, 4, 2, 66, 16, "سال"},
    {5, 0, TYPE_TEXT_LATIN, 16, 1, 100, 16, "Code"},
    {6, 0, NT, 60, 1, 120, 60, "یادداشت"},
};

struct Document {
    uint8_t b[DOCUMENT_BYTES];
    Document() { std::memset(b, ' ', sizeof b); }
    // A national value right-aligned in its place, a Latin one left-aligned.
    void national(int at, int length, const char* utf8) {
        const std::string s = charset::national_right(utf8, size_t(length));
        std::memcpy(b + at, s.data(), s.size());
    }
    void latin(int at, const std::string& bytes) {
        std::memcpy(b + at, bytes.data(), bytes.size());
    }
};

// Two lines, stored as the text editor keeps national text: the reverse of
// its reading order, so the last line first.
Document sample() {
    Document d;
    d.national(0, 4, "۴۲");
    d.national(4, 20, "نامه‌های اداری");
    d.national(24, 10, "اسناد");
    d.national(44, 10, "مخزن");          // occurrence 2; occurrence 1 is empty
    d.national(54 + 16, 12, "بانک ملی"); // subfield 1, occurrence 1
    d.national(66 + 16, 4, "۱۳۶۵");
    d.latin(100, "AB,12");
    d.latin(120, charset::national("پایان") + "\x1F" + charset::national("با سلام"));
    return d;
}

TEST(ExportFormats, CsvQuotesOnlyFieldsThatMustBe) {
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"سلام، دنیا", "سلام، دنیا"}, // the Persian comma is no separator
        // a control character of a value is kept, in a quoted field
        {"esc\x1bhere", "\"esc\x1bhere\""},
        {"del\x7f", "\"del\x7f\""},
        {"  lead", "  lead"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(csv_field(c.text), c.field) << c.text;
}

TEST(ExportFormats, JsonStringsEscapeQuotesBackslashesAndControls) {
    const struct {
        std::string text;
        const char* literal;
    } cases[] = {
        {"a\"b", "\"a\\\"b\""},    {"back\\slash", "\"back\\\\slash\""},
        {"l1\nl2", "\"l1\\nl2\""}, {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x1f", "\"\\u001f\""},   {"نام‌ها", "\"نام‌ها\""},
        {"\x7f", "\"\\u007f\""},   {"tab\there", "\"tab\\there\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json_string(c.text), c.literal) << c.text;
}

TEST(ExportFormats, ValuesComeBackInReadingOrderWithTheirHalfSpacesAndLines) {
    Document d;
    d.national(0, 20, "نامه‌های اداری");
    d.national(20, 12, "قفسه ۱۱");
    d.national(32, 10, "۱۳۹۶/۰۸/۱۱");
    d.latin(50, "978-964  ");
    d.latin(70, std::string("ab\0c\x1F"
                            "def",
                            8));
    d.latin(90, charset::national("خط دوم") + "\x1F" + charset::national("خط اول"));
    d.latin(130, std::string(5, '\0'));
    // After ط and ظ the half-space shows only in the form of the letter
    // after it (ه, ی: a code per form).
    d.national(140, 30, "خط‌ها و حفظ‌یات");
    d.national(170, 30, "خطها و حفظیات");
    const struct {
        FieldDescriptor d;
        int occurrence;
        const char* value;
    } cases[] = {
        {{1, 0, NA, 0, 0, 20, 20, 1, 0, 0}, 0, "نامه‌های اداری"},
        {{2, 0, NA, 0, 20, 12, 12, 1, 0, 0}, 0, "قفسه ۱۱"},
        {{3, 0, NN, 0, 32, 10, 10, 1, 0, 0}, 0, "۱۳۹۶/۰۸/۱۱"},
        {{4, 0, TYPE_TEXT_LATIN, 0, 50, 12, 12, 1, 0, 0}, 0, "978-964"},
        {{6, 0, NT, 0, 90, 40, 40, 1, 0, 0}, 0, "خط اول\nخط دوم"},
        {{7, 0, TYPE_LONG_LATIN, 0, 130, 5, 5, 1, 0, 0}, 0, ""},
        {{13, 0, NA, 0, 140, 30, 30, 1, 0, 0}, 0, "خط‌ها و حفظ‌یات"},
        {{14, 0, NA, 0, 170, 30, 30, 1, 0, 0}, 0, "خطها و حفظیات"},
        // occurrence 1 of a field at 0 with stride 20 is the second value
        {{8, 0, NA, 0, 0, 12, 20, 2, 0, 0}, 1, "قفسه ۱۱"},
        // places outside the document buffer hold nothing
        {{9, 0, NA, 0, DOCUMENT_BYTES - 4, 8, 8, 1, 0, 0}, 0, ""},
        {{10, 0, NA, 0, -8, 8, 8, 1, 0, 0}, 0, ""},
        {{11, 0, NA, 0, 0, 8, 31995, 2, 0, 0}, 1, ""},
        {{12, 0, NA, 0, 0, -3, 8, 1, 0, 0}, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(export_value(c.d, d.b, c.occurrence), c.value) << int(c.d.field);
    // A zero byte inside a text is a control character like any other.
    EXPECT_EQ(export_value({5, 0, TYPE_LONG_LATIN, 0, 70, 12, 12, 1, 0, 0}, d.b, 0),
              std::string("ab\0c\ndef", 8));
}

// What a record stores is written as it stands: only the padding of the
// place goes, after a left-aligned value and before a right-aligned one.
TEST(ExportFormats, BlanksTheValueHoldsAreKeptAndOnlyThePaddingGoes) {
    Document d;
    d.latin(0, "  two leading");                    // A: its leading blanks are data
    d.latin(20, std::string("  a\x1F\x1F    b  ")); // T: indentation, a blank line
    // nT: its lines last to first, each in visual order: the first line
    // with blanks at its end (the left of its stored bytes), the second
    // indented (blanks at its right), then a blank line.
    d.latin(40, charset::national("سوم") + "\x1F\x1F" + charset::national("دوم") + "  \x1F" + "  " +
                    charset::national("اول"));
    d.national(100, 20, "عنوان");
    std::memcpy(d.b + 100, "  ", 2); // what pads a right-aligned value goes
    const struct {
        FieldDescriptor d;
        const char* value;
    } cases[] = {
        {{1, 0, TYPE_TEXT_LATIN, 0, 0, 20, 20, 1, 0, 0}, "  two leading"},
        {{2, 0, TYPE_LONG_LATIN, 0, 20, 20, 20, 1, 0, 0}, "  a\n\n    b"},
        {{3, 0, NT, 0, 40, 40, 40, 1, 0, 0}, "اول  \n  دوم\n\nسوم"},
        {{4, 0, NA, 0, 100, 20, 20, 1, 0, 0}, "عنوان"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(export_value(c.d, d.b, 0), c.value) << int(c.d.field);
}

// Control bytes of a value: each format writes them its way.
TEST(ExportFormats, ControlBytesAreEscapedInJsonQuotedInCsvAndShownInText) {
    const ExportForm f = make_export_form(form_of({
        {1, 0, TYPE_TEXT_LATIN, 10, 1, 0, 10, "Code", "Code", 10, 1},
        {2, 0, NA, 10, 1, 10, 10, "نام"},
    }));
    Document d;
    d.latin(0, "a\x1B" "b\x7F" "c");
    d.latin(10, std::string(7, ' ') + "\x1F" + charset::national("نو"));
    EXPECT_EQ(export_document(format("csv"), f, 4, d.b), "4,\"a\x1B" "b\x7F" "c\"\r\n");
    EXPECT_EQ(export_document(format("jsonl"), f, 4, d.b),
              "{\"document\":4,\"form\":\"3007\",\"Code\":\"a\\u001bb\\u007fc\","
              "\"نام\":\"نو\\u001f\"}\n");
    EXPECT_EQ(export_document(format("text"), f, 4, d.b),
              "سند: 4\nفرم: 3007 پرونده‌ها\nCode: a␛b␡c\nنام: نو␟\n\n");
}

TEST(ExportFormats, SummaryColumnsRunFromPositionOneWhileAFieldStandsThere) {
    // Positions 1, 2 and 4: position 3 is missing, so 4 is not a column (as
    // on the summary's screen). Two fields at position 2: the later counts.
    const FormRecords r = form_of({
        {1, 0, NA, 10, 1, 0, 10, "نام", "نام", 8, 1},
        {2, 0, NA, 10, 1, 10, 10, "شهر", "شهر", 6, 2},
        {3, 0, NA, 10, 1, 20, 10, "کشور", "کشور", 6, 2},
        {4, 0, NA, 10, 1, 30, 10, "سال", "سال", 4, 4},
        {5, 0, NA, 10, 1, 40, 10, "بی‌ستون", "", 0, 0},
    });
    const ExportForm f = make_export_form(r);
    ASSERT_EQ(f.columns.size(), 2u);
    EXPECT_EQ(f.columns[0].heading, "نام");
    EXPECT_EQ(f.fields[size_t(f.columns[1].field)].descriptor.field, 3);
    EXPECT_EQ(f.columns[1].heading, "کشور");
    EXPECT_EQ(csv_header(f), "شماره سند,نام,کشور\r\n");
    EXPECT_EQ(f.title, "پرونده‌ها");
    EXPECT_EQ(f.code_text, "3007");
}

TEST(ExportFormats, NamesAreTheLabelsMadeUniqueInTheirObject) {
    const ExportForm f = make_export_form(form_of({
        {1, 0, NA, 10, 1, 0, 10, "نام"},
        {5, 0, NA, 10, 1, 10, 10, "نام"},
        {7, 0, NA, 10, 1, 20, 10, ""},
        {8, 0, NA, 10, 1, 30, 10, "form"},
        {9, 0, TYPE_LABEL, 0, 1, 0, 0, "نشانی"},
        {9, 1, NA, 10, 1, 40, 10, "شهر"},
        {9, 2, NA, 10, 1, 50, 10, "شهر"},
    }));
    std::vector<std::string> names, labels;
    for (const ExportField& x : f.fields) {
        names.push_back(x.name);
        labels.push_back(x.label);
    }
    // A label taken already gets its number in words no occurrence number
    // reads as; a field without a label is its number.
    EXPECT_EQ(names, (std::vector<std::string>{"نام", "نام (field 5)", "7", "form (field 8)",
                                               "شهر", "شهر (subfield 2)"}));
    EXPECT_EQ(labels, (std::vector<std::string>{"نام", "نام (field 5)", "7", "form (field 8)",
                                                "نشانی/شهر", "نشانی/شهر (subfield 2)"}));
    // Repeated, the occurrence number follows the whole name.
    const ExportForm r = make_export_form(form_of({
        {1, 0, NA, 10, 1, 0, 10, "نام"},
        {2, 0, NA, 10, 2, 10, 10, "نام"},
    }));
    Document d;
    d.national(20, 10, "دوم");
    EXPECT_EQ(export_document(format("text"), r, 1, d.b),
              "سند: 1\nفرم: 3007 پرونده‌ها\nنام (field 2) 2: دوم\n\n");
}

TEST(ExportFormats, ADocumentInEachFormat) {
    const ExportForm f = make_export_form(form_of(FORM));
    const Document d = sample();
    EXPECT_EQ(export_document(format("csv"), f, 17, d.b),
              "17,۴۲,نامه‌های اداری\r\n");
    EXPECT_EQ(export_document(format("text"), f, 17, d.b),
              "سند: 17\n"
              "فرم: 3007 پرونده‌ها\n"
              "شماره: ۴۲\n"
              "عنوان: نامه‌های اداری\n"
              "کلیدواژه 1: اسناد\n"
              "کلیدواژه 3: مخزن\n"
              "سابقه 2/سازمان: بانک ملی\n"
              "سابقه 2/سال: ۱۳۶۵\n"
              "Code: AB,12\n"
              "یادداشت: با سلام\n"
              "  پایان\n"
              "\n");
    EXPECT_EQ(export_document(format("jsonl"), f, 17, d.b),
              "{\"document\":17,\"form\":\"3007\",\"شماره\":\"۴۲\",\"عنوان\":"
              "\"نامه‌های "
              "اداری\","
              "\"کلیدواژه\":[\"اسناد\",null,\"مخزن\"],"
              "\"سابقه\":[null,{\"سازمان\":\"بانک ملی\",\"سال\":\"۱۳۶۵\"}],"
              "\"Code\":\"AB,12\",\"یادداشت\":\"با سلام\\nپایان\"}\n");
}

TEST(ExportFormats, AnEmptyDocumentKeepsItsNumberAndForm) {
    const ExportForm f = make_export_form(form_of(FORM, ""));
    const Document d;
    EXPECT_EQ(export_document(format("csv"), f, 5, d.b), "5,,\r\n");
    EXPECT_EQ(export_document(format("text"), f, 5, d.b), "سند: 5\nفرم: 3007\n\n");
    EXPECT_EQ(export_document(format("jsonl"), f, 5, d.b), "{\"document\":5,\"form\":\"3007\"}\n");
}

TEST(ExportFormats, EachFormatByItsNameWithItsExtensionHeaderAndForms) {
    struct Case {
        const char* name;
        const char* extension;
        bool header;
        bool one_form;
    };
    const Case cases[] = {
        {"csv", ".csv", true, true},
        {"text", ".txt", false, false},
        {"jsonl", ".jsonl", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ExportFormat* f = find_export_format(c.name);
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->extension, c.extension);
        EXPECT_EQ(f->header != nullptr, c.header);
        EXPECT_EQ(f->one_form, c.one_form);
    }
    EXPECT_EQ(find_export_format("CSV"), nullptr) << "names are as the tool's --format takes them";
    EXPECT_EQ(find_export_format(""), nullptr);
}

// What the export box, the query tool and the file names ask of every row:
// so a row added without one of its pieces fails here.
TEST(ExportFormats, EveryFormatHasANameAnExtensionALabelAndAWriter) {
    const ExportForm f = make_export_form(form_of(FORM));
    const Document d = sample();
    std::set<std::string> names, extensions;
    for (const ExportFormat& x : export_formats()) {
        SCOPED_TRACE(x.name ? x.name : "(no name)");
        ASSERT_NE(x.name, nullptr);
        EXPECT_TRUE(names.insert(x.name).second) << "one row per name";
        EXPECT_EQ(find_export_format(x.name), &x);
        ASSERT_NE(x.extension, nullptr);
        EXPECT_EQ(x.extension[0], '.');
        EXPECT_TRUE(extensions.insert(x.extension).second) << "one row per extension";
        ASSERT_NE(x.label, nullptr);
        EXPECT_NE(std::string(x.label), "");
        ASSERT_NE(x.document, nullptr) << "a format needs its writer";
        EXPECT_NE(export_document(x, f, 17, d.b), "");
        // A header names the columns of one form.
        if (x.header != nullptr) {
            EXPECT_TRUE(x.one_form);
        }
    }
}

} // namespace
