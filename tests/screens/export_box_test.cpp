// The export's writing on a copy of the demo archive through the headless
// back end: Esc on its progress bar, a write that fails; where its files
// go; and the pieces of the value ranking's lines and its chosen value.
#include "screens/export_box.h"
#include "screens/value_ranking.h"

#include "archive/scramble.h"
#include "charset/charset.h"
#include "docview/shared_words.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "screen/keys.h"
#include "store/btree.h"
#include "store/catalogue.h"
#include "tests/platform/seam_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The documents of a form in the demo sources.
std::vector<int32_t> demo_documents(const char* form) {
    std::ifstream in(std::string(DEMO_SOURCES) + "/documents.txt");
    const std::regex document(std::string(R"(^document (\d+) form )") + form);
    std::vector<int32_t> out;
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_search(line, m, document)) out.push_back(std::stoi(m[1]));
    return out;
}

// Keys that a poll sees only after a number of polls have found none: how
// an operator presses Esc while the export is under way.
class LateKeys : public platform::Backend {
  public:
    platform::Backend* inner = nullptr;
    int polls_before = 0;
    std::deque<uint16_t> keys;
    // The cursor and its row as shown at each key the program waited for.
    struct Seen {
        int row = 0, col = 0;
        std::string chars, attrs;
    };
    std::vector<Seen> seen;
    void open() override { inner->open(); }
    void close() override { inner->close(); }
    void show(const platform::Frame& f) override { inner->show(f); }
    void suspend() override {}
    void resume() override {}
    void bell() override {}
    bool next_key(platform::KeyStroke& key, int timeout_ms) override {
        if (keys.empty()) {
            if (timeout_ms < 0) throw headless::ScriptExhausted();
            return false;
        }
        if (timeout_ms >= 0 && polls_before > 0) {
            --polls_before;
            return false;
        }
        if (timeout_ms < 0) {
            Seen s;
            bool visible = false;
            headless::shown_cursor(s.row, s.col, visible);
            const uint8_t* cells = headless::shown_cells() + s.row * 160;
            for (int i = 0; i < 80; ++i) {
                s.chars += char(cells[i * 2]);
                s.attrs += char(cells[i * 2 + 1]);
            }
            seen.push_back(s);
        }
        const uint16_t code = keys.front();
        keys.pop_front();
        key.ch = code < 256 ? uint8_t(code) : 0;
        key.scan = code < 256 ? 0 : uint8_t(code - 256);
        return true;
    }
};

long fail_writes(int, const void*, size_t) {
    errno = ENOSPC;
    return -1;
}

// The test's own temporary root: TMPDIR or /tmp, not what the library
// reads, which follows TEMP, and the station points TEMP at its work
// directory (removed when an earlier test in the process ends it).
fs::path test_temp_root() {
    const char* tmp = std::getenv("TMPDIR");
    return fs::path(tmp && *tmp ? tmp : "/tmp");
}

class ExportWriting : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::install();
        std::string pattern = (test_temp_root() / "export-box-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = fs::canonical(pattern);
        archive_ = dir_ / "archive";
        out_ = dir_ / "out";
        fs::create_directories(out_);
        fs::copy(STATION_DEMO_DIR, archive_, fs::copy_options::recursive);
        for (const char* v : {"DAT", "NDX", "DEDAT"})
            platform::env_set(v, archive_.string());
        init_index();
        open_entry(DOCNO_ENTRY);
        open_entry(DATADICT_ENTRY);
        keys_.inner = platform::installed_backend();
        platform::install_backend(&keys_);
    }
    void TearDown() override {
        platform::reset_file_ops();
        if (keys_.inner != nullptr) platform::install_backend(keys_.inner);
        close_entry(DATADICT_ENTRY);
        close_entry(DOCNO_ENTRY);
        done_index();
        fs::remove_all(dir_);
    }
    fs::path dir_, archive_, out_;
    LateKeys keys_;
    const uint8_t letters_[2] = {0x10, 0x01};
};

TEST_F(ExportWriting, EscOnTheProgressBarKeepsTheWholeDocumentsWrittenBeforeIt) {
    const std::vector<int32_t> docs = demo_documents("1001");
    ASSERT_EQ(docs.size(), 104u);
    keys_.polls_before = 10;
    keys_.keys = {KEY_ESC, KEY_TAB, KEY_ENTER}; // Esc, and yes to stopping
    const fs::path file = out_ / "letters.txt";
    const ExportResult r = write_export(file.string(), *find_export_format("text"), letters_,
                                        docs.data(), int32_t(docs.size()), true);
    ASSERT_TRUE(r.written) << r.error;
    EXPECT_TRUE(r.stopped);
    // The bar looks for keys once as it opens (to drop those typed ahead)
    // and once after each document: the eleventh look, after the tenth
    // document, sees Esc.
    EXPECT_EQ(r.documents, 10);
    const std::string text = slurp(file);
    // Each document ends in a blank line, and the file in one.
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
    size_t blocks = 0;
    for (size_t at = text.find("سند: "); at != std::string::npos; at = text.find("\nسند: ", at + 1))
        ++blocks;
    EXPECT_EQ(blocks, size_t(r.documents));
    EXPECT_EQ(text.rfind("سند: " + std::to_string(docs[size_t(r.documents) - 1]) + "\n"),
              text.rfind("سند: "));
    // The bar and the question are gone.
    EXPECT_EQ(headless::screen_text().find("█"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 1);
}

TEST_F(ExportWriting, AWriteThatFailsLeavesTheFileThatWasThereAndNoOther) {
    const std::vector<int32_t> docs = demo_documents("1001");
    const fs::path file = out_ / "letters.csv";
    std::ofstream(file) << "kept";
    platform::file_ops().write = fail_writes;
    const ExportResult r = write_export(file.string(), *find_export_format("csv"), letters_,
                                        docs.data(), int32_t(docs.size()), false);
    platform::reset_file_ops();
    EXPECT_FALSE(r.written);
    EXPECT_NE(r.error.find("No space left"), std::string::npos) << r.error;
    EXPECT_EQ(slurp(file), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 1);
}

TEST_F(ExportWriting, TheFileIsOnTheDiskWithItsDirectoryBeforeTheExportIsReported) {
    const std::vector<int32_t> docs = demo_documents("1001");
    const fs::path file = out_ / "letters.csv";
    std::ofstream(file) << "the file before";
    seam_log::SeamLog log;
    const ExportResult r = write_export(file.string(), *find_export_format("csv"), letters_,
                                        docs.data(), int32_t(docs.size()), false);
    ASSERT_TRUE(r.written) << r.error;
    EXPECT_EQ(r.documents, 104);
    EXPECT_EQ(seam_log::durable_order(log, file.string()), "");
}

// The archive copy's record of doc with the byte before its end byte (the
// last value's last byte) made one no value holds: its items break off
// there.
void break_record(const fs::path& archive, int32_t doc) {
    const std::string rba = slurp(archive / "RBA.dat");
    const auto* a = reinterpret_cast<const uint8_t*>(rba.data() + doc * 4);
    const long at = long(a[0] | a[1] << 8 | a[2] << 16 | uint32_t(a[3]) << 24);
    std::fstream data(archive / "VELOR.OVR", std::ios::in | std::ios::out | std::ios::binary);
    char head[23];
    data.seekg(at);
    data.read(head, sizeof head);
    std::string digits(head + 7, 5);
    for (char& c : digits) c = char(uint8_t(c) ^ DOCUMENT_XOR);
    data.seekp(at + std::stol(digits) - 2);
    data.put(char(0x05 ^ DOCUMENT_XOR));
}

TEST_F(ExportWriting, DocumentsWithoutAWholeRecordAreLeftOutAndNamed) {
    break_record(archive_, 12);
    const int32_t docs[] = {3, 999999, 12, 6, -4};
    const fs::path file = out_ / "letters.jsonl";
    const ExportResult r =
        write_export(file.string(), *find_export_format("jsonl"), letters_, docs, 5, false);
    ASSERT_TRUE(r.written) << r.error;
    EXPECT_EQ(r.documents, 2);
    EXPECT_EQ(r.left_out, (std::vector<int32_t>{999999, 12, -4}));
    const std::string text = slurp(file);
    EXPECT_EQ(text.rfind("{\"document\":3,", 0), 0u) << text;
    EXPECT_NE(text.find("\n{\"document\":6,"), std::string::npos) << text;
    EXPECT_EQ(text.find("\"document\":12,"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

// The name box starts with the whole default name selected: a character
// typed replaces it, Del or Backspace clears it, Home, End and the arrows
// keep it and move within it, and typing inserts (never over the name).
TEST_F(ExportWriting, TheNameBoxStartsWithTheDefaultNameSelected) {
    const int32_t docs[] = {3, 6};
    struct Case {
        std::vector<uint16_t> keys; // typed into the name box
        std::string name;           // of the file written
    };
    auto typed = [](const std::string& text) {
        return std::vector<uint16_t>(text.begin(), text.end());
    };
    auto join = [](std::vector<std::vector<uint16_t>> parts) {
        std::vector<uint16_t> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const std::string there = (out_ / "abs").string();
    fs::create_directories(there);
    const Case cases[] = {
        {{}, "answers-1-1001.csv"},
        {typed("mynull"), "mynull"},
        {typed(there + "/x.csv"), "abs/x.csv"},
        {join({{KEY_END}, typed(".bak")}), "answers-1-1001.csv.bak"},
        {join({{KEY_LEFT}, typed("a")}), "aanswers-1-1001.csv"},
        {join({{KEY_HOME, KEY_RIGHT, KEY_RIGHT}, typed("Z")}), "anZswers-1-1001.csv"},
        {join({{KEY_END, KEY_BACKSPACE, KEY_BACKSPACE, KEY_BACKSPACE}, typed("txt")}),
         "answers-1-1001.txt"},
        {join({{KEY_RIGHT, KEY_LEFT, KEY_LEFT, KEY_DEL}}), "answers-1-1001.cv"},
        {join({{KEY_DEL}, typed("n.csv")}), "n.csv"},
        {join({{KEY_BACKSPACE}, typed("b.csv")}), "b.csv"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = out_ / ("run" + std::to_string(n++));
        fs::create_directories(dir);
        set_export_start_directory(dir.string());
        keys_.keys = {KEY_ENTER}; // the first format: CSV
        keys_.keys.insert(keys_.keys.end(), c.keys.begin(), c.keys.end());
        keys_.keys.insert(keys_.keys.end(), {KEY_ENTER, KEY_ESC}); // the name; the closing box
        export_answers(1, letters_, docs, 2);
        EXPECT_TRUE(keys_.keys.empty());
        const fs::path file = c.name.rfind("abs/", 0) == 0 ? out_ / c.name : dir / c.name;
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
                  c.name.rfind("abs/", 0) == 0 ? 0 : 1);
        fs::remove(file);
    }
}

// A name longer than the box's 56 cells: the box shows its end, the cursor
// in the cell after its last character and still in the field; and a name
// holds 250 bytes, a character past them refused.
TEST_F(ExportWriting, TheNameBoxScrollsWithinItsCellsAndHoldsTwoHundredFiftyBytes) {
    const int32_t docs[] = {3, 6};
    set_export_start_directory(out_.string());
    const std::string name = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    ASSERT_EQ(name.size(), 62u);
    keys_.keys = {KEY_ENTER}; // CSV
    keys_.keys.insert(keys_.keys.end(), name.begin(), name.end());
    keys_.keys.insert(keys_.keys.end(), {KEY_ENTER, KEY_ESC});
    export_answers(1, letters_, docs, 2);
    EXPECT_TRUE(fs::is_regular_file(out_ / name));
    // The read after the last character: the format's Enter, then 62.
    ASSERT_GE(keys_.seen.size(), 64u);
    const LateKeys::Seen& s = keys_.seen[63];
    ASSERT_GE(s.col, 56);
    EXPECT_EQ(s.chars.substr(size_t(s.col) - 55, 56), name.substr(7) + " ");
    EXPECT_EQ(s.attrs.substr(size_t(s.col) - 55, 56), std::string(56, '\x0F')) << "in the field";
    EXPECT_NE(s.attrs[size_t(s.col) - 56], '\x0F') << "the field's 56 cells end at the cursor";

    // 250 bytes (a directory of 120 and a file of 129, which leaves the
    // temporary beside it room in a name): the 251st refused, so
    // Backspace takes the 250th.
    const std::string sub(120, 'd');
    fs::create_directory(out_ / sub);
    const std::string typed = sub + "/" + std::string(129, 'n');
    keys_.keys = {KEY_ENTER};
    keys_.keys.insert(keys_.keys.end(), typed.begin(), typed.end());
    keys_.keys.insert(keys_.keys.end(), {uint16_t('x'), KEY_BACKSPACE, KEY_ENTER, KEY_ESC});
    export_answers(1, letters_, docs, 2);
    EXPECT_TRUE(keys_.keys.empty());
    EXPECT_TRUE(fs::is_regular_file(out_ / sub / std::string(128, 'n')));
    EXPECT_EQ(std::distance(fs::directory_iterator(out_ / sub), fs::directory_iterator()), 1);
}

// The box at the end: what was written, and the documents left out named
// as far as its line holds them.
TEST(ExportClosing, TheBoxSaysWhatWasWrittenAndNamesTheDocumentsLeftOut) {
    ExportResult r;
    r.written = true;
    r.documents = 5;
    EXPECT_EQ(closing_text(r, 5), charset::national("5 سند در پرونده نوشته شد"));
    r.left_out = {3, 17};
    EXPECT_EQ(closing_text(r, 7),
              charset::national("5 سند نوشته شد؛ 2 سند کنار ماند (رکورد ناخوانا): 3، 17"));
    r.stopped = true;
    EXPECT_EQ(closing_text(r, 40), charset::national("Esc: 5 از 40 سند نوشته شد؛ 2 سند کنار ماند "
                                                     "(رکورد ناخوانا): 3، 17"));
    // Many: the first ones, then a mark; the line fits the box.
    r.stopped = false;
    r.left_out.clear();
    for (int32_t d = 100000; d < 100040; ++d) r.left_out.push_back(d);
    const std::string many = closing_text(r, 45);
    EXPECT_LE(many.size(), 73u);
    const std::string start =
        charset::national("5 سند نوشته شد؛ 40 سند کنار ماند (رکورد ناخوانا): 100000، 100001");
    EXPECT_EQ(many.substr(many.size() - start.size()), start) << "the first named first";
    EXPECT_EQ(many.substr(0, 3), "...");
}

TEST(ExportPlaces, FilesGoWhereTheOperatorStartedOrHomeWhenThatCannotBeWritten) {
    const std::string home = platform::env_get("HOME") ? platform::env_get("HOME") : "";
    const fs::path here = test_temp_root();
    set_export_start_directory(here.string());
    EXPECT_EQ(export_directory(), here.string());
    EXPECT_EQ(export_target("a.csv"), (here / "a.csv").string());
    EXPECT_EQ(export_target("/x/a.csv"), "/x/a.csv");
    platform::env_set("HOME", "/home/operator");
    EXPECT_EQ(export_target("~/a.csv"), "/home/operator/a.csv");
    platform::env_set("HOME", here.string());
    set_export_start_directory("/no/such/directory");
    EXPECT_EQ(export_directory(), here.string());
    platform::env_set("HOME", home);
    const uint8_t books[2] = {0x10, 0x02};
    EXPECT_EQ(default_export_name(3, books, *find_export_format("csv")), "answers-3-1002.csv");
    EXPECT_EQ(default_export_name(12, books, *find_export_format("jsonl")),
              "answers-12-1002.jsonl");
    EXPECT_EQ(default_export_name(1, books, *find_export_format("text")), "answers-1-1002.txt");
}

TEST(RankingLines, AValueStandsInItsColumnCutWithAMarkWhenLonger) {
    const std::string year = charset::national("۱۳۷۱");
    const std::string national_long =
        charset::national(std::string(30, 'x') + " " + "کتابخانه ملی جمهوری اسلامی ایران");
    ASSERT_GT(national_long.size(), size_t(RANKING_VALUE_CELLS));
    const struct {
        std::string value;
        bool latin;
        std::string cells;
    } cases[] = {
        {year, false, std::string(RANKING_VALUE_CELLS - 4, ' ') + year},
        {"Kings", true, "Kings" + std::string(RANKING_VALUE_CELLS - 5, ' ')},
        // the cut marked with an arrow, which no field draws for anything
        // else (a text field draws \x10 after its value)
        {std::string(60, 'a') + "b", true, std::string(53, 'a') + "\x1A"},
        // a national value keeps the beginning it reads from, its right end
        {national_long, false, "\x1B" + national_long.substr(national_long.size() - 53)},
        // a value's own control bytes, the marks among them, are blanks
        {std::string("a\x1A\x1B\x10") + "b", true,
         "a   b" + std::string(RANKING_VALUE_CELLS - 5, ' ')},
        {std::string("a\x1F"
                     "b",
                     3),
         true, "a b" + std::string(RANKING_VALUE_CELLS - 3, ' ')},
    };
    for (const auto& c : cases) {
        const std::string cells = ranking_value_cells(c.value, c.latin);
        EXPECT_EQ(cells.size(), size_t(RANKING_VALUE_CELLS));
        EXPECT_EQ(cells, c.cells) << c.value;
    }
    const struct {
        int32_t n, of;
        const char* shown; // ASCII digits here, national on the screen
    } shares[] = {
        {5, 99, "5/1%"}, {1, 3, "33/3%"}, {2, 3, "66/7%"}, {7, 7, "100/0%"}, {0, 0, "0/0%"}};
    for (const auto& s : shares) {
        std::string want = s.shown;
        for (char& c : want)
            if (c >= '0' && c <= '9') c = char(0x80 + c - '0');
        want = std::string(size_t(RANKING_SHARE_CELLS) - want.size(), ' ') + want;
        EXPECT_EQ(ranking_share_cells(s.n, s.of), want) << s.shown;
    }
}

TEST(RankingLines, AChosenValueWaitsWithItsFormFieldAndSubfield) {
    PendingCriterion pending;
    const std::string v = charset::national("وزارت فرهنگ");
    const uint8_t key[4] = {0x20, 0x01, 6, 1};
    ASSERT_TRUE(pick_ranked_value(v, key, pending));
    EXPECT_TRUE(pending.value_set);
    EXPECT_TRUE(pending.place_set);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pending.value), PENDING_VALUE_BYTES),
              std::string(PENDING_VALUE_BYTES - v.size(), ' ') + v);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pending.place.form), 2), "\x20\x01");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pending.place.field), 3), "  \x86");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pending.place.subfield), 3), "  \x81");
    // The field's whole value: what the ranking counted.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pending.place.op), 2), " =");
    const uint8_t field_only[4] = {0x10, 0x02, 12, 0};
    ASSERT_TRUE(pick_ranked_value("x", field_only, pending));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pending.place.field), 3), " \x81\x82");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pending.place.subfield), 3), "   ");
    // Too long for a row: nothing changes.
    EXPECT_FALSE(pick_ranked_value(std::string(81, 'y'), key, pending));
    EXPECT_EQ(pending.value[PENDING_VALUE_BYTES - 1], 'x');
    EXPECT_EQ(pending.place.form[0], 0x10);
}

} // namespace
