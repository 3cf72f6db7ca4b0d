// The national texts of the message boxes, the busy notice and the
// progress bar, as station bytes (stored order). Private to common/.
#pragma once

#include <string>

namespace box_texts {

const std::string& esc_label();      // 17 characters, contains "Esc"
const std::string& choice_no();      // 3 characters, choice 0
const std::string& choice_yes();     // 3 characters, choice 1
const std::string& busy_notice();    // " ... " and the busy message
const std::string& progress_title();
const std::string& cancel_question();

} // namespace box_texts
