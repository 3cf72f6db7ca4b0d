// The index integrity checker.
#include "store/btree_check.h"

#include "platform/platform.h"
#include "store/btree.h"
#include "store/btree_node_search.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t MAX_PROBLEMS = 100;

struct Bound {
    bool set = false;
    uint8_t key[MAX_KEY_LEN] = {};
    int32_t data = 0;
};

class Checker {
public:
    Checker(int fd, int key_len, int dup, RecordFile* data, int key_offset, IndexCheck& out)
        : fd_(fd), k_(key_len), dup_(dup), data_(data), key_offset_(key_offset == 0 ? 4 : key_offset), out_(out) {}

    void run() {
        rec_len_ = node_record_length(k_);
        const int64_t len = platform::file_length(fd_);
        if (len < rec_len_) {
            note("the file holds no whole header record (%lld bytes)", static_cast<long long>(len));
            return;
        }
        records_ = len / rec_len_ > INT32_MAX ? INT32_MAX : static_cast<int32_t>(len / rec_len_);
        uint8_t header[SHARED_BUFFER_BYTES];
        if (!read_record(0, header)) {
            note("the header record cannot be read");
            return;
        }
        out_.readable = true;
        if (len % rec_len_ != 0) note("the file length %lld is not a whole number of records", static_cast<long long>(len));
        in_tree_.assign(static_cast<size_t>(records_), 0);
        const int32_t root = get_le32(header + 8);
        if (root != 0) visit(root, 1, Bound{}, Bound{});
        check_free_list(get_le32(header), get_le32(header + 4));
        if (data_) check_live_records();
    }

private:
    void note(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (out_.problems.size() >= MAX_PROBLEMS) return;
        char text[200];
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(text, sizeof text, format, ap);
        va_end(ap);
        out_.problems.emplace_back(text);
    }

    bool read_record(int32_t r, uint8_t* buf) {
        const int64_t pos = static_cast<int64_t>(r) * rec_len_;
        return platform::file_seek(fd_, pos, SEEK_SET) == pos && platform::file_read(fd_, buf, static_cast<size_t>(rec_len_)) == rec_len_;
    }

    // Negative when item (key, data) lies below the bound.
    int32_t compare(const uint8_t* key, int32_t data, const Bound& b) {
        return compare_keys(key, b.key, data, b.data, dup_, k_);
    }

    void visit(int32_t r, int level, const Bound& lo, const Bound& hi) {
        if (level > PATH_LEVELS) {
            note("node %d lies deeper than %d levels", r, PATH_LEVELS);
            return;
        }
        if (r < 1 || r >= records_) {
            note("node %d lies outside the file (%d records)", r, records_);
            return;
        }
        if (in_tree_[static_cast<size_t>(r)]) {
            note("node %d is reached twice", r);
            return;
        }
        in_tree_[static_cast<size_t>(r)] = 1;
        out_.nodes += 1;
        if (level > out_.levels) out_.levels = level;

        NodeBuffer nb{};
        if (!read_record(r, nb.image)) {
            note("node %d cannot be read", r);
            return;
        }
        node_to_memory(nb.image, k_);
        const int m = node_count(&nb);
        if (m < 0 || m > NODE_ITEMS) {
            note("node %d has %d items", r, m);
            return;
        }
        if (level == 1 ? m < 1 : m < HALF_ITEMS) note("node %d has %d items, too few", r, m);
        out_.keys += m;

        int children = 0;
        for (int i = 0; i <= m; ++i)
            if (child_at(&nb, i) != 0) ++children;
        if (children != 0 && children != m + 1) note("node %d has %d children for %d items", r, children, m);

        for (int i = 1; i <= m; ++i) {
            const uint8_t* item = node_item(&nb, i);
            const uint8_t* key = item_key(item);
            const int32_t d = item_data(item);
            if (i > 1) {
                const uint8_t* before = node_item(&nb, i - 1);
                if (compare_keys(item_key(before), key, item_data(before), d, dup_, k_) >= 0)
                    note("node %d: item %d is not above item %d", r, i, i - 1);
            }
            if (lo.set && compare(key, d, lo) <= 0) note("node %d: item %d is not above its parent's item", r, i);
            if (hi.set && compare(key, d, hi) >= 0) note("node %d: item %d is not below its parent's item", r, i);
            if (data_) items_.push_back({bulk_item(key, k_, d), r, static_cast<int16_t>(i), d});
        }

        if (children == 0) {
            if (leaf_level_ == 0) leaf_level_ = level;
            else if (leaf_level_ != level) note("leaf %d lies at level %d, others at %d", r, level, leaf_level_);
            return;
        }
        for (int i = 0; i <= m; ++i) {
            Bound left = lo, right = hi;
            if (i > 0) set_bound(left, node_item(&nb, i));
            if (i < m) set_bound(right, node_item(&nb, i + 1));
            const int32_t child = child_at(&nb, i);
            if (child == 0) note("node %d: item %d has no child", r, i);
            else visit(child, level + 1, left, right);
        }
    }

    void set_bound(Bound& b, const uint8_t* item) {
        b.set = true;
        std::memcpy(b.key, item_key(item), static_cast<size_t>(k_));
        b.data = item_data(item);
    }

    // An item met in the walk, checked against the data file once the walk
    // is done.
    struct Item {
        BulkItem item;
        int32_t node;
        int16_t index;
        int32_t data;
    };

    // Reads the data file once, front to back, a block at a time: every item
    // must point at a live record holding its key, and every live record
    // must be reached from the index: by its key and record number in a
    // duplicate index, by its key in a unique one (which holds the first
    // record of each key).
    void check_live_records() {
        const int L = data_->rec_len;
        if (key_offset_ + k_ > L) {
            note("the key at byte %d lies outside a data record of %d bytes", key_offset_, L);
            return;
        }
        const int32_t n = file_rec_count(*data_);
        // Each record's key as the index orders it, and whether it is live.
        std::vector<BulkItem> keys(static_cast<size_t>(std::max(n, 1)));
        std::vector<uint8_t> live(static_cast<size_t>(std::max(n, 1)), 0);
        const int32_t per_read = std::max(1, 65536 / L);
        std::vector<uint8_t> block(static_cast<size_t>(per_read) * static_cast<size_t>(L));
        int32_t readable = n; // records read whole
        for (int32_t first = 1; first < n; first += per_read) {
            const int32_t count = std::min(per_read, n - first);
            const long want = static_cast<long>(count) * L;
            if (platform::file_read_at(data_->handle, block.data(), static_cast<size_t>(want),
                                       static_cast<int64_t>(first) * L) != want) {
                note("data records from %d cannot be read", first);
                readable = first;
                break;
            }
            for (int32_t i = 0; i < count; ++i) {
                const uint8_t* rec = &block[static_cast<size_t>(i) * static_cast<size_t>(L)];
                if (get_le32(rec) != 0) continue;
                live[static_cast<size_t>(first + i)] = 1;
                keys[static_cast<size_t>(first + i)] = bulk_item(rec + key_offset_, k_, first + i);
            }
        }
        // Which records an item with the record's own key reaches.
        std::vector<uint8_t> reached(live.size(), 0);
        for (const Item& it : items_) {
            const int32_t d = it.data;
            if (d < 1 || d >= n) {
                note("node %d item %d: data record %d outside the data file", it.node, it.index, d);
            } else if (d >= readable) {
                continue;
            } else if (!live[static_cast<size_t>(d)]) {
                note("node %d item %d: data record %d is not live", it.node, it.index, d);
            } else if (keys[static_cast<size_t>(d)].high != it.item.high ||
                       (keys[static_cast<size_t>(d)].low >> 32) != (it.item.low >> 32)) {
                note("node %d item %d: data record %d holds another key", it.node, it.index, d);
            } else {
                reached[static_cast<size_t>(d)] = 1;
            }
        }
        // A live record no item reaches is still there, in a unique index,
        // when its key is (held by the first record of that key).
        std::vector<BulkItem> indexed;
        auto key_order = [](const BulkItem& a, const BulkItem& b) {
            return a.high != b.high ? a.high < b.high : (a.low >> 32) < (b.low >> 32);
        };
        for (int32_t r = 1; r < readable; ++r) {
            if (!live[static_cast<size_t>(r)] || reached[static_cast<size_t>(r)]) continue;
            if (!dup_) {
                if (indexed.empty()) {
                    for (const Item& it : items_) indexed.push_back(it.item);
                    std::sort(indexed.begin(), indexed.end(), key_order);
                }
                if (std::binary_search(indexed.begin(), indexed.end(), keys[static_cast<size_t>(r)],
                                       key_order))
                    continue;
            }
            out_.missing.push_back(r);
        }
        if (!out_.missing.empty())
            note("%zu live records are missing from the index: live record %d first",
                 out_.missing.size(), out_.missing.front());
    }

    void check_free_list(int32_t head, int32_t count) {
        int32_t seen = 0;
        std::vector<uint8_t> on_list(static_cast<size_t>(records_), 0);
        uint8_t rec[SHARED_BUFFER_BYTES];
        while (head >= 1) {
            if (head >= records_) {
                note("free record %d lies outside the file", head);
                break;
            }
            if (on_list[static_cast<size_t>(head)]) {
                note("the free list loops at record %d", head);
                break;
            }
            on_list[static_cast<size_t>(head)] = 1;
            if (in_tree_[static_cast<size_t>(head)]) note("free record %d is a node of the tree", head);
            ++seen;
            if (!read_record(head, rec)) {
                note("free record %d cannot be read", head);
                break;
            }
            head = get_le32(rec);
        }
        if (head != -1 && head < 1) note("the free list ends in %d instead of -1", head);
        if (seen != count) note("the free list holds %d records, the header says %d", seen, count);
        out_.free_records = seen;
    }

    int fd_;
    int k_;
    int dup_;
    RecordFile* data_;
    int key_offset_;
    IndexCheck& out_;
    int rec_len_ = 0;
    int32_t records_ = 0;
    int leaf_level_ = 0;
    std::vector<uint8_t> in_tree_;
    std::vector<Item> items_; // the items met, when a data file is given
};

} // namespace

IndexCheck check_index_file(const char* path, int key_len, int duplicates, RecordFile* data, int key_offset) {
    IndexCheck out;
    if (key_len < 1 || key_len > MAX_KEY_LEN) {
        out.problems.emplace_back("key length outside 1..12");
        return out;
    }
    const int fd = platform::file_open(path, platform::OPEN_READ);
    if (fd < 0) {
        out.problems.emplace_back("the file cannot be opened");
        return out;
    }
    Checker(fd, key_len, duplicates, data, key_offset, out).run();
    platform::file_close(fd);
    return out;
}

std::string index_fault(const char* path, int key_len, int duplicates) {
    if (key_len < 1 || key_len > MAX_KEY_LEN) return "its key length is outside 1..12";
    const int fd = platform::file_open(path, platform::OPEN_READ);
    if (fd < 0) return "it cannot be opened";
    const int rec_len = node_record_length(key_len);
    char text[160] = {};
    auto read_record = [&](int32_t r, uint8_t* buf) {
        const int64_t pos = static_cast<int64_t>(r) * rec_len;
        return platform::file_seek(fd, pos, SEEK_SET) == pos &&
               platform::file_read(fd, buf, static_cast<size_t>(rec_len)) == rec_len;
    };
    const int64_t len = platform::file_length(fd);
    const int64_t records = len < 0 ? 0 : len / rec_len;
    NodeBuffer nb{};
    if (records < 1 || !read_record(0, nb.image)) {
        std::snprintf(text, sizeof text, "it holds no whole header record (%lld bytes)",
                      static_cast<long long>(len));
        platform::file_close(fd);
        return text;
    }
    const int32_t free_head = get_le32(nb.image), root = get_le32(nb.image + 8);
    if (root < 0 || root >= records) {
        std::snprintf(text, sizeof text, "its root %d lies outside the file of %lld records", root,
                      static_cast<long long>(records));
    } else if (free_head >= records) {
        // A head below 1 is read as an empty list; one past the end is not.
        std::snprintf(text, sizeof text,
                      "its free list starts at %d, outside the file of %lld records", free_head,
                      static_cast<long long>(records));
    } else if (root != 0) {
        if (!read_record(root, nb.image)) {
            std::snprintf(text, sizeof text, "its root node %d cannot be read", root);
        } else {
            node_to_memory(nb.image, key_len);
            const int m = node_count(&nb);
            int children = 0;
            bool inside = true, ascending = true;
            if (m >= 1 && m <= NODE_ITEMS) {
                for (int i = 0; i <= m; ++i) {
                    const int32_t child = child_at(&nb, i);
                    if (child != 0) ++children;
                    if (child != 0 && (child < 1 || child >= records || child == root))
                        inside = false;
                }
                for (int i = 2; i <= m; ++i) {
                    const uint8_t* a = node_item(&nb, i - 1);
                    const uint8_t* b = node_item(&nb, i);
                    if (compare_keys(item_key(a), item_key(b), item_data(a), item_data(b),
                                     duplicates, key_len) >= 0)
                        ascending = false;
                }
            }
            if (m < 1 || m > NODE_ITEMS)
                std::snprintf(text, sizeof text, "its root node %d holds %d items", root, m);
            else if ((children != 0 && children != m + 1) || !inside)
                std::snprintf(text, sizeof text,
                              "its root node %d has children outside the file or missing", root);
            else if (!ascending)
                std::snprintf(text, sizeof text, "the keys of its root node %d are out of order",
                              root);
        }
    }
    platform::file_close(fd);
    return text;
}
