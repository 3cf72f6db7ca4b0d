// The generated documents of the benchmark archives, from a fixed seed.
#include "tools/mkarchive/synthetic.h"

#include "archive/dictionary.h"
#include "archive/packed_record.h"
#include "charset/charset.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace archive {

namespace {

const char* const PERSIAN_WORDS[] = {
    "و", "در", "به", "از", "که", "این", "را", "با", "است", "برای", "آن", "یک", "تا", "بر", "شد", "های", "کرد",
    "شده", "می", "بود", "نامه", "اداره", "سازمان", "گزارش", "طرح", "کار", "سال", "ماه", "روز", "شهر", "تهران",
    "اصفهان", "شیراز", "تبریز", "مشهد", "کتاب", "کتابخانه", "اسناد", "سند", "بایگانی", "پرونده", "دفتر", "مدیر",
    "کارشناس", "رئیس", "معاون", "بخش", "واحد", "شورا", "جلسه", "تصمیم", "پیشنهاد", "بررسی", "اجرا", "بودجه",
    "هزینه", "قرارداد", "خرید", "فروش", "ساختمان", "راه", "آب", "برق", "آموزش", "دانشگاه", "دانشجو", "استاد",
    "پژوهش", "مطالعه", "تاریخ", "فرهنگ", "هنر", "ادبیات", "شعر", "داستان", "زبان", "فارسی", "علوم", "ریاضی",
    "فیزیک", "شیمی", "پزشکی", "بهداشت", "درمان", "بیمارستان", "کشاورزی", "صنعت", "معدن", "بازرگانی", "اقتصاد",
    "مالی", "حساب", "بانک", "نیرو", "انسانی", "استخدام", "حقوق", "مزایا", "بازنشستگی", "مرخصی", "ماموریت",
    "درخواست", "پاسخ", "پیگیری", "اقدام", "لازم", "فوری", "محرمانه", "عادی", "پیوست", "رونوشت", "جناب", "آقای",
    "خانم", "محترم", "سلام", "احترام", "خواهشمند", "است", "دستور", "فرمایید", "نتیجه", "اعلام", "گردد", "نوین",
    "جدید", "قدیم", "بزرگ", "کوچک", "ملی", "استان", "کشور", "جهان", "مردم", "خانواده", "زندگی", "آینده",
};
const char* const LATIN_WORDS[] = {
    "the", "of", "and", "archive", "report", "history", "library", "science", "journal", "review", "studies",
    "Persian", "literature", "culture", "press", "university", "edition", "volume", "notes", "catalogue",
    "document", "letter", "office", "project", "research", "Tehran", "Isfahan", "modern", "ancient", "art",
};

struct Rng {
    uint64_t s;
    uint64_t next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
};

// Words in stored (visual) form with a Zipf table for drawing them.
struct Vocabulary {
    std::vector<std::string> words;
    std::vector<double> cumulative;
    Vocabulary(const char* const* list, size_t n, bool national) {
        double sum = 0;
        for (size_t i = 0; i < n; ++i) {
            words.push_back(national ? charset::national(list[i]) : std::string(list[i]));
            sum += 1.0 / static_cast<double>(i + 1);
            cumulative.push_back(sum);
        }
        for (double& c : cumulative) c /= sum;
    }
    const std::string& draw(Rng& r) const {
        double u = r.unit();
        size_t i = static_cast<size_t>(std::lower_bound(cumulative.begin(), cumulative.end(), u) - cumulative.begin());
        return words[std::min(i, words.size() - 1)];
    }
};

struct Generator {
    const Archive& forms;
    int64_t target;
    Rng rng;
    Vocabulary persian{PERSIAN_WORDS, std::size(PERSIAN_WORDS), true};
    Vocabulary latin{LATIN_WORDS, std::size(LATIN_WORDS), false};
    int64_t made = 0;   // estimated packed bytes so far
    int32_t number = 0; // last document number handed out
    double first_wanted = 0; // the share of the first document topped up

    // Reading-order words joined by spaces (and now and then a hard line
    // break in long text), at most n bytes; national text comes out in
    // stored order, which for words of one script is the reverse.
    std::string words(int n, bool national, bool long_text) {
        std::vector<std::string> tokens;
        int used = 0;
        const Vocabulary& v = national ? persian : latin;
        while (true) {
            const std::string& w = v.draw(rng);
            int extra = tokens.empty() ? 0 : 1;
            if (used + extra + static_cast<int>(w.size()) > n) break;
            if (extra) tokens.push_back(long_text && rng.below(12) == 0 ? "\x1F" : " ");
            tokens.push_back(w);
            used += extra + static_cast<int>(w.size());
        }
        if (national) std::reverse(tokens.begin(), tokens.end());
        std::string out;
        for (const std::string& t : tokens) out += t;
        return out;
    }

    std::string number_text(int n, bool national) {
        int digits = 1 + rng.below(std::max(1, std::min(n, 9)));
        std::string out;
        for (int i = 0; i < digits; ++i) {
            int d = i == 0 ? 1 + rng.below(9) : rng.below(10);
            out += static_cast<char>(national ? 0x80 + d : '0' + d);
        }
        return out;
    }

    bool next(Document& doc) {
        if (made >= target || number >= MAX_DOCUMENT_NUMBER || forms.forms.empty()) return false;
        doc = Document{};
        doc.number = ++number;
        const Form& f = forms.forms[static_cast<size_t>(rng.below(static_cast<int>(forms.forms.size())))];
        std::memcpy(doc.form, f.code, 2);
        doc.dates.created[0] = static_cast<uint8_t>(rng.below(100));
        doc.dates.created[1] = static_cast<uint8_t>(rng.below(12));
        doc.dates.created[2] = static_cast<uint8_t>(1 + rng.below(28));
        doc.dates.packed[0] = doc.dates.created[0];
        doc.dates.packed[1] = static_cast<uint8_t>(rng.below(12));
        doc.dates.packed[2] = static_cast<uint8_t>(1 + rng.below(28));
        doc.dates.packed[3] = static_cast<uint8_t>(rng.below(24));
        // The size the remaining documents must reach on average.
        int64_t left = MAX_DOCUMENT_NUMBER - number + 1;
        double wanted = static_cast<double>(target - made) / static_cast<double>(left);
        int64_t size = 24;
        for (const FieldDef& d : f.fields) {
            if (d.type == TYPE_LABEL || d.length <= 0) continue;
            for (int k = 0; k < d.max_occurrences; ++k) {
                if (rng.unit() > (k == 0 ? 0.85 : 0.5 / k)) break;
                std::string v;
                bool national = !latin_type(d.type);
                if (long_text_type(d.type)) {
                    // Long texts take up what the size asks for, spread
                    // between a third and the whole of it.
                    double want = std::max(200.0, wanted * (0.35 + rng.unit() * 1.3));
                    v = words(static_cast<int>(std::min<double>(d.length, want)), national, true);
                } else if (number_type(d.type)) {
                    v = number_text(d.length, national);
                } else {
                    v = words(std::max(1, static_cast<int>(d.length * (0.3 + 0.7 * rng.unit()))), national, false);
                }
                if (v.empty()) continue;
                size += static_cast<int64_t>(v.size()) + 2 + (d.subfield ? 2 : 0) + (d.max_occurrences > 1 ? 2 : 0);
                doc.values[{d.field, d.subfield, static_cast<uint8_t>(k)}] = std::move(v);
            }
        }
        // Past the number of documents that the usual sizes need, each
        // document grows to its share of what is left: long texts to their
        // length, then more occurrences of the fields that repeat.
        // Documents that fall short (their form holds too little) leave
        // more to the rest: once that shows in the share asked, the others
        // go past it, so that the size is reached before the numbers end.
        if (static_cast<double>(size) < wanted) {
            if (first_wanted == 0) first_wanted = wanted;
            const double behind = std::max(0.0, wanted / first_wanted - 1.0);
            top_up(f, doc, size, wanted * (1.0 + std::min(0.5, 8.0 * behind)));
        }
        made += size;
        return true;
    }

    static int64_t value_cost(const FieldDef& d, size_t bytes) {
        return static_cast<int64_t>(bytes) + 2 + (d.subfield ? 2 : 0) +
               (d.max_occurrences > 1 ? 2 : 0);
    }

    void top_up(const Form& f, Document& doc, int64_t& size, double wanted) {
        for (int pass = 0; pass < 2; ++pass) {
            for (const FieldDef& d : f.fields) {
                if (d.type == TYPE_LABEL || d.length <= 0 || number_type(d.type)) continue;
                // Long texts first, then the other fields that repeat.
                if ((pass == 0) != long_text_type(d.type) || (pass == 1 && d.max_occurrences < 2))
                    continue;
                const bool national = !latin_type(d.type);
                for (int k = 0; k < d.max_occurrences && static_cast<double>(size) < wanted; ++k) {
                    std::string& v = doc.values[{d.field, d.subfield, static_cast<uint8_t>(k)}];
                    const int64_t before = v.empty() ? 0 : value_cost(d, v.size());
                    const double room =
                        wanted - static_cast<double>(size) + static_cast<double>(before);
                    const int n = static_cast<int>(std::min<double>(d.length, std::max(1.0, room)));
                    if (static_cast<int>(v.size()) >= n) continue;
                    std::string longer = words(n, national, long_text_type(d.type));
                    if (longer.size() <= v.size()) {
                        if (v.empty())
                            doc.values.erase({d.field, d.subfield, static_cast<uint8_t>(k)});
                        break;
                    }
                    size += value_cost(d, longer.size()) - before;
                    v = std::move(longer);
                }
            }
        }
    }
};

// A record of form f with every value of every field at its full length.
int64_t fullest_record(const Form& f) {
    int64_t size = 24;
    for (const FieldDef& d : f.fields)
        if (d.type != TYPE_LABEL && d.length > 0)
            size += d.max_occurrences * Generator::value_cost(d, static_cast<size_t>(d.length));
    return std::min<int64_t>(size, PACKED_BYTES);
}

} // namespace

int64_t synthetic_reach(const Archive& forms) {
    if (forms.forms.empty()) return 0;
    // The forms are drawn alike; words never quite fill a value, so a
    // little is left off.
    double sum = 0;
    for (const Form& f : forms.forms) sum += static_cast<double>(fullest_record(f));
    return static_cast<int64_t>(0.9 * sum / static_cast<double>(forms.forms.size()) *
                                MAX_DOCUMENT_NUMBER);
}

DocumentSource synthetic_documents(const Archive& forms, int64_t bytes, uint64_t seed) {
    auto g = std::make_shared<Generator>(Generator{forms, bytes, Rng{seed}});
    return [g](Document& d) { return g->next(d); };
}

} // namespace archive
