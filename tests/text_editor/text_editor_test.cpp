#include "edit/text_editor.h"
#include <gtest/gtest.h>
TEST(TextEditor, Builds) {}
