// Stored windows, the window library and their messages, on the console
// or through the reporter of a program whose screen is up.
#include "tests/screen/screen_fixture.h"

#include "window/field_display.h"
#include "window/window.h"
#include "window/window_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const char* const NOT_ACTIVATED = "Fails To Open Window Library File Library Not Activated !";
const char* const REOPEN_FAILED = "Fails To Open Window Library File.";

class WindowFiles : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        reset_window_library();
        old_dir = fs::current_path();
        dir = fs::temp_directory_path() /
              ("wndfile-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "wnd");
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(old_dir);
        fs::remove_all(dir);
    }

    // The stored form of a window opened from markup.
    static Bytes stored_of(const char* markup) {
        Window* w = open_window(markup, nullptr, 0, nullptr, nullptr);
        EXPECT_NE(w, nullptr);
        Bytes image(static_cast<size_t>(image_size(w)));
        capture_image(w, image.data());
        Bytes stored = window_file::store_window(*w, image.data());
        hide_window(w);
        free_window(w);
        std::memset(virtual_screen, 0, sizeof virtual_screen);
        std::memset(platform::video(), 0, SCREEN_BYTES);
        return stored;
    }
    static void write(const fs::path& path, const Bytes& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    }
    void write_library(const std::vector<window_file::LibraryMember>& members) {
        Bytes library;
        std::string error;
        ASSERT_TRUE(window_file::build_library(members, library, error)) << error;
        write(dir / "WINDOW.DAT", library);
        setenv("WND_LIB", (dir / "WINDOW.DAT").c_str(), 1);
    }
    // Text on the console, also where a long line went on at the next row.
    static bool console_shows(const std::string& text) {
        std::string screen = headless::screen_text();
        std::erase(screen, '\n');
        return screen.find(text) != std::string::npos;
    }
    fs::path old_dir, dir;
};

const char* const FORM = "$<W3,4,3,12><C1,14><S7,0><H27,13><KN13>Name <G6,L,0>\n"
                         "<G3,N,6><D,4,10><Pok\\,9,315><X1>";

void expect_same_window(const Window* a, const Window* b) {
    EXPECT_EQ(a->row, b->row);
    EXPECT_EQ(a->col, b->col);
    EXPECT_EQ(a->height, b->height);
    EXPECT_EQ(a->width, b->width);
    EXPECT_EQ(a->frame, b->frame);
    EXPECT_EQ(a->text_attr, b->text_attr);
    EXPECT_EQ(a->sel_attr, b->sel_attr);
    EXPECT_EQ(a->next_key, b->next_key);
    EXPECT_EQ(std::memcmp(a->hot_keys, b->hot_keys, HOT_KEY_WORDS * 2), 0);
    ASSERT_EQ(a->field_count, b->field_count);
    for (int i = 0; i < a->field_count; ++i) {
        uint8_t x[window_file::FIELD_BYTES], y[window_file::FIELD_BYTES];
        window_file::encode_field(a->fields[i], x);
        window_file::encode_field(b->fields[i], y);
        EXPECT_EQ(std::memcmp(x, y, sizeof x), 0) << "field " << i;
    }
}

TEST_F(WindowFiles, StoredLayoutOffsets) {
    const Bytes stored = stored_of(FORM);
    ASSERT_EQ(stored.size(), 100u + 14 * 4 + 5 * 14 * 2);
    EXPECT_EQ(stored[0], 3);
    EXPECT_EQ(stored[3], 12);
    EXPECT_EQ(stored[4], 1);
    EXPECT_EQ(stored[5], 0x1E);
    EXPECT_EQ(stored[6], 0x70);
    EXPECT_EQ(stored[36], 4);
    EXPECT_EQ(stored[38], 13); // next-field key
    EXPECT_EQ(stored[50], 27);
    EXPECT_EQ(stored[52], 13);
    // The image starts with the frame's top-left corner.
    EXPECT_EQ(stored[100 + 14 * 4], 0xC9);

    const Bytes bare = stored_of("$<W1,1,2,3>abc");
    ASSERT_EQ(bare.size(), 100u + 2 * 3 * 2);
    EXPECT_EQ(bare[100], 'a') << "without fields the image is at offset 100";
}

TEST_F(WindowFiles, OwnFileWhenTheLibraryCannotBeOpened) {
    write(dir / "wnd" / "form.scr", stored_of(FORM));
    Window* original = open_window(FORM, nullptr, 0, nullptr, nullptr);
    headless::push_keys({'k'});
    Window* w = open_window("$<Fwnd\\form.scr><I>", nullptr, 0, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(console_shows(NOT_ACTIVATED));
    EXPECT_EQ(headless::keys_left(), 0u) << "waited for one key";
    expect_same_window(original, w);
    ASSERT_NE(w->image, nullptr);

    // The library is not tried again in this run.
    std::memset(platform::video(), 0, SCREEN_BYTES);
    Window* again = open_window("$<Fwnd\\form.scr>", nullptr, 0, nullptr, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(console_shows("Fails"));
    EXPECT_EQ(again->image, nullptr) << "no <I>: the image is released";
    free_window(original);
    free_window(w);
    free_window(again);
}

TEST_F(WindowFiles, LibraryIsUsedBeforeTheOwnFileWithUpperCaseNames) {
    write_library({{"OTHER.SCR", stored_of("$<W0,0,1,1>")}, {"FORM.SCR", stored_of(FORM)}});
    Window* w = open_window("<Fwnd\\form.scr>", nullptr, 0, nullptr, nullptr);
    ASSERT_NE(w, nullptr) << "found in the library although wnd/form.scr does not exist";
    EXPECT_EQ(w->width, 12);
    EXPECT_FALSE(console_shows("error"));
    EXPECT_FALSE(console_shows("Fails"));
    // No prefix: shown at once.
    EXPECT_EQ(video_text(3, 4, 5), "Name ");
    free_window(w);
}

TEST_F(WindowFiles, NameMissingFromTheDirectoryFallsBackToTheOwnFile) {
    write_library({{"OTHER.SCR", stored_of("$<W0,0,1,1>")}});
    write(dir / "wnd" / "form.scr", stored_of(FORM));
    headless::push_keys({'k'});
    Window* w = open_window("$<Fwnd\\form.scr>", nullptr, 0, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(console_shows("find error on window name wnd\\form.scr"));
    EXPECT_EQ(headless::keys_left(), 0u);
    free_window(w);
}

TEST_F(WindowFiles, LibraryThatCannotBeReopenedIsTriedAgainNextTime) {
    const Bytes form = stored_of(FORM);
    write_library({{"FORM.SCR", form}});
    write(dir / "wnd" / "form.scr", form);
    Window* first = open_window("$<Fwnd\\form.scr>", nullptr, 0, nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    fs::rename(dir / "WINDOW.DAT", dir / "moved.dat");
    headless::push_keys({'k'});
    Window* second = open_window("$<Fwnd\\form.scr>", nullptr, 0, nullptr, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(console_shows(REOPEN_FAILED));
    EXPECT_FALSE(console_shows(NOT_ACTIVATED));
    EXPECT_EQ(headless::keys_left(), 0u);

    fs::rename(dir / "moved.dat", dir / "WINDOW.DAT");
    fs::remove(dir / "wnd" / "form.scr");
    Window* third = open_window("$<Fwnd\\form.scr>", nullptr, 0, nullptr, nullptr);
    EXPECT_NE(third, nullptr) << "the library is still enabled";
    free_window(first);
    free_window(second);
    free_window(third);
}

TEST_F(WindowFiles, MissingOwnFileFailsWithoutWaiting) {
    write_library({});
    headless::push_keys({'k'});
    EXPECT_EQ(open_window("$<Fwnd\\none.scr>", nullptr, 0, nullptr, nullptr), nullptr);
    EXPECT_TRUE(console_shows("find error on window name wnd\\none.scr"));
    EXPECT_TRUE(console_shows("open error on window file wnd\\none.scr"));
    EXPECT_EQ(headless::keys_left(), 0u) << "only the find error waited";
    EXPECT_FALSE(build_hidden || build_then_show);
}

TEST_F(WindowFiles, ShortLibraryDirectoryCountsAsZeros) {
    // One entry, then nothing: the directory ends after it.
    Bytes library = {'F', 'O', 'R', 'M', '.', 'S', 'C', 'R', 0, 0, 0, 0, 0, 0, 20, 0, 0, 0, 1, 0};
    const Bytes form = stored_of(FORM);
    library.insert(library.end(), form.begin(), form.end());
    write(dir / "WINDOW.DAT", library);
    setenv("WND_LIB", (dir / "WINDOW.DAT").c_str(), 1);
    Window* w = open_window("$<Fwnd\\form.scr>", nullptr, 0, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->width, 12);
    free_window(w);
}

TEST_F(WindowFiles, PositionOverrides) {
    write(dir / "wnd" / "x.scr", stored_of("$<W3,4,2,5>"));
    headless::push_keys({'k'}); // the library message
    struct Case {
        const char* markup;
        int row, col; // -1: moved off the screen, refused
    } cases[] = {{"$<Fwnd\\x.scr,30,90>", 3, 4},   {"$<Fwnd\\x.scr,2>", 2, 4},
                 {"$<Fwnd\\x.scr,100,7>", 3, 7},   {"$<Fwnd\\x.scr,23,75>", 23, 75},
                 {"$<Fwnd\\x.scr,25,80>", -1, -1}, {"$<Fwnd\\x.scr,24>", -1, -1},
                 {"$<Fwnd\\x.scr,0,0>", 0, 0}};
    for (const Case& c : cases) {
        Window* w = open_window(c.markup, nullptr, 0, nullptr, nullptr);
        if (c.row < 0) {
            EXPECT_EQ(w, nullptr) << c.markup;
            EXPECT_TRUE(console_shows("open error on window file wnd\\x.scr"));
            continue;
        }
        ASSERT_NE(w, nullptr) << c.markup;
        EXPECT_EQ(w->row, c.row) << c.markup;
        EXPECT_EQ(w->col, c.col) << c.markup;
        free_window(w);
    }
}

TEST_F(WindowFiles, FrameKindsAndMarkupMarkers) {
    write(dir / "wnd" / "box.scr", stored_of("$<W5,5,2,4><X1>ab"));
    write(dir / "wnd" / "shade.scr", stored_of("$<W5,5,2,4><Q>ab"));
    write_library({});
    headless::push_keys({'k', 'k', 'k', 'k'});

    Window* box = open_window("<Fwnd\\box.scr><I>", nullptr, 0, nullptr, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->frame, 1);
    EXPECT_EQ(box->image[0], 0xC9) << "the image holds the frame";
    EXPECT_EQ(video_text(5, 5, 2), "ab");

    Window* shade = open_window("<Fwnd\\shade.scr><I>", nullptr, 0, nullptr, nullptr);
    ASSERT_NE(shade, nullptr);
    EXPECT_EQ(shade->frame, 2);
    EXPECT_EQ(shade->image[0], 'a') << "the image holds no shadow";
    EXPECT_EQ(video_attr(7, 7), 0x08);

    Window* forced = open_window("$<Fwnd\\box.scr><Q><V>", nullptr, 0, nullptr, nullptr);
    ASSERT_NE(forced, nullptr);
    EXPECT_EQ(forced->frame, 2);
    EXPECT_EQ(forced->save_buffer, nullptr) << "<V> in the markup";
    free_window(box);
    free_window(shade);
    free_window(forced);
}

TEST_F(WindowFiles, HiddenLoadIsNotShown) {
    write(dir / "wnd" / "x.scr", stored_of("$<W3,4,2,5>hello"));
    headless::push_keys({'k'});
    std::memset(platform::video(), 0, SCREEN_BYTES);
    Window* w = open_window("$<Fwnd\\x.scr><I>", nullptr, 0, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(video_text(3, 4, 5), std::string(5, '\0'));
    show_window(w);
    EXPECT_EQ(video_text(3, 4, 5), "hello");
    free_window(w);
}

struct Corruption {
    const char* name;
    void (*spoil)(Bytes& stored);
};

TEST_F(WindowFiles, CorruptStoredWindowsGiveNull) {
    const Corruption cases[] = {
        {"cut inside the record", [](Bytes& s) { s.resize(30); }},
        {"cut inside the exit keys", [](Bytes& s) { s.resize(80); }},
        {"cut inside the fields", [](Bytes& s) { s.resize(100 + 20); }},
        {"cut inside the image", [](Bytes& s) { s.pop_back(); }},
        {"empty file", [](Bytes& s) { s.clear(); }},
        {"more fields than the file holds", [](Bytes& s) { s[36] = 200; }},
        {"field count above 250", [](Bytes& s) { s[36] = 251; }},
        {"window below the screen", [](Bytes& s) { s[0] = 23; }},
        {"window right of the screen", [](Bytes& s) { s[1] = 70; }},
        {"zero height", [](Bytes& s) { s[2] = 0; }},
        {"huge width", [](Bytes& s) { s[3] = 255; }},
        {"unknown frame kind", [](Bytes& s) { s[4] = 3; }},
        {"shadow without room", [](Bytes& s) { s[4] = 2, s[1] = 67; }},
        {"frame above the screen", [](Bytes& s) { s[0] = 0; }},
        {"field below the window", [](Bytes& s) { s[100] = 3; }},
        {"field past the window's last cell", [](Bytes& s) { s[100] = 2, s[101] = 10; }},
    };
    headless::push_keys({'k'});
    const Bytes good = stored_of(FORM);
    for (const Corruption& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stored = good;
        c.spoil(stored);
        write(dir / "wnd" / "bad.scr", stored);
        std::memset(platform::video(), 0, SCREEN_BYTES);
        EXPECT_EQ(open_window("$<Fwnd\\bad.scr>", nullptr, 0, nullptr, nullptr), nullptr);
        EXPECT_TRUE(console_shows("open error on window file wnd\\bad.scr"));
        EXPECT_FALSE(build_hidden || build_then_show);
    }
}

TEST_F(WindowFiles, LibraryOffsetOutsideTheFileGivesNull) {
    const Bytes form = stored_of(FORM);
    for (uint32_t offset : {0xFFFFFFF0u, 2000u + 40u, 1990u}) {
        SCOPED_TRACE(offset);
        reset_window_library();
        headless::push_keys({'k'}); // the library's read error waits for one
        Bytes library(2000, 0);
        std::memcpy(library.data(), "FORM.SCR", 8);
        for (int i = 0; i < 4; ++i) library[14 + i] = static_cast<uint8_t>(offset >> (8 * i));
        library[18] = 1;
        library.insert(library.end(), form.begin(), form.begin() + 40);
        write(dir / "WINDOW.DAT", library);
        setenv("WND_LIB", (dir / "WINDOW.DAT").c_str(), 1);
        EXPECT_EQ(open_window("$<Fwnd\\form.scr>", nullptr, 0, nullptr, nullptr), nullptr);
        EXPECT_TRUE(console_shows("read error on window library"));
        EXPECT_TRUE(console_shows("open error on window file wnd\\form.scr"));
        EXPECT_EQ(headless::keys_left(), 0u);
    }
}

// A library whose directory is whole but whose body was cut short: the
// window comes from its own file, and the message blames the library.
TEST_F(WindowFiles, LibraryEntryThatCannotBeReadFallsBackToTheOwnFile) {
    const Bytes form = stored_of(FORM);
    write(dir / "wnd" / "form.scr", form);
    Bytes library;
    std::string error;
    ASSERT_TRUE(window_file::build_library({{"FORM.SCR", form}}, library, error)) << error;
    library.resize(library.size() - 7);
    write(dir / "WINDOW.DAT", library);
    setenv("WND_LIB", (dir / "WINDOW.DAT").c_str(), 1);
    Window* original = open_window(FORM, nullptr, 0, nullptr, nullptr);
    std::memset(platform::video(), 0, SCREEN_BYTES);

    headless::push_keys({'k'});
    Window* w = open_window("$<Fwnd\\form.scr><I>", nullptr, 0, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    expect_same_window(original, w);
    EXPECT_EQ(std::memcmp(w->image, form.data() + form.size() - image_size(w), image_size(w)), 0);
    EXPECT_TRUE(console_shows("read error on window library " + (dir / "WINDOW.DAT").string() +
                              ": window FORM.SCR"));
    EXPECT_TRUE(console_shows("it ends inside its picture"));
    EXPECT_FALSE(console_shows("open error")) << "the window's own file is whole";
    EXPECT_EQ(headless::keys_left(), 0u) << "waited for one key";
    free_window(original);
    free_window(w);
}

// Field 0's offset set to 60000 in the window's own file and in the
// library made from it: bound to a buffer of a few bytes, neither opens;
// without a buffer it opens, and a later binding is refused in its turn.
TEST_F(WindowFiles, StoredFieldOutsideTheDataBufferRefusesTheWindow) {
    Bytes stored = stored_of(FORM);
    stored[100 + 6] = 60000 & 0xFF;
    stored[100 + 7] = 60000 >> 8;
    write(dir / "wnd" / "form.scr", stored);
    for (const bool from_library : {false, true}) {
        SCOPED_TRACE(from_library ? "from the library" : "from its own file");
        reset_window_library();
        if (from_library) {
            write_library({{"FORM.SCR", stored}});
        } else {
            unsetenv("WND_LIB");
            headless::push_keys({'k'}); // the library cannot be opened
        }
        std::memset(platform::video(), 0, SCREEN_BYTES);
        std::vector<uint8_t> data(64, ' ');
        EXPECT_EQ(open_window("<Fwnd\\form.scr>", data.data(), data.size(), nullptr, nullptr),
                  nullptr);
        EXPECT_TRUE(console_shows("open error on window file wnd\\form.scr"));
        EXPECT_TRUE(console_shows("(offset 60000, 6 bytes) reaches past the 64-byte data buffer"));
        EXPECT_FALSE(console_shows("read error")) << "the library entry itself reads well";
        EXPECT_EQ(headless::keys_left(), 0u);

        Window* w = open_window("$<Fwnd\\form.scr>", nullptr, 0, nullptr, nullptr);
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(show_field_values(w, data.data(), data.size()));
        EXPECT_EQ(w->data, nullptr);
        std::vector<uint8_t> room(60006, ' ');
        EXPECT_TRUE(show_field_values(w, room.data(), room.size()));
        free_window(w);
    }
}

TEST_F(WindowFiles, LibraryKeysAndDirectory) {
    EXPECT_EQ(window_file::library_key("wnd\\retm.scr"), "RETM.SCR");
    EXPECT_EQ(window_file::library_key("wnd"), "");
    EXPECT_EQ(window_file::library_key("wnd\\abcdefghijklmnopqrstuvwxyz"),
              "ABCDEFGHIJKLMNOPQRSTU");
    Bytes library;
    std::string error;
    ASSERT_TRUE(window_file::build_library({{"A.SCR", {}}, {"B.SCR", {}}}, library, error));
    EXPECT_EQ(window_file::find_entry(library.data(), "B.SCR"), 1);
    EXPECT_EQ(window_file::find_entry(library.data(), "b.scr"), -1);
    library[18] = 0; // the first entry not in use ends the directory
    EXPECT_EQ(window_file::find_entry(library.data(), "B.SCR"), -1);
    EXPECT_FALSE(window_file::build_library({{"FOURTEEN.CHARS", {}}}, library, error));
    std::vector<window_file::LibraryMember> many(101, {"X.SCR", {}});
    EXPECT_FALSE(window_file::build_library(many, library, error));
}

// What a program with its screen up is told, in order.
std::vector<std::string> reported;
void record_fault(const char* message) { reported.emplace_back(message); }

struct ReporterSet {
    ReporterSet() {
        reported.clear();
        set_window_fault_reporter(record_fault);
    }
    ~ReporterSet() { set_window_fault_reporter(nullptr); }
};

TEST_F(WindowFiles, EveryFaultGoesToTheReporterAndNothingIsWrittenOverTheScreen) {
    const Bytes form = stored_of(FORM);
    Bytes far = form; // field 0 at offset 60000
    far[100 + 6] = 60000 & 0xFF;
    far[100 + 7] = 60000 >> 8;
    Bytes cut = form;
    cut.resize(cut.size() - 7);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* markup;
        size_t data_bytes; // 0: no buffer
        bool opens;
        std::vector<std::string> said; // the start of each message, in order
    };
    const Case cases[] = {
        {"no library",
         [&] {
             unsetenv("WND_LIB");
             write(dir / "wnd" / "form.scr", form);
         },
         "$<Fwnd\\form.scr>",
         0,
         true,
         {"\nFails To Open Window Library File Library Not Activated !"}},
        {"a name the library lacks",
         [&] {
             write_library({{"OTHER.SCR", form}});
             write(dir / "wnd" / "form.scr", form);
         },
         "$<Fwnd\\form.scr>",
         0,
         true,
         {"\nfind error on window name wnd\\form.scr"}},
        {"a library entry cut short",
         [&] {
             Bytes library;
             std::string error;
             window_file::build_library({{"FORM.SCR", form}}, library, error);
             library.resize(library.size() - 7);
             write(dir / "WINDOW.DAT", library);
             setenv("WND_LIB", (dir / "WINDOW.DAT").c_str(), 1);
             write(dir / "wnd" / "form.scr", form);
         },
         "$<Fwnd\\form.scr>",
         0,
         true,
         {"\nread error on window library " + (dir / "WINDOW.DAT").string() +
          ": window FORM.SCR\nit ends inside its picture"}},
        {"its own file missing",
         [&] { write_library({}); },
         "$<Fwnd\\none.scr>",
         0,
         false,
         {"\nfind error on window name wnd\\none.scr",
          "\nopen error on window file wnd\\none.scr"}},
        {"its own file cut short",
         [&] {
             write_library({});
             write(dir / "wnd" / "bad.scr", cut);
         },
         "$<Fwnd\\bad.scr>",
         0,
         false,
         {"\nfind error on window name wnd\\bad.scr",
          "\nopen error on window file wnd\\bad.scr\nit ends inside its picture"}},
        {"a field past the caller's buffer",
         [&] {
             write_library({{"FORM.SCR", far}});
         },
         "$<Fwnd\\form.scr>",
         64,
         false,
         {"\nopen error on window file wnd\\form.scr\nfield 0 (offset 60000, 6 bytes) reaches past "
          "the 64-byte data buffer"}},
        {"a markup field past the caller's buffer",
         [] {},
         "$<W2,2,3,30><G10,L,60>",
         64,
         false,
         {"\nopen error on window markup $<W2,2,3,30>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_window_library();
        c.arrange();
        const ReporterSet reporter;
        if (headless::keys_left() == 0) headless::push_keys({'k'});
        std::memset(platform::video(), 0, SCREEN_BYTES);
        std::vector<uint8_t> data(c.data_bytes ? c.data_bytes : 1, ' ');
        Window* w = open_window(c.markup, c.data_bytes ? data.data() : nullptr, c.data_bytes,
                                nullptr, nullptr);
        EXPECT_EQ(w != nullptr, c.opens);
        free_window(w);
        ASSERT_EQ(reported.size(), c.said.size());
        for (size_t i = 0; i < c.said.size(); ++i)
            EXPECT_EQ(reported[i].substr(0, c.said[i].size()), c.said[i]);
        EXPECT_EQ(headless::keys_left(), 1u)
            << "the reporter's box is the wait, not a key read here";
        EXPECT_TRUE(std::all_of(platform::video(), platform::video() + SCREEN_BYTES, [](uint8_t b) {
            return b == 0;
        })) << "a message was written over the screen";
    }
    // A binding refused later is said the same way.
    write_library({{"FORM.SCR", far}});
    Window* w = open_window("$<Fwnd\\form.scr>", nullptr, 0, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    const ReporterSet reporter;
    std::vector<uint8_t> data(64, ' ');
    EXPECT_FALSE(show_field_values(w, data.data(), data.size()));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].rfind("\nopen error on window file wnd\\form.scr\nfield 0", 0), 0u)
        << reported[0];
    free_window(w);
}

} // namespace
