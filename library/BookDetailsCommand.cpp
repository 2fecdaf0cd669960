/*
 * Drives the details form through a retry loop. Each pass reads the list entry again and compares
 * the entered values field by field through a table of member-function pointers. It leaves the
 * loop on the first pass in which no request fails. The pen name travels by another path: the form
 * sends it through a lambda in the context, so it is not in that table. The local save and the
 * hooks run only after the loop.
 */
#include "library/BookDetailsCommand.h"

#include "book/JsonValues.h"
#include "editor/EditorEngine.h"
#include "editor/EditorEnvironment.h"
#include "services/CAppService.h"

#include <optional>
#include <string>

namespace library {

namespace {

// The pending-save gate's operation code and dialog mode for the details.
constexpr int kDetailsOperation = 6;
constexpr int kDetailsMode = 1;

// Reads "penname" from the book's extendinfo JSON; text that does not parse or a missing key gives
// an empty string.
std::string PenNameOf(const book::CBook& book) {
    book::JsonValues values;
    if (!book::ParseJsonValues(book.GetExtendInfo(), values)) {
        return {};
    }
    const auto it = values.find("penname");
    return it == values.end() ? std::string() : it->second;
}

} // namespace

BookDetailsCommand::BookDetailsCommand(services::CAppService& services,
                                       editor::EditorEngine& engine, BookDetailsDialog& dialog,
                                       ui::MessageBox& messages, ui::ClickRecorder& clicks)
    : m_services(services), m_engine(engine), m_dialog(dialog), m_messages(messages),
      m_clicks(clicks) {}

bool BookDetailsCommand::Run() {
    if (m_engine.Book() == nullptr ||
        !m_engine.CheckPendingSaves(kDetailsOperation, kDetailsMode)) {
        return false;
    }
    book::CBook* book = m_engine.Book();
    if (book == nullptr) {
        return false;
    }
    const std::int64_t bookId = book->GetId();
    // Without the book's list entry there is nothing to fill the form from, so the command stops.
    std::optional<BookInfo> entry = m_services.FindBook(bookId);
    if (!entry) {
        return false;
    }
    NewBookProperties values;
    // Published (published == 1) or under review (reviewState == 1) takes the open book's own
    // name. For example, published 0 with reviewState 1 still takes book->GetName().
    values.name = entry->published == 1 || entry->reviewState == 1 ? book->GetName() : entry->name;
    values.type = entry->type;
    values.label = entry->label;
    values.style = entry->style;
    values.description = entry->description;
    values.cover = entry->cover;
    values.penName = PenNameOf(*book);

    BookDetailsContext context;
    context.bookId = bookId;
    context.currentPenName = values.penName;
    // Captures context by reference, so it may run only while Run is on the stack (during
    // AskDetails). A success updates currentPenName, so later entries are compared with the name
    // just taken.
    context.setPenName = [this, bookId, &context](const std::string& penName) {
        if (!m_services.SetMyBookAuthorPenName(bookId, penName)) {
            return false;
        }
        context.currentPenName = penName;
        return true;
    };
    context.illegalPenNames = m_services.GetIllegalPenNames();
    // A signed book that is online keeps its name and pen name.
    context.namesReadOnly =
        (entry->signState == 1 || entry->signState == 2) && entry->onlineState == 1;

    bool styleChanged = false;
    for (;;) {
        if (!m_dialog.AskDetails(values, context)) {
            return false;
        }
        // What succeeded before is in the entry now and is not sent again.
        entry = m_services.FindBook(bookId);
        if (!entry) {
            return false;
        }
        // The members are references into values and into the fresh entry, so the table is rebuilt
        // on each pass and must not outlive it.
        struct Change {
            const std::string& value;
            const std::string& current;
            core::ServiceResult (services::CAppService::*request)(std::int64_t, const std::string&);
            const char* failure;
        };
        const Change changes[] = {
            {values.name, entry->name, &services::CAppService::SetMyBookName,
             "更新名称出错，请重试！err="},
            {values.label, entry->label, &services::CAppService::SetMyBookLabel,
             "更新类型出错，请重试！err="},
            {values.style, entry->style, nullptr, "更新模板出错，请重试！err="},
            {values.description, entry->description, &services::CAppService::SetMyBookDesc,
             "更新描述出错，请重试！err="},
            {values.cover, entry->cover, &services::CAppService::SetMyBookCover,
             "更新封面出错，请重试！err="},
        };
        bool failed = false;
        for (const Change& change : changes) {
            if (change.value == change.current) {
                continue;
            }
            // A null request marks the template row: SetMyBookStyle also takes a style-key
            // parameter, so it cannot fit the two-parameter pointer type.
            const core::ServiceResult result =
                change.request ? (m_services.*change.request)(bookId, change.value)
                               : m_services.SetMyBookStyle(bookId, change.value);
            // The first failure ends the pass and the later fields stay unsent. The form then
            // opens again with the author's values.
            if (!result) {
                m_messages.Show(change.failure + result.error, editor::kEditorCaption,
                                ui::Icon::None, ui::Buttons::Ok);
                failed = true;
                break;
            }
            // Rows are told apart by address, not by text, so equal strings in two fields still
            // match only their own row.
            if (&change.value == &values.name) {
                book->SetName(values.name);
                if (m_hooks.nameChanged) {
                    m_hooks.nameChanged();
                }
            } else if (&change.value == &values.style) {
                styleChanged = true;
            }
        }
        if (!failed) {
            break;
        }
    }

    // An empty pen name leaves extendinfo untouched rather than writing an empty key.
    if (!values.penName.empty()) {
        std::string info = book->GetExtendInfo();
        book::SetJsonValue(info, "penname", values.penName);
        book->SetExtendInfo(info);
    }
    m_engine.SaveBookLocally(false);
    if (styleChanged && m_hooks.styleChanged) {
        m_hooks.styleChanged();
    }
    if (m_hooks.repaint) {
        m_hooks.repaint();
    }
    m_clicks.RecordClick("btn_bookdetail_done", std::to_string(bookId));
    return true;
}

} // namespace library
