// The account texts of the login dialog.

#include "account/LoginProcedure.h"

#include <gtest/gtest.h>

namespace {

TEST(LoginRules, AccountSentAndShown) {
    struct Case {
        const char* text;
        const char* sent;  // typed into the dialog, what the login sends
        const char* shown; // saved, what the account field shows
    };
    const Case cases[] = {
        {"13800138000", "+8613800138000", "13800138000"},
        {"+8613800138000", "+8613800138000", "13800138000"},
        // "+86" anywhere counts; the display rule only counts characters.
        {"0+8613800138", "0+8613800138", "613800138"},
        {"1380013800", "+861380013800", "1380013800"},
        {"", "+86", ""},
        // Characters, not bytes: twelve CJK characters lose three.
        {"作者作者作者作者作者作者", "+86作者作者作者作者作者作者", "者作者作者作者作者"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(account::LoginAccountFor(c.text), c.sent);
        EXPECT_EQ(account::ShownAccount(c.text), c.shown);
    }
}

} // namespace
