// Messages written to standard error in reading order: a path, a reason, a
// name or a number beside a national sentence keeps its own order.
#include "charset/charset.h"
#include "charset/reading_order.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using charset::message_reading_order;
using charset::national;

const std::string LRI = "\u2066", PDI = "\u2069";

TEST(MessageReadingOrder, OutsideTextAtEitherEndStandsWholeBetweenIsolates) {
    struct Case {
        const char* what;
        std::string stored, read;
    } cases[] = {
        {"a reason read after the sentence, a leading slash kept in front",
         "/tmp/x/afile: Not a directory " + national("پوشه کار ایستگاه ساخته نشد:"),
         "پوشه کار ایستگاه ساخته نشد: " + LRI + "/tmp/x/afile: Not a directory" + PDI},
        {"a name read before the sentence", national("را نمی توان ساخت") + " VELRDSP.EXE",
         LRI + "VELRDSP.EXE" + PDI + " را نمی توان ساخت"},
        {"both ends", "/a/b.dat " + national("خوانده نشد:") + " 7",
         LRI + "7" + PDI + " خوانده نشد: " + LRI + "/a/b.dat" + PDI},
        {"a file name of the system in UTF-8",
         "/tmp/\u067e\u0648\u0634\u0647/x " + national("باز نشد:"),
         "باز نشد: " + LRI + "/tmp/\u067e\u0648\u0634\u0647/x" + PDI},
    };
    for (const Case& c : cases) EXPECT_EQ(message_reading_order(c.stored), c.read) << c.what;
}

TEST(MessageReadingOrder, ASentenceMadeInReadingOrderComesBackAsItWasWritten) {
    for (const char* text : {"برنامه را نمی توان از درایو A: یا B: اجرا کرد",
                             "سند ۱۲ رکورد خوانایی ندارد", "نامه‌های اداری"})
        EXPECT_EQ(message_reading_order(national(text)), text);
}

TEST(MessageReadingOrder, TextWithoutNationalLettersIsLeftAlone) {
    for (std::string text : {std::string("Error In Openning File /x/\u0641.dat"),
                             std::string("Window Open Error $<Fwnd\\retm.scr>"), std::string()})
        EXPECT_EQ(message_reading_order(text), text);
}

} // namespace
