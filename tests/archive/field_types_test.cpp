// The table of field types as the rest of the station reads it: the
// national type codes are the letters that sound like their Latin twins,
// and a code the table does not hold is national one-line text.
#include "archive/field_types.h"
#include "charset/charset.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(FieldTypes, NationalCodesAreTheLettersThatSoundLikeTheirLatinTwins) {
    // Every Latin code with a twin, and the letter its twin must be.
    const std::map<uint8_t, char32_t> sounds = {{'A', U'ا'}, {'S', U'س'}, {'N', U'ن'},
                                                {'M', U'م'}, {'G', U'گ'}, {'T', U'ت'}};
    size_t twins = 0;
    for (const FieldType& t : FIELD_TYPES) {
        if (t.twin == 0 || t.script != Script::national) continue;
        ++twins;
        SCOPED_TRACE(t.source_name);
        const auto letter = sounds.find(t.twin);
        ASSERT_NE(letter, sounds.end()) << "a new type's national code: name its letter here";
        EXPECT_TRUE(charset::is_national_letter(t.code));
        EXPECT_EQ(charset::plain_unicode(t.code), letter->second);
        // The isolated form: what the plain letter converts to.
        EXPECT_EQ(charset::from_unicode(letter->second), t.code);
    }
    EXPECT_EQ(twins, sounds.size()) << "every Latin code above has its national twin";
}

TEST(FieldTypes, ACodeOfNoKnownTypeIsNationalOneLineText) {
    for (uint8_t code : {uint8_t(0), uint8_t('Q'), uint8_t('a'), uint8_t(0x9F), uint8_t(0xFF)}) {
        SCOPED_TRACE(int(code));
        EXPECT_EQ(field_type(code), nullptr);
        EXPECT_FALSE(left_aligned_type(code));
        EXPECT_FALSE(latin_type(code));
        EXPECT_FALSE(number_type(code));
        EXPECT_FALSE(long_text_type(code));
        EXPECT_FALSE(right_drawn_twin(code));
    }
}

} // namespace
