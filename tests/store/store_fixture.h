// Shared pieces of the store tests: a fresh machine and node cache per test
// in its own directory, and a reader of index files that knows the disk
// layout on its own (it shares no code with the store).
#pragma once

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "store/btree.h"
#include "store/record_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace store_test {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::install();
        done_index();
        init_index();
        char tmpl[] = "/tmp/store-test-XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override {
        done_index();
        platform::reset_file_ops();
        std::filesystem::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
};

inline std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline int32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int32_t>(uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
                                uint32_t(b.at(at + 3)) << 24);
}
inline int le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int16_t>(uint16_t(b.at(at)) | uint16_t(b.at(at + 1)) << 8);
}
inline void set_le32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}
inline void set_le16(std::vector<uint8_t>& b, size_t at, int v) {
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

// One item as the file holds it.
struct DiskItem {
    std::string key;
    int32_t data;
    int32_t right;
};
struct DiskNode {
    int count = 0;
    int32_t leftmost = 0;
    std::vector<DiskItem> items; // the first `count` slots
};

// Reads an index file from its bytes: record length 6 + 120 * (k + 8),
// header in record 0, items packed at stride k + 8.
class DiskIndex {
public:
    DiskIndex(const std::string& path, int k) : k_(k), bytes_(read_bytes(path)) {}

    size_t rec_len() const { return 6 + 120 * size_t(k_ + 8); }
    size_t records() const { return bytes_.size() / rec_len(); }
    int32_t free_head() const { return le32(bytes_, 0); }
    int32_t free_count() const { return le32(bytes_, 4); }
    int32_t root() const { return le32(bytes_, 8); }
    int32_t saved_count() const { return le32(bytes_, 12); }

    DiskNode node(int32_t r) const {
        DiskNode n;
        const size_t base = size_t(r) * rec_len();
        n.count = le16(bytes_, base);
        n.leftmost = le32(bytes_, base + 2);
        for (int i = 0; i < n.count && i < 120; ++i) {
            const size_t at = base + 6 + size_t(i) * (k_ + 8);
            n.items.push_back({std::string(bytes_.begin() + long(at + 8), bytes_.begin() + long(at + 8 + k_)),
                               le32(bytes_, at), le32(bytes_, at + 4)});
        }
        return n;
    }

    // In-order (key, data) pairs; also the depth of every leaf met.
    void walk(int32_t r, std::vector<std::pair<std::string, int32_t>>& out, int level,
              std::vector<int>& leaf_levels) const {
        if (r == 0) return;
        const DiskNode n = node(r);
        if (n.leftmost == 0) leaf_levels.push_back(level);
        walk(n.leftmost, out, level + 1, leaf_levels);
        for (const DiskItem& it : n.items) {
            out.emplace_back(it.key, it.data);
            walk(it.right, out, level + 1, leaf_levels);
        }
    }
    std::vector<std::pair<std::string, int32_t>> items(std::vector<int>* leaf_levels = nullptr) const {
        std::vector<std::pair<std::string, int32_t>> out;
        std::vector<int> levels;
        walk(root(), out, 1, levels);
        if (leaf_levels) *leaf_levels = levels;
        return out;
    }

private:
    int k_;
    std::vector<uint8_t> bytes_;
};

inline std::string key_text(const uint8_t* key, int k) { return std::string(reinterpret_cast<const char*>(key), size_t(k)); }

} // namespace store_test
