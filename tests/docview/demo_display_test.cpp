// Every document of the demo archive shown on its form, every page visited:
// no format marker, the values in their places.
#include "tests/docview/display_fixture.h"

#include "screen/keys.h"
#include "tools/mkarchive/source_format.h"

#include <algorithm>
#include <cstdlib>

namespace document_test {
namespace {

class DemoDisplay : public ::testing::Test {
  protected:
    static inline std::string dir;
    static inline archive::Archive demo;
    SearchTerms terms;
    PendingCriterion pending;
    DocumentWords words() { return {&terms, &pending}; }

    static void SetUpTestSuite() {
        const char* t = std::getenv("TMPDIR");
        dir = std::string(t && *t ? t : "/tmp") + "/document-demo-" + std::to_string(::getpid());
        std::filesystem::remove_all(dir);
        archive::SourceError err;
        std::string why;
        ASSERT_TRUE(archive::read_sources(DEMO_SOURCES, demo, err)) << err.text();
        ASSERT_TRUE(archive::write_archive(demo, dir, why)) << why;
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir); }

    void SetUp() override {
        headless::install();
        for (const char* v : {"DAT", "NDX", "DEDAT", "DECD"}) platform::env_set(v, dir);
        init_index();
        open_entry(DATADICT_ENTRY);
        terms = SearchTerms{};
        pending.value_set = false;
    }
    void TearDown() override {
        close_entry(DATADICT_ENTRY);
        done_index();
    }
};

TEST_F(DemoDisplay, EveryDocumentShowsItsValuesOnEveryPage) {
    for (const archive::Document& d : demo.documents) {
        SCOPED_TRACE("document " + std::to_string(d.number));
        headless::install();
        headless::push_snapshot();
        for (int k = 0; k < 3; ++k) headless::push_key(KEY_PGDN);
        headless::push_snapshot();
        headless::push_key(KEY_ESC);
        show_document(d.form, d.number, words());
        ASSERT_EQ(headless::snapshots().size(), 2u);
        std::string seen = headless::snapshots()[0] + headless::snapshots()[1];
        EXPECT_EQ(seen.find("IEDF"), std::string::npos);
        // The first value of the document, as the screen shows it.
        const std::string& first = d.values.begin()->second;
        const std::string shown = charset::codes_to_utf8(first.substr(0, std::min<size_t>(first.size(), 4)));
        EXPECT_NE(seen.find(shown), std::string::npos) << seen;
    }
}

TEST_F(DemoDisplay, ALetterWithItsTextFieldAndTermsHighlighted) {
    std::strcpy(terms.lines[0], charset::national("اسناد").c_str());
    headless::push_snapshot();
    headless::push_key(KEY_PGDN);
    headless::push_snapshot();
    headless::push_key(KEY_ESC);
    const uint8_t letters[2] = {0x10, 0x01};
    show_document(letters, 3, words());
    const std::string& text_page = headless::snapshots().at(1);
    EXPECT_NE(text_page.find(charset::codes_to_utf8(charset::national("با تشکر"))), std::string::npos) << text_page;
}

} // namespace
} // namespace document_test
