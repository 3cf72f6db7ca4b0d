// The archive sources at their bounds, each exactly at and one past: a
// field whose place (or last occurrence) ends on the last of the 32,000
// bytes of the document buffer, and document numbers of six digits.
#include "tests/tools/mkarchive/archive_fixture.h"

#include "tools/mkarchive/source_format.h"

#include <gtest/gtest.h>

namespace {

bool reads(const std::string& forms, const std::string& documents, archive::SourceError& err) {
    TempDir src("bounds");
    write_text(src / "forms.txt", forms);
    if (!documents.empty()) write_text(src / "documents.txt", documents);
    archive::Archive a;
    return archive::read_sources(src.path.string(), a, err);
}

TEST(SourceBounds, AFieldEndingOnTheLastByteOfTheDocumentIsTakenAndOnePastRefused) {
    struct Case {
        const char* field;
        bool taken;
    };
    const Case cases[] = {
        {"field 1 type=A len=10 at=31990", true},  // bytes 31990 to 31999
        {"field 1 type=A len=10 at=31991", false}, // to 32000
        {"field 1 type=A len=1 at=31999", true},
        {"field 1 type=A len=1 at=32000", false},
        {"field 1 type=A len=2 occ=3 at=31994 stride=2", true}, // the third ends on 31999
        {"field 1 type=A len=2 occ=3 at=31995 stride=2", false},
        {"field 1 type=A len=32000 at=0", true},
        {"field 1 type=A len=32000 at=1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        archive::SourceError err;
        const bool ok = reads(std::string("form 1001 title=\"x\"\n  ") + c.field + "\n", "", err);
        EXPECT_EQ(ok, c.taken) << err.text();
        if (!c.taken) {
            EXPECT_EQ(err.line, 2);
            EXPECT_NE(err.reason.find("outside the 32000-byte"), std::string::npos) << err.text();
        }
    }
}

TEST(SourceBounds, DocumentNumbersFrom0To999999) {
    const std::string forms = "form 1001 title=\"x\"\n  field 1 type=A len=5\n";
    for (const char* number : {"0", "999999", "1000000", "-1"}) {
        SCOPED_TRACE(number);
        archive::SourceError err;
        const bool ok = reads(forms,
                              std::string("document ") + number +
                                  " form 1001 created=01-02-03 packed=01-02-03/04\n  1 \"ab\"\n",
                              err);
        const bool in_range = std::string(number) == "0" || std::string(number) == "999999";
        EXPECT_EQ(ok, in_range) << err.text();
        if (!in_range) {
            EXPECT_NE(err.reason.find("from 0 to 999999"), std::string::npos) << err.text();
        }
    }
}

} // namespace
