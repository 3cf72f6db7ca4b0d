// The national texts of the message boxes, the busy notice and the
// progress bar, each made once.
#include "common/box_texts.h"

#include "charset/charset.h"

namespace box_texts {

const std::string& esc_label() {
    static const std::string s = charset::national("کلید Esc را بزنید");
    return s;
}
const std::string& choice_no() {
    static const std::string s = charset::national("خیر");
    return s;
}
const std::string& choice_yes() {
    static const std::string s = charset::national("بله");
    return s;
}
const std::string& busy_notice() {
    static const std::string s = " ... " + charset::national("لطفا صبر کنید");
    return s;
}
const std::string& progress_title() {
    static const std::string s = charset::national("برای توقف کلید Esc را بزنید");
    return s;
}
const std::string& cancel_question() {
    static const std::string s = charset::national("کار متوقف شود؟");
    return s;
}

} // namespace box_texts
