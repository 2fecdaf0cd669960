/*
 * Checks ParseJsonValues, which reads a flat JSON object into a map of strings, and SetJsonValue,
 * which sets one key and rewrites the object compactly with sorted keys.
 */
#include "book/JsonValues.h"

#include <gtest/gtest.h>

using namespace book;

TEST(JsonValues, Parse) {
    const struct {
        const char* text;
        bool ok;
        JsonValues values;
    } cases[] = {
        {"", true, {}},
        {"{}", true, {}},
        {R"({"b":"2","a":"1"})", true, {{"a", "1"}, {"b", "2"}}},
        {R"({"k":"first","k":"second"})", true, {{"k", "second"}}},
        {R"({"time":30,"on":true,"gone":null,"list":[1]})", true, {{"on", "true"}, {"time", "30"}}},
        {R"({"t":"第一行\n\"引号\""})", true, {{"t", "第一行\n\"引号\""}}},
        {"[]", false, {}},
        {"\"text\"", false, {}},
        {"{", false, {}},
        {R"({"a":"1"} x)", false, {}},
    };
    for (const auto& c : cases) {
        // Each case starts from a stale entry; the expected maps show it is cleared on success and
        // failure alike, and null and array values are dropped while numbers and booleans become
        // text.
        JsonValues values{{"stale", "x"}};
        EXPECT_EQ(ParseJsonValues(c.text, values), c.ok) << c.text;
        EXPECT_EQ(values, c.values) << c.text;
    }
}

TEST(JsonValues, SetWritesSortedCompactStrings) {
    std::string text;
    ASSERT_TRUE(SetJsonValue(text, "type", "wait"));
    EXPECT_EQ(text, R"({"type":"wait"})");
    ASSERT_TRUE(SetJsonValue(text, "Text", "等待\t\"中\"\\"));
    ASSERT_TRUE(SetJsonValue(text, "hour", "1"));
    // Keys sort by byte value, so uppercase Text comes before hour.
    EXPECT_EQ(text, R"({"Text":"等待\t\"中\"\\","hour":"1","type":"wait"})");
    ASSERT_TRUE(SetJsonValue(text, "type", "normal"));
    EXPECT_EQ(text, R"({"Text":"等待\t\"中\"\\","hour":"1","type":"normal"})");

    // Numbers written by others come back as strings.
    std::string foreign = R"({ "time" : 30 })";
    ASSERT_TRUE(SetJsonValue(foreign, "a", ""));
    EXPECT_EQ(foreign, R"({"a":"","time":"30"})");
}

TEST(JsonValues, SetKeepsTextThatIsNotAnObject) {
    std::string text = "[1,2]";
    EXPECT_FALSE(SetJsonValue(text, "k", "v"));
    EXPECT_EQ(text, "[1,2]");
}

TEST(JsonValues, ControlCharactersAreEscaped) {
    std::string text;
    ASSERT_TRUE(SetJsonValue(text, "k", std::string("a\x01\r\n", 4)));
    EXPECT_EQ(text, R"({"k":"a\u0001\r\n"})");
    JsonValues values;
    ASSERT_TRUE(ParseJsonValues(text, values));
    EXPECT_EQ(values["k"], std::string("a\x01\r\n", 4));
}
