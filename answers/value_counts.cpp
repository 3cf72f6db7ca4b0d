// The count of a field's distinct values over documents, and their ranking.
#include "answers/value_counts.h"

#include "answers/export_formats.h"
#include "charset/blank.h"

#include <algorithm>
#include <set>

std::string stored_value(const FieldDescriptor& d, const uint8_t* document, int occurrence) {
    const int32_t at = occurrence_offset(d, occurrence);
    if (d.length <= 0 || at < 0) return {};
    const uint8_t* v = document + at;
    int from = 0, to = d.length;
    while (to > from && is_blank(v[to - 1])) --to;
    while (from < to && is_blank(v[from])) ++from;
    return std::string(reinterpret_cast<const char*>(v + from), size_t(to - from));
}

void ValueCounter::add(const uint8_t* document) {
    ++documents_;
    std::set<std::string> here;
    const int occurrences = std::max<int>(d_.max_occurrences, 1);
    for (int k = 0; k < occurrences; ++k) {
        std::string v = stored_value(d_, document, k);
        if (!v.empty()) here.insert(std::move(v));
    }
    if (here.empty()) ++without_;
    for (const std::string& v : here) ++counts_[v];
}

std::vector<ValueCount> ValueCounter::ranking() const {
    std::vector<ValueCount> out;
    out.reserve(counts_.size());
    // The map holds the values in byte order, which decides between two
    // that read the same; UTF-8 compared byte by byte (std::string compares
    // as unsigned) is code point order.
    for (const auto& [value, n] : counts_) out.push_back({value, n, reading_text(d_.type, value)});
    std::stable_sort(out.begin(), out.end(), [](const ValueCount& a, const ValueCount& b) {
        if (a.documents != b.documents) return a.documents > b.documents;
        return a.text < b.text;
    });
    return out;
}
