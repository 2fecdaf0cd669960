#include "support/core/Utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, WellFormedAndNot) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"中文名字", true},
        {"\xf0\x9f\x93\x96 book", true}, // four bytes
        {"\xe4\xb8", false},             // cut inside a character
        {"\x80", false},                 // a stray continuation byte
        {"\xc0\xaf", false},             // overlong "/"
        {"\xe0\x80\xaf", false},         // overlong, three bytes
        {"\xed\xa0\x80", false},         // a surrogate
        {"\xf4\x90\x80\x80", false},     // above U+10FFFF
        {"\xff", false},
        {"a\xe4\xb8\xadz\xe4", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::IsValidUtf8(c.text), c.valid) << c.text;
    }
}

TEST(Utf8, CutsKeepWholeCharacters) {
    const struct {
        const char* text;
        std::size_t bound;
        const char* cut;
    } cases[] = {
        {"abc", 5, "abc"},
        {"abc", 2, "ab"},
        {"中文", 6, "中文"},
        {"中文", 5, "中"},
        {"中文", 4, "中"},
        {"中文", 3, "中"},
        {"中文", 2, ""},
        {"a中", 3, "a"},
        {"\xf0\x9f\x93\x96x", 3, ""},
        {"\xf0\x9f\x93\x96x", 4, "\xf0\x9f\x93\x96"},
        // Bytes that are not UTF-8 (a binary field) are cut one by one.
        {"\xff\xfe\xfd\xfc", 3, "\xff\xfe\xfd"},
        {"\xe4\xb8\xff\xff", 3, "\xe4\xb8\xff"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::CutUtf8(c.text, c.bound), c.cut) << c.text << " / " << c.bound;
    }
    // 22 Chinese characters against a 64-byte bound: 21 whole ones.
    std::string name;
    for (int i = 0; i < 22; ++i) {
        name += "名";
    }
    EXPECT_EQ(core::CutUtf8(name, 64).size(), 63u);
    EXPECT_TRUE(core::IsValidUtf8(core::CutUtf8(name, 64)));
}

} // namespace
