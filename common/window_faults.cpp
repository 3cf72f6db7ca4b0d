// Window faults in error boxes: the window layer's reporter.
#include "common/window_faults.h"

#include "common/boxes.h"
#include "window/window.h"

#include <string>

namespace {

// The message's lines, joined by ": " on one row.
void fault_box(const char* message) {
    std::string text, line;
    for (const char* p = message;; ++p) {
        if (*p != '\n' && *p != 0) {
            line += *p == '\t' ? ' ' : *p;
            continue;
        }
        if (!line.empty()) text += (text.empty() ? "" : ": ") + line;
        line.clear();
        if (*p == 0) break;
    }
    error_box(text.c_str());
}

} // namespace

void say_window_faults_in_boxes() { set_window_fault_reporter(fault_box); }
