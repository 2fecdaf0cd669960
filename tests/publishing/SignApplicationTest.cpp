// The rules of a signing application without a screen: the signing button
// per sign state, the outline's checks and counter, and the outline, QQ
// number and state as they are kept in the book's extension info.

#include "publishing/SignApplication.h"

#include "book/JsonValues.h"

#include <gtest/gtest.h>

namespace publishing {
// gtest finds PrintTo by argument-dependent lookup, so these overloads must live in namespace
// publishing for failures to print the caption, pictures and enabled flag instead of raw bytes.
void PrintTo(const SignButtonLook& look, std::ostream* out);
void PrintTo(const SignButtonLook& look, std::ostream* out) {
    *out << look.caption << ' ' << look.pictures << ' ' << look.enabled;
}
void PrintTo(const OutlineProblem& problem, std::ostream* out);
void PrintTo(const OutlineProblem& problem, std::ostream* out) {
    *out << problem.message << " page " << problem.page;
}
} // namespace publishing

namespace {

using publishing::BookOutline;
using publishing::OutlineProblem;
using publishing::SignButtonLook;

// Chinese pieces are several UTF-8 bytes each but one counted character, and the limit cases below
// depend on that difference.
std::string Repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

TEST(SignApplication, TheButtonFollowsTheSignState) {
    const SignButtonLook apply{"申请签约", "images/toolbar/shenqingqianyue", true};
    const SignButtonLook signedUp{"已签约", "images/toolbar/qianyuechenggong", false};
    const struct {
        std::optional<int> state;
        SignButtonLook look;
    } cases[] = {
        {std::nullopt, apply},
        {0, apply},
        {1, signedUp},
        {2, signedUp},
        {3, {"待签约", "images/toolbar/daiqianyue", false}},
        {4, {"初审通过", "images/toolbar/qianyuechenggong", false}},
        {5, apply},
        {6, apply},
        {65535, apply},
    };
    // Only states 1 to 4 have looks of their own. No state, 0, and anything above 4 (5, 6, 65535)
    // all fall back to the apply look. MayApplyForSigning must agree with that look's enabled flag
    // in every row.
    for (const auto& c : cases) {
        EXPECT_EQ(publishing::SignButtonFor(c.state), c.look) << c.state.value_or(-1);
        EXPECT_EQ(publishing::MayApplyForSigning(c.state), c.look.enabled);
    }
}

TEST(SignApplication, OutlineChecksInTheirOrder) {
    const std::string person = "林雾";
    const std::string history = "民国";
    const std::string synopsis = "雾城失踪案";
    const std::string emoji = "\xF0\x9F\x98\x80"; // two UTF-16 code units
    // Empty fields are reported first, in the order characters, history, synopsis, with page -1.
    // Length problems come next, history before synopsis, and carry the page to show: 1 for
    // history, 2 for synopsis. Worked: 250 history characters against the limit 200 give
    // "超长50个字符". 101 emoji count as 202 against 200, so 2 over.
    const struct {
        const char* name;
        BookOutline outline;
        std::optional<OutlineProblem> problem;
    } cases[] = {
        {"all empty: the characters first", {"", "", ""}, OutlineProblem{"必须填写人物介绍", -1}},
        {"history empty", {person, "", ""}, OutlineProblem{"必须填写时代背景", -1}},
        {"synopsis empty", {person, history, ""}, OutlineProblem{"必须填写故事梗概", -1}},
        {"at both limits", {person, Repeat("史", 200), Repeat("梗", 2000)}, std::nullopt},
        {"characters without a limit", {Repeat("人", 5000), history, synopsis}, std::nullopt},
        {"history one over",
         {person, Repeat("史", 201), synopsis},
         OutlineProblem{"保存“时代背景”失败,描述超长!\r\n超长1个字符", 1}},
        {"synopsis one over",
         {person, history, Repeat("a", 2001)},
         OutlineProblem{"保存“故事梗概”失败,描述超长!\r\n超长1个字符", 2}},
        {"both over: history first",
         {person, Repeat("史", 250), Repeat("梗", 2100)},
         OutlineProblem{"保存“时代背景”失败,描述超长!\r\n超长50个字符", 1}},
        {"emoji count twice: 100 fit", {person, Repeat(emoji, 100), synopsis}, std::nullopt},
        {"emoji count twice: 101 are 2 over",
         {person, Repeat(emoji, 101), synopsis},
         OutlineProblem{"保存“时代背景”失败,描述超长!\r\n超长2个字符", 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(publishing::CheckOutline(c.outline), c.problem) << c.name;
    }
}

// Page 0 has no counter at all. Pages 1 and 2 count against 200 and 2000. "ab" is 2, the emoji is
// 2 and "史" is 1, so 5. Past the limit the count is shown unclamped, as in 2001/2000.
TEST(SignApplication, CounterPerPage) {
    EXPECT_EQ(publishing::OutlineCounter(0, "很长的人物介绍"), "");
    EXPECT_EQ(publishing::OutlineCounter(1, ""), "(0/200)字");
    EXPECT_EQ(publishing::OutlineCounter(1, "ab\xF0\x9F\x98\x80史"), "(5/200)字");
    EXPECT_EQ(publishing::OutlineCounter(2, Repeat("梗", 2001)), "(2001/2000)字");
}

// WriteOutline stores the three pages as a JSON text under the key "sign" and leaves every other
// key, signstate included, untouched. ReadOutline has to undo the quote and newline escaping
// exactly.
TEST(SignApplication, OutlineInTheExtensionInfo) {
    std::string info = R"({"penname":"雾","signstate":"0"})";
    const BookOutline outline{"人物\"引号\"", "时代\n背景", "梗概"};
    ASSERT_TRUE(publishing::WriteOutline(info, outline));
    book::JsonValues values;
    ASSERT_TRUE(book::ParseJsonValues(info, values));
    EXPECT_EQ(values.at("penname"), "雾") << "other keys stay";
    EXPECT_EQ(values.at("signstate"), "0") << "the outline alone applies for nothing";
    // The members stand in ascending name order.
    EXPECT_EQ(values.at("sign"),
              R"({"history":"时代\n背景","person":"人物\"引号\"","synopsis":"梗概"})");
    EXPECT_EQ(publishing::ReadOutline(info), outline);

    // What reads as three empty pages.
    for (const char* text : {"", "{}", R"({"sign":""})", R"({"sign":"not json"})", "[1,2]",
                             R"({"sign":"{\"person\":\"p\"}"})"}) {
        const BookOutline read = publishing::ReadOutline(text);
        EXPECT_EQ(read.history, "") << text;
        EXPECT_EQ(read.synopsis, "") << text;
    }
    EXPECT_EQ(publishing::ReadOutline(R"({"sign":"{\"person\":\"p\"}"})").person, "p");
}

// WriteApplication adds "qq" and sets signstate to "3", the state the button shows as 待签约. The
// rewritten text keeps its keys in ascending order.
TEST(SignApplication, ApplicationInTheExtensionInfo) {
    std::string info = R"({"signstate":"0"})";
    ASSERT_TRUE(publishing::WriteApplication(info, "123456789"));
    EXPECT_EQ(info, R"({"qq":"123456789","signstate":"3"})");

    std::string withoutQq;
    ASSERT_TRUE(publishing::WriteApplication(withoutQq, ""));
    EXPECT_EQ(withoutQq, R"({"signstate":"3"})") << "an empty number is not written";

    // When the info is not JSON, both writers return false and leave the string byte for byte as
    // it was.
    std::string broken = "{broken";
    EXPECT_FALSE(publishing::WriteApplication(broken, "1"));
    EXPECT_FALSE(publishing::WriteOutline(broken, {"a", "b", "c"}));
    EXPECT_EQ(broken, "{broken");
}

TEST(SignApplication, QuestionAndNumber) {
    EXPECT_EQ(publishing::ApplyQuestion("雾中城"), "申请签约作品《雾中城》吗？");
    EXPECT_TRUE(publishing::IsQqText("10001"));
    // Spaces, letters and full-width digits are all refused, and so is an empty text. Only ASCII
    // digits pass.
    for (const char* text : {"", "10 01", "1x", "１２３"}) {
        EXPECT_FALSE(publishing::IsQqText(text)) << text;
    }
}

} // namespace
