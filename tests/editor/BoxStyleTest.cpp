// How each kind of node's box looks: fill, shape, label and text setting.

#include "editor/BoxStyle.h"

#include "editor/NodeKey.h"
#include "tests/editor/BookNotation.h"

#include <gtest/gtest.h>

using editor::BoxShape;
using editor::BoxStyle;
using editor::ProxyKey;

namespace {

// 0 the start, 1 and 2 options, 3 an option ending chapter 1, 4 a story
// wait, 5 a branch end, 6 (in chapter 2) a jump to 1, 8 a jump without a
// target.
constexpr const char* kKinds = "0t?1,2,3 1o>4 2o>5 3o^6 4w>7 5t! 6t@1 7t>8 8t@";

// Sentence labels count from one (key 0 is "第1句 "), and the long form adds the item's chapter. A
// box under a jump is labelled with the jump's target, or with the jump itself when there is none:
// proxy 8 reads "第9句".
TEST(BoxStyle, EachKindOfNodeHasItsLook) {
    const auto book = editortest::MakeBook(kKinds);
    const struct {
        const char* what;
        int key;
        std::uint32_t fill;
        BoxShape shape;
        const char* label;
        const char* longLabel;
        bool light;
        bool centred;
    } cases[] = {
        {"text", 0, 0xFAFABE, BoxShape::Square, "第1句 ", "第1章第1句 ", false, false},
        {"option", 1, 0x4D76A0, BoxShape::Round, "第2句 ", "第1章第2句 ", true, true},
        {"chapter end", 3, 0x5EEEB3, BoxShape::Round, "第4句 ", "第1章第4句 ", false, true},
        {"story wait", 4, 0x37CAE9, BoxShape::Square, "第5句 ", "第1章第5句 ", false, false},
        {"branch end", 5, 0xFF96F0, BoxShape::Round, "第6句 ", "第1章第6句 ", false, true},
        {"jump node", 6, 0xFAFABE, BoxShape::Square, "第7句 ", "第2章第7句 ", false, false},
        {"box under a jump: its target", ProxyKey(6), 0xFFAA5F, BoxShape::Square, "跳转到第2句",
         "跳转到第1章第2句", false, true},
        {"box under a jump without target: the jump", ProxyKey(8), 0xFFAA5F, BoxShape::Square,
         "跳转到第9句", "跳转到第1章第9句", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool longForm : {false, true}) {
            // Every kind is checked in both label forms. The options given here are the long-form
            // flag, the centred-book flag and, as the next test shows, an optional flashing key.
            const std::optional<BoxStyle> style = BoxStyle::Of(*book, c.key, {longForm, false});
            ASSERT_TRUE(style.has_value());
            EXPECT_EQ(style->fill, c.fill);
            EXPECT_EQ(style->shape, c.shape);
            EXPECT_EQ(style->label, longForm ? c.longLabel : c.label);
            EXPECT_EQ(style->lightText, c.light);
            EXPECT_EQ(style->centredText, c.centred);
        }
    }
}

TEST(BoxStyle, AFlashingBoxIsRedWhateverItIsAndACentredBookCentresEveryText) {
    const auto book = editortest::MakeBook(kKinds);
    // The keys cover a text, an option, a story wait, a branch end and a box under a jump, so the
    // red fill is checked across different fills and shapes.
    for (const int key : {0, 1, 4, 5, ProxyKey(6)}) {
        const std::optional<BoxStyle> plain = BoxStyle::Of(*book, key, {});
        const std::optional<BoxStyle> flashing = BoxStyle::Of(*book, key, {false, false, key});
        ASSERT_TRUE(plain && flashing);
        EXPECT_EQ(flashing->fill, 0xFF0000u) << key;
        // Only the fill: the rest stays as it was.
        EXPECT_EQ(flashing->shape, plain->shape);
        EXPECT_EQ(flashing->label, plain->label);
        EXPECT_EQ(flashing->lightText, plain->lightText);
        // Another node flashing changes nothing here.
        EXPECT_EQ(BoxStyle::Of(*book, key, {false, false, 7})->fill, plain->fill) << key;

        // A centred book forces centred text even for square boxes such as key 0, which is not
        // centred in the plain style, and leaves the fill as it was.
        const std::optional<BoxStyle> centred = BoxStyle::Of(*book, key, {false, true});
        EXPECT_TRUE(centred->centredText) << key;
        EXPECT_EQ(centred->fill, plain->fill);
    }
}

// Both an index with no item and a proxy of that index give no style; no nullopt case is left for
// the caller to draw.
TEST(BoxStyle, KeysOfNoItemHaveNoStyle) {
    const auto book = editortest::MakeBook(kKinds);
    EXPECT_FALSE(BoxStyle::Of(*book, 99, {}).has_value());
    EXPECT_FALSE(BoxStyle::Of(*book, ProxyKey(99), {}).has_value());
    EXPECT_FALSE(BoxStyle::Of(*book, editor::kNoNode, {}).has_value());
}

} // namespace
