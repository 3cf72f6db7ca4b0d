// The resource check before a search: the baseline, the warnings and the
// shortage box.
#include "screens/resource_check.h"

#include "charset/charset.h"
#include "common/boxes.h"
#include "common/services.h"
#include "platform/platform.h"

#include <string>

namespace {
constexpr uint32_t MEMORY_FLOOR = 80000;
constexpr int HIGHEST_HANDLE = 16;

struct Texts {
    std::string memory = charset::national("حافظه آزاد از جستجوی پیشین تغییر کرده است");
    std::string handles = charset::national("شمار فایل‌های باز از جستجوی پیشین تغییر کرده است");
    std::string short_of =
        "*** " + charset::national("منابع سیستم برای ادامه کار کافی نیست") + " ***";
};
const Texts& texts() {
    static const Texts t;
    return t;
}
} // namespace

void check_resources(ResourceBaseline& baseline) {
    const Texts& t = texts(); // made before the first figure is taken
    uint32_t memory = platform::free_memory();
    int handle = free_handle();
    if (baseline.memory == 0) {
        baseline.memory = memory;
        baseline.handle = handle;
        return;
    }
    if (memory != baseline.memory) {
        warning_box(t.memory.c_str());
        if (memory <= MEMORY_FLOOR)
            error_box(t.short_of.c_str());
        else
            baseline.memory = memory;
    }
    if (handle == -1 || handle != baseline.handle) {
        warning_box(t.handles.c_str());
        if (handle == -1 || handle > HIGHEST_HANDLE)
            error_box(t.short_of.c_str());
        else
            baseline.handle = handle;
    }
}
