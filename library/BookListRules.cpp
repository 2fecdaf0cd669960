/*
 * Formats list entries and decides list actions without keeping any state. Only the delete reaches
 * the server, through BookCloud::RemoveBook, after two refusal checks and a Yes/No question.
 */
#include "library/BookListRules.h"

#include "editor/BookListEntry.h"
#include "editor/EditorEnvironment.h"

#include <ctime>

namespace library {

namespace {}

std::string BookStateText(const BookInfo& entry) {
    return editor::BookStateText(entry.reviewState, entry.published, entry.onlineState);
}

std::string LocalTimeText(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    // localtime_r fills the caller's own tm, so no static buffer is shared between calls. A time
    // it cannot convert gives an empty string.
    if (localtime_r(&t, &local) == nullptr) {
        return {};
    }
    char text[64] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// For example, local 100 and server 200 give 1, local 300 gives -1, and both 0 give 0.
int NewerSide(std::int64_t localTime, std::int64_t serverTime) {
    if (localTime > serverTime) {
        return -1;
    }
    return serverTime > localTime ? 1 : 0;
}

bool DeleteListedBook(const BookInfo& entry, std::int64_t openBookId, BookCloud& cloud,
                      ui::MessageBox& messages) {
    if (entry.published == 1 || entry.reviewState == 1) {
        messages.Show("不能删除已经提审的书籍！", editor::kEditorCaption, ui::Icon::Error,
                      ui::Buttons::Ok);
        return false;
    }
    if (entry.bookId == openBookId) {
        messages.Show("当前书籍正在编辑，不能执行删除操作！", editor::kEditorCaption,
                      ui::Icon::Error, ui::Buttons::Ok);
        return false;
    }
    std::string question = "是否要删除书籍《";
    question += entry.name;
    question += "》,删除之后，将不可恢复!";
    // Nothing brings the book back: Enter keeps it.
    if (messages.Show(question, editor::kEditorCaption, ui::Icon::Warning, ui::Buttons::YesNo,
                      ui::Answer::No) != ui::Answer::Yes) {
        return false;
    }
    const core::ServiceResult removed = cloud.RemoveBook(entry.bookId, entry.version);
    // A failure that carries no error text is silent. Only removed.ok decides the return value.
    if (!removed && !removed.error.empty()) {
        messages.Show(removed.error, editor::kEditorCaption, ui::Icon::Error, ui::Buttons::Ok);
    }
    return removed.ok;
}

} // namespace library
