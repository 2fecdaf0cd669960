/*
 * Holds the signing application's rules apart from its windows. These are the outline pages'
 * limits and counters, the checks run before an outline is stored, and reading and writing the
 * outline and application keys in a book's extension-info JSON text. It also covers the signing
 * button's look for each sign state. ReadOutline parses the nested "sign" value that WriteOutline
 * stores as OutlineText's result. WriteApplication edits a copy, so a failed write leaves the
 * caller's text as it was.
 */
#include "publishing/SignApplication.h"

#include "book/JsonValues.h"
#include "editor/TextRules.h"

#include <algorithm>

namespace publishing {

std::size_t OutlineLimit(int page) {
    switch (page) {
    case kPageHistory:
        return kHistoryLimit;
    case kPageSynopsis:
        return kSynopsisLimit;
    default:
        // kPagePerson and any unknown page get 0, meaning no limit.
        return 0;
    }
}

std::string OutlineCounter(int page, std::string_view text) {
    const std::size_t limit = OutlineLimit(page);
    // A zero limit hides the counter, so no text is built for it.
    if (limit == 0) {
        return {};
    }
    std::string counter = "(";
    // The count is in UTF-16 units, like the limits. For example, 150 characters of history give
    // "(150/200)字".
    counter += std::to_string(editor::Utf16Length(text));
    counter += '/';
    counter += std::to_string(limit);
    counter += ")字";
    return counter;
}

std::optional<OutlineProblem> CheckOutline(const BookOutline& outline) {
    // All presence checks come before the length checks. They carry page -1 so the window stays on
    // the author's current page.
    if (outline.person.empty()) {
        return OutlineProblem{"必须填写人物介绍", -1};
    }
    if (outline.history.empty()) {
        return OutlineProblem{"必须填写时代背景", -1};
    }
    if (outline.synopsis.empty()) {
        return OutlineProblem{"必须填写故事梗概", -1};
    }
    // The entries refer to the outline's own strings rather than copies, and they are used only
    // inside this call.
    const struct {
        const std::string& text;
        int page;
        const char* name;
    } limited[] = {{outline.history, kPageHistory, "时代背景"},
                   {outline.synopsis, kPageSynopsis, "故事梗概"}};
    for (const auto& field : limited) {
        const std::size_t length = editor::Utf16Length(field.text);
        const std::size_t limit = OutlineLimit(field.page);
        // Example: a history of 205 units gives "超长5个字符" together with kPageHistory, so the window
        // can switch to that page.
        if (length > limit) {
            std::string message = "保存“";
            message += field.name;
            message += "”失败,描述超长!\r\n超长";
            message += std::to_string(length - limit);
            message += "个字符";
            return OutlineProblem{std::move(message), field.page};
        }
    }
    return std::nullopt;
}

BookOutline ReadOutline(std::string_view extendInfo) {
    BookOutline outline;
    book::JsonValues values;
    // Extension info that is not readable as JSON values gives an outline with all three texts
    // empty.
    if (!book::ParseJsonValues(extendInfo, values)) {
        return outline;
    }
    const auto sign = values.find(kOutlineKey);
    book::JsonValues members;
    // The "sign" value is itself JSON text, so it is parsed a second time. A missing or unreadable
    // value gives empty texts.
    if (sign == values.end() || !book::ParseJsonValues(sign->second, members)) {
        return outline;
    }
    // A member that is missing gives an empty text rather than a failure.
    auto take = [&members](const char* name) {
        const auto it = members.find(name);
        return it == members.end() ? std::string() : it->second;
    };
    outline.person = take("person");
    outline.history = take("history");
    outline.synopsis = take("synopsis");
    return outline;
}

std::string OutlineText(const BookOutline& outline) {
    std::string text;
    (void)book::SetJsonValue(text, "person", outline.person);
    (void)book::SetJsonValue(text, "history", outline.history);
    (void)book::SetJsonValue(text, "synopsis", outline.synopsis);
    return text;
}

bool WriteOutline(std::string& extendInfo, const BookOutline& outline) {
    // The result is SetJsonValue's, so writing into text that does not take the key reports false.
    return book::SetJsonValue(extendInfo, kOutlineKey, OutlineText(outline));
}

bool WriteApplication(std::string& extendInfo, std::string_view qq) {
    // Both keys are written into this copy. If "signstate" fails after "qq" succeeded, the
    // caller's text still has neither.
    std::string text = extendInfo;
    // An empty number writes no "qq" key, so any existing "qq" value stays.
    if (!qq.empty() && !book::SetJsonValue(text, kQqKey, qq)) {
        return false;
    }
    // The state is stored as the text "3", not as a JSON number.
    if (!book::SetJsonValue(text, kSignStateKey, std::to_string(kSignStateAwaiting))) {
        return false;
    }
    extendInfo = std::move(text);
    return true;
}

SignButtonLook SignButtonFor(std::optional<int> signState) {
    // No state and any state other than 1 to 4 fall through to 0, which shows the enabled "申请签约"
    // button.
    switch (signState.value_or(0)) {
    case 1:
    case 2:
        return {"已签约", "images/toolbar/qianyuechenggong", false};
    case 3:
        return {"待签约", "images/toolbar/daiqianyue", false};
    case 4:
        return {"初审通过", "images/toolbar/qianyuechenggong", false};
    default:
        return {"申请签约", "images/toolbar/shenqingqianyue", true};
    }
}

bool MayApplyForSigning(std::optional<int> signState) {
    // Deriving this from the button's look keeps the button and the permission in agreement.
    return SignButtonFor(signState).enabled;
}

std::string ApplyQuestion(std::string_view bookName) {
    std::string question = "申请签约作品《";
    question += bookName;
    question += "》吗？";
    return question;
}

bool IsQqText(std::string_view text) {
    // Empty text is refused. Only ASCII '0' to '9' pass, so the bytes of any multi-byte UTF-8
    // character fail.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace publishing
