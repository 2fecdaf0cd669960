/*
 * Builds small test books from a space-separated notation and writes a book back in the same
 * notation, so tests can state a book's shape as one string. MakeBook works in two passes: the
 * first creates every item in token order and keeps each token's action and target, and the second
 * links the items. Links are deferred because a token may name an item that comes later. Chapters
 * are renumbered only after the links are set, and chapter-end texts are then rewritten with the
 * number just assigned. Describe reads the item list in position order and emits the same letters
 * and actions.
 */
#include "tests/editor/BookNotation.h"

#include "editor/WaitSettings.h"

#include <sstream>
#include <stdexcept>
#include <vector>

namespace editortest {

namespace {

// Splits a comma list into ints and skips empty fields, so "" gives no numbers and "2,,3" gives
// {2, 3}; std::stoi throws on a field that is not a number.
std::vector<int> Numbers(const std::string& text) {
    std::vector<int> numbers;
    std::stringstream stream(text);
    std::string field;
    while (std::getline(stream, field, ',')) {
        if (!field.empty()) {
            numbers.push_back(std::stoi(field));
        }
    }
    return numbers;
}

} // namespace

// Gives both the extend stored on "w" items and, through ParseWaitSettings and WaitDisplayText,
// the text they show, so the two always agree.
std::string TestWaitExtend() {
    return editor::BuildWaitSettings(0, 30, 0, "等一等", "到了");
}

std::unique_ptr<book::CBook> MakeBook(const std::string& notation, std::int64_t id) {
    using namespace book;
    auto result = std::make_unique<CBook>(id, "测试书", "作者");
    CBook& b = *result;
    // One entry per token, holding what the second pass needs once every item exists.
    struct Pending {
        BookItem* item;
        char action;
        std::string target;
    };
    std::vector<Pending> pending;
    std::stringstream tokens(notation);
    std::string token;
    while (tokens >> token) {
        std::size_t at = 0;
        // The leading digits are the index. A token without them, such as "t>1", gives std::stoi
        // an empty string, and std::stoi throws.
        while (at < token.size() && std::isdigit(static_cast<unsigned char>(token[at]))) {
            ++at;
        }
        const int index = std::stoi(token.substr(0, at));
        // Tokens must follow the book's own numbering with no gaps or repeats. A token made only
        // of digits, such as "3", is rejected because it has no kind.
        if (index != b.GetNextId() || at >= token.size()) {
            throw std::invalid_argument("bad book notation at " + token);
        }
        const char kind = token[at++];
        // The action is optional: "4t" keeps ' ', which no case in the linking switch matches, so
        // the item gets no action.
        const char action = at < token.size() ? token[at++] : ' ';
        const std::string target = token.substr(at);
        std::string text = kind == 'o' ? "option " : "text ";
        text += std::to_string(index);
        // Item 0 always reads the start text, whatever its kind or action. The chapter-end text
        // set here is replaced once the chapters are numbered.
        if (index == 0) {
            text = "开启剧情";
        } else if (action == '!') {
            text = "END！\r\n（支线结束）";
        } else if (action == '^') {
            text = "第1章结束！";
        }
        BookItem* item = b.CreateItem(text, kind == 'o' ? kItemOption : kItemText, -1, 0);
        // Any kind letter other than 'o' makes a text item, and 'w' additionally gets the wait
        // extend, whose display text replaces "text N".
        if (kind == 'w') {
            b.SetExtend(item, TestWaitExtend());
            b.SetText(item, editor::WaitDisplayText(editor::ParseWaitSettings(TestWaitExtend())));
        }
        pending.push_back({item, action, target});
    }
    for (const Pending& p : pending) {
        const std::vector<int> targets = Numbers(p.target);
        // A bare action with no target, such as "^" or "@", leaves first null, so the link is set
        // to nothing.
        BookItem* first = targets.empty() ? nullptr : b.FindItem(targets.front());
        switch (p.action) {
        case '>':
            b.SetActionType(p.item, kActionNext);
            b.SetNext(p.item, first);
            break;
        case '?':
            b.SetActionType(p.item, kActionSelect);
            for (int option : targets) {
                b.AddSelect(p.item, b.FindItem(option));
            }
            break;
        case '@':
            b.SetActionType(p.item, kActionJump);
            b.SetJump(p.item, first);
            break;
        case '!':
            b.SetActionType(p.item, kActionBranchEnd);
            break;
        case '^':
            b.SetActionType(p.item, kActionContinue);
            b.SetContinue(p.item, first);
            break;
        default:
            break;
        }
    }
    // Chapter numbers are assigned only after the continue links are in place. A chapter end in
    // chapter 0 then reads "第1章结束！" from Chapter() + 1.
    b.RenumberChapters();
    for (const Pending& p : pending) {
        if (p.action == '^') {
            b.SetText(p.item, "第" + std::to_string(p.item->Chapter() + 1) + "章结束！");
        }
    }
    return result;
}

std::string Describe(const book::CBook& book) {
    using namespace book;
    std::string out;
    // A missing link prints as nothing, so "@" and "^" without a target read back exactly as they
    // were written.
    auto index = [](const BookItem* item) {
        return item != nullptr ? std::to_string(item->Index()) : std::string();
    };
    for (int position = 0; position < book.GetItemCount(); ++position) {
        const BookItem* item = book.GetItemAt(position);
        if (!out.empty()) {
            out += ' ';
        }
        out += std::to_string(item->Index());
        // An option is always printed as 'o', even if it carries a wait extend. Only text items
        // are checked for 'w'.
        out += item->Type() == kItemOption ? 'o' : editor::IsStoryWait(item->Extend()) ? 'w' : 't';
        switch (item->Action()) {
        case kActionNext:
            out += '>';
            out += index(item->Next());
            break;
        case kActionSelect:
            out += '?';
            for (int i = 0; i < item->SelectCount(); ++i) {
                if (i > 0) {
                    out += ',';
                }
                out += index(item->Select(i));
            }
            break;
        case kActionJump:
            out += '@';
            out += index(item->Jump());
            break;
        case kActionBranchEnd:
            out += '!';
            break;
        case kActionContinue:
            out += '^';
            out += index(item->Continue());
            break;
        default:
            break;
        }
    }
    return out;
}

} // namespace editortest
