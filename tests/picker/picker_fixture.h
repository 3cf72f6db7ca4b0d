// The picker's tests: a fresh machine, a small Tbl of their own as
// catalogue entry 4, a one-field form, and reading the list off a snapshot.
#pragma once

#include "charset/charset.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "store/btree.h"
#include "store/catalogue.h"
#include "picker/picker.h"
#include "store/record_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace picker_test {

// A text right-aligned in a blank-filled field, as Tbl holds codes and texts.
inline std::string right(const std::string& bytes, size_t width) {
    std::string s = bytes.substr(0, width);
    return std::string(width - s.size(), ' ') + s;
}

// National digits, right-aligned in three characters.
inline std::string table_bytes(int table) {
    std::string s = "   ";
    for (int i = 2; i >= 0 && table > 0; --i, table /= 10) s[size_t(i)] = char(0x80 + table % 10);
    return s;
}

// The keys that type a national word (in reading order) on the station's
// keyboard table.
inline std::vector<uint16_t> national_keys(const char* utf8) {
    std::vector<uint16_t> keys;
    for (char32_t ch : charset::decode_utf8(utf8)) {
        int k = ch == U' ' ? ' ' : charset::key_for_unicode(ch);
        EXPECT_GE(k, 0) << "no key types U+" << std::hex << unsigned(ch);
        keys.push_back(uint16_t(k));
    }
    return keys;
}

inline void push(const std::vector<uint16_t>& keys) {
    for (uint16_t k : keys) headless::push_key(k);
}

// Keeps the display as it stands each time the program waits for a key.
class FrameKeeper : public platform::Backend {
public:
    platform::Backend* inner = nullptr;
    std::vector<std::array<uint8_t, SCREEN_BYTES>> frames;

    void open() override { inner->open(); }
    void close() override { inner->close(); }
    void show(const platform::Frame& f) override { inner->show(f); }
    void suspend() override { inner->suspend(); }
    void resume() override { inner->resume(); }
    void bell() override { inner->bell(); }
    bool next_key(platform::KeyStroke& key, int timeout_ms) override {
        if (timeout_ms < 0) {
            frames.emplace_back();
            std::memcpy(frames.back().data(), platform::video(), SCREEN_BYTES);
        }
        return inner->next_key(key, timeout_ms);
    }
    uint8_t attr(int row, int col) const { return frames.back()[size_t(row * 160 + col * 2 + 1)]; }
};

class PickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::install();
        std::memset(virtual_screen, 0, sizeof virtual_screen);
        clear_pending_key();
        done_index();
        init_index();
        char tmpl[] = "/tmp/picker-test-XXXXXX";
        dir_ = mkdtemp(tmpl);
        create_file(entry_data_file(TBL_ENTRY), (dir_ + "/Tbl.dat").c_str(), 52);
        ASSERT_TRUE(op_ok);
        create_index(entry_index_file(TBL_ENTRY), (dir_ + "/Tbl.ndx").c_str(), 8, 0);
        ASSERT_TRUE(op_ok);
        use_field(5, 26, 46, FT_NATIONAL);
    }
    void TearDown() override {
        if (keeper_.inner != nullptr) platform::install_backend(keeper_.inner);
        close_index(entry_index_file(TBL_ENTRY));
        close_file(entry_data_file(TBL_ENTRY));
        done_index();
        platform::reset_file_ops();
        std::filesystem::remove_all(dir_);
    }

    // One Tbl record; live ones go into the index as well. Returns its
    // record number.
    int32_t add(int table, const std::string& code, const std::string& text, bool live = true) {
        uint8_t r[52];
        std::memset(r, 0, 4);
        if (!live) r[0] = 0xFF, r[1] = 0xFF, r[2] = 0xFF, r[3] = 0xFF;
        const std::string number = table_bytes(table), code_bytes = right(code, 5),
                          text_bytes = right(text, 40);
        std::copy_n(number.begin(), 3, r + 4);
        std::copy_n(code_bytes.begin(), 5, r + 7);
        std::copy_n(text_bytes.begin(), 40, r + 12);
        int32_t n = new_rec(entry_data_file(TBL_ENTRY));
        put_rec(entry_data_file(TBL_ENTRY), n, r);
        if (live) {
            EXPECT_TRUE(insert_key(entry_index_file(TBL_ENTRY), n, r + 4));
        }
        return n;
    }

    // The form's one field, at screen (row, col).
    void use_field(int row, int col, int width, uint8_t type) {
        field_ = WindowField{};
        field_.row = uint8_t(row);
        field_.col = uint8_t(col);
        field_.width = uint8_t(width);
        field_.type = type;
        field_.length = 80;
        field_.order = 0;
        field_.action = 255;
        form_.fields = &field_;
        form_.field_count = 1;
        form_.current_field = 0;
    }

    PickResult pick(int table = 903, int w = 1, int t = 0, int mode = 1) {
        return pick_code(table, w, t, mode, &form_);
    }

    // From now on the display is kept at every key the program waits for.
    void keep_frames() {
        keeper_.inner = platform::installed_backend();
        platform::install_backend(&keeper_);
    }

    std::string dir_;
    FrameKeeper keeper_;
    Window form_;
    WindowField field_{};
};

// Station codes of n cells of a snapshot row from column col.
inline std::string snapshot_cells(const std::string& screen, int row, int col, int n) {
    size_t start = 0;
    for (int r = 0; r < row && start != std::string::npos; ++r) {
        start = screen.find('\n', start);
        if (start != std::string::npos) ++start;
    }
    std::string line = start == std::string::npos ? "" : screen.substr(start, screen.find('\n', start) - start);
    std::u32string chars = charset::decode_utf8(line);
    std::string out;
    for (int c = col; c < col + n; ++c) {
        char32_t ch = c < int(chars.size()) ? chars[size_t(c)] : U' ';
        int code = charset::from_unicode(ch);
        out += char(code < 0 ? '?' : code);
    }
    return out;
}

inline std::string code_of(const PickResult& r) { return std::string(reinterpret_cast<const char*>(r.code), 5); }
inline std::string text_of(const PickResult& r) { return std::string(reinterpret_cast<const char*>(r.text), 40); }

} // namespace picker_test
