/*
 * Carries out the tree-growing commands at one node p. Each method first checks p's action against
 * the additions it allows; on refusal it shows a message box and returns an empty result.
 * Otherwise it creates the new items in p's chapter and relinks them through the book. p's old
 * successor is always read before it is overwritten, because SetNext, AddSelect and SetContinue
 * replace p's existing link. Refuse always returns false, so MayJump can return it directly.
 */
#include "editor/NodeAddition.h"

#include "editor/EditorEnvironment.h"
#include "editor/TextRules.h"
#include "editor/WaitSettings.h"

#include <string>

namespace editor {

using book::BookItem;

NodeAddition::NodeAddition(book::CBook& book, ui::MessageBox& messages)
    : m_book(book), m_messages(messages) {}

bool NodeAddition::Refuse(std::string_view text, ui::Icon icon) {
    m_messages.Show(text, kEditorCaption, icon, ui::Buttons::Ok);
    return false;
}

std::vector<int> NodeAddition::AddBranch(BookItem* p, int count) {
    using namespace book;
    BookItem* oldNext = nullptr;
    BookItem* oldJump = nullptr;
    // p's old next or jump is read here, before AddSelect replaces it, so it can be hung under
    // option 1 afterwards. For a select node the existing options plus the new ones must stay
    // within kMaxSelects. The message reports only the existing count.
    switch (p->Action()) {
    case kActionNext:
        oldNext = p->Next();
        // A branch may not lead straight into a chapter end or a branch end. If p's next is one of
        // those, moving it under option 1 would break that rule, so the addition is refused.
        if (oldNext != nullptr &&
            (oldNext->Action() == kActionContinue || oldNext->Action() == kActionBranchEnd)) {
            Refuse("添加分支失败，“分支”节点后面，不能接“支线结束”和“后续”两种类型的节点",
                   ui::Icon::Error);
            return {};
        }
        break;
    case kActionJump:
        oldJump = p->Jump();
        break;
    case kActionSelect:
        if (p->SelectCount() + count > kMaxSelects) {
            Refuse("添加分支失败，当前节点中已存在" + std::to_string(p->SelectCount()) + "个分支");
            return {};
        }
        break;
    case kActionContinue:
        Refuse("当前节点为章节结点，禁止添加!");
        return {};
    default:
        break;
    }
    std::vector<BookItem*> options;
    // Options are created one after another, so they take consecutive ids, and their placeholder
    // captions are numbered from 1.
    for (int k = 1; k <= count; ++k) {
        options.push_back(m_book.CreateItem("“双击添加选项文字”" + std::to_string(k), kItemOption,
                                            -1, p->Chapter()));
    }
    for (BookItem* option : options) {
        m_book.AddSelect(p, option); // replaces p's next or jump, remembered above
    }
    // Only the first option inherits p's former follower; the other options start without
    // followers.
    if (oldNext != nullptr) {
        m_book.SetNext(options.front(), oldNext);
    }
    if (oldJump != nullptr) {
        m_book.SetJump(options.front(), oldJump);
    }
    std::vector<int> indexes;
    for (const BookItem* option : options) {
        indexes.push_back(option->Index());
    }
    return indexes;
}

int NodeAddition::AddText(BookItem* p, std::string_view extend, bool indent) {
    using namespace book;
    // When the parsed wait has kind 1, the node is a story wait whose text is the wait's display
    // text. Any other extend gives a placeholder text, indented on request. The extend is stored
    // in either case.
    const WaitSettings wait = ParseWaitSettings(extend);
    const std::string text = wait.kind == 1 ? WaitDisplayText(wait) : std::string("未命名");
    BookItem* n = m_book.CreateItem(text, kItemText, -1, p->Chapter());
    m_book.SetExtend(n, extend);
    if (wait.kind != 1 && indent) {
        m_book.SetText(n, ApplyIndent(text));
    }
    // n is spliced in according to p's action. Whatever p led to moves behind n, and n takes over
    // the same kind of link (next, jump or branch) where p had one.
    switch (p->Action()) {
    case kActionNext: {
        BookItem* oldNext = p->Next();
        m_book.SetNext(p, n);
        if (oldNext != nullptr) {
            m_book.SetNext(n, oldNext);
        }
        break;
    }
    case kActionJump: {
        BookItem* oldTarget = p->Jump();
        m_book.SetNext(p, n); // p stops jumping; n takes the jump over
        if (oldTarget != nullptr) {
            m_book.SetJump(n, oldTarget);
        }
        break;
    }
    case kActionSelect: {
        // The options are collected first because SetNext on p releases them. Re-adding them to n
        // in the same order keeps their numbering, and p becomes a plain text leading into n.
        std::vector<BookItem*> options;
        for (int i = 0; i < p->SelectCount(); ++i) {
            options.push_back(p->Select(i));
        }
        m_book.SetNext(p, n); // the options are released ...
        for (BookItem* option : options) {
            m_book.AddSelect(n, option); // ... and hang from n, which becomes the branch
        }
        break;
    }
    case kActionContinue: {
        BookItem* oldFirst = p->Continue();
        m_book.SetContinue(p, n); // n becomes the first node of the next chapter
        // The former first node of the next chapter now follows n.
        if (oldFirst != nullptr) {
            m_book.SetNext(n, oldFirst);
        }
        break;
    }
    default:
        m_book.SetNext(p, n); // a branch end stops being one
        break;
    }
    return n->Index();
}

// Refuses when p already has a real follower. A next that is a story wait does not count, so a
// jump may still be added before a wait.
bool NodeAddition::MayJump(const BookItem* p) {
    using namespace book;
    constexpr const char* kHasChildren = "当前节点有子节点，不能添加跳转！";
    switch (p->Action()) {
    case kActionBranchEnd:
        return Refuse(kHasChildren);
    case kActionNext:
        if (p->Next() != nullptr && !IsStoryWait(p->Next()->Extend())) {
            return Refuse(kHasChildren);
        }
        return true;
    case kActionSelect:
        // A select node may jump only once it has no options left.
        return p->SelectCount() >= 1 ? Refuse(kHasChildren) : true;
    case kActionContinue:
        return Refuse("当前节点为章节点节，不能添加跳转！");
    default:
        return true;
    }
}

BookItem* NodeAddition::JumpTarget(const BookItem* p, std::string_view typed) {
    using namespace book;
    constexpr const char* kMissing = "跳转的目标节点不存在！";
    if (typed.empty()) {
        Refuse(kMissing);
        return nullptr;
    }
    // The typed value is the 1-based sentence number shown to the user, so typing 12 looks up item
    // 11. A value below 1 is treated as missing without any lookup.
    const long long sentence = ReadDecimal(typed);
    BookItem* target = sentence >= 1 ? m_book.FindItem(static_cast<int>(sentence - 1)) : nullptr;
    if (target == nullptr) {
        Refuse(kMissing);
        return nullptr;
    }
    // A found target must also not be p itself, a branch end, a chapter end or a story wait; each
    // of these cases has its own message.
    if (target == p) {
        Refuse("添加跳转失败，目标节点与跳转节点指向同一个结点，不能添加跳转！");
        return nullptr;
    }
    if (target->Action() == kActionBranchEnd) {
        Refuse("添加跳转失败，目标节点为支线结束节点，不能添加跳转！");
        return nullptr;
    }
    if (target->Action() == kActionContinue) {
        Refuse("添加跳转失败，目标节点为章节节点，不能添加跳转！");
        return nullptr;
    }
    if (IsStoryWait(target->Extend())) {
        Refuse("添加跳转失败，目标节点为剧情等待设置项，不能添加跳转！");
        return nullptr;
    }
    return target;
}

int NodeAddition::AddChapterEnd(BookItem* p) {
    using namespace book;
    // Refused when p's next is already a chapter end, when p is a jump with a target, when p is a
    // branch with options, or when p is itself a chapter end.
    switch (p->Action()) {
    case kActionNext:
        if (p->Next() != nullptr && p->Next()->Action() == kActionContinue) {
            Refuse("添加后续节点失败，当前节点的子节点为后续节点！");
            return -1;
        }
        break;
    case kActionJump:
        if (p->Jump() != nullptr) {
            Refuse("不能在跳转节点前添加支线结束点！");
            return -1;
        }
        break;
    case kActionSelect:
        if (p->SelectCount() >= 1) {
            Refuse("不能在分支节点，添加章节支线结束节点");
            return -1;
        }
        break;
    case kActionContinue:
        // Linking a chapter end after a chapter end would cut the next
        // chapter off (it would lose its only parent link); no menu offers
        // it, and the command refuses it like the other additions do.
        Refuse("当前节点为章节结点，禁止添加!");
        return -1;
    default:
        break;
    }
    // The caption uses the 1-based chapter number, so for p in chapter 0 it names chapter 1. The
    // item is created in p's own chapter.
    BookItem* end = m_book.CreateItem("第" + std::to_string(p->Chapter() + 1) + "章结束！",
                                      kItemOption, -1, p->Chapter());
    // p's old next is read and attached as the end's continue link before SetNext below replaces
    // it. Doing it the other way round would lose the old next.
    if (p->Action() == kActionNext && p->Next() != nullptr) {
        m_book.SetContinue(end, p->Next()); // the old next starts the next chapter
    }
    m_book.SetActionType(end, kActionContinue);
    m_book.SetNext(p, end);
    return end->Index();
}

int NodeAddition::AddBranchEnd(BookItem* p) {
    using namespace book;
    const int action = p->Action();
    // Refused when p already has a follower or is itself an end. A jump node is accepted and loses
    // its target once SetNext makes the new end its next.
    if ((action == kActionSelect && p->SelectCount() >= 1) ||
        (action == kActionNext && p->Next() != nullptr)) {
        Refuse("当前节点有子节点，添加支线结束点失败！");
        return -1;
    }
    if (action == kActionBranchEnd || action == kActionContinue) {
        Refuse("当前节点为支线结束结点，禁止添加!");
        return -1;
    }
    BookItem* end = m_book.CreateItem("END！\r\n（支线结束）", kItemText, -1, p->Chapter());
    m_book.SetNext(p, end); // a jump node loses its jump
    m_book.SetActionType(end, kActionBranchEnd);
    return end->Index();
}

} // namespace editor
