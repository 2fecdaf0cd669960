#include "library/BookSession.h"

#include "book/BookXml.h"
#include "book/JsonValues.h"
#include "editor/EditorEnvironment.h"

#include <algorithm>
#include <utility>

namespace library {

namespace {

std::string OpenFailure(std::int64_t bookId, const char* what) {
    std::string text = "打开文件\"";
    text += std::to_string(bookId);
    text += "\"";
    text += what;
    return text;
}

void SetExtendValue(book::CBook& book, std::string_view key, std::string_view value) {
    std::string info = book.GetExtendInfo();
    if (info.empty()) {
        info = "{}";
    }
    if (book::SetJsonValue(info, key, value)) {
        book.SetExtendInfo(info);
    }
}

} // namespace

BookSession::BookSession(const Parts& parts) : m_parts(parts) {}

void BookSession::Show(const std::string& text, ui::Icon icon, ui::Buttons buttons) {
    m_parts.messages.Show(text, editor::kEditorCaption, icon, buttons);
}

void BookSession::CloseBook() {
    m_parts.engine.CloseBook();
    m_parts.sync.ClearOpenBook();
    if (m_hooks.bookClosed) {
        m_hooks.bookClosed();
    }
}

void BookSession::TakeBook(std::unique_ptr<book::CBook> book,
                           std::unique_ptr<book::CBook> onlineCopy, int longForm,
                           std::string loadedText, std::uint32_t version, bool newBook) {
    const std::int64_t id = book->GetId();
    m_parts.cloud.Sent().StartLine(id, version, loadedText);
    m_parts.cloud.LoadIntervals();
    m_parts.engine.OpenBook(std::move(book), std::move(onlineCopy), longForm,
                            std::move(loadedText));
    m_parts.engine.SetCurrentNode(0);
    m_parts.sync.SetOpenBook(m_parts.engine.Account(), id);
    if (m_hooks.bookOpened) {
        m_hooks.bookOpened(newBook);
    }
}

std::unique_ptr<book::CBook> BookSession::FetchOnlineCopy(const std::optional<BookInfo>& entry) {
    if (!entry || entry->published != 1) {
        return nullptr;
    }
    // The copy only feeds the list of changes: a book whose published copy
    // cannot be had still opens, without a word to the author.
    std::string xml;
    if (!m_parts.cloud.GetPublishedBook(entry->bookId, xml)) {
        return nullptr;
    }
    return book::BookFromXml(xml);
}

bool BookSession::SaveToServer(bool keepExtendInfo) {
    editor::EditorEngine& engine = m_parts.engine;
    for (;;) {
        book::CBook* book = engine.Book();
        if (book == nullptr) {
            return false;
        }
        if (!keepExtendInfo) {
            if (const auto entry = m_parts.cloud.FindBook(book->GetId())) {
                SetExtendValue(*book, "cover", entry->cover);
                SetExtendValue(*book, "style", entry->style);
                SetExtendValue(*book, "label", entry->label);
                SetExtendValue(*book, "music", entry->music);
                SetExtendValue(*book, "desc", entry->description);
            }
        }
        std::string xml = book::BookToXml(book);
        // A large book needs longer than the usual ten seconds.
        const unsigned timeoutMs = std::max(kSaveTimeoutMs, UploadTimeoutMs(xml.size()));
        if (m_parts.cloud.SaveBook(book->GetId(), xml, timeoutMs)) {
            engine.MarkSavedToServer(std::move(xml), keepExtendInfo);
            return true;
        }
        if (m_parts.messages.Show("操作失败，是否重试?", editor::kEditorCaption, ui::Icon::Question,
                                  ui::Buttons::OkCancel) != ui::Answer::Ok) {
            engine.RevertToSavedText();
            return false;
        }
    }
}

bool BookSession::OnNewBookCreated(const BookInfo& entry) {
    CloseBook();
    auto book = std::make_unique<book::CBook>(entry.bookId, entry.name, entry.authorName);
    book->CreateItem("开启剧情", 0, -1, 0);
    const std::string saved = book::BookToXml(book.get());
    m_parts.engine.SetAccount(m_parts.cloud.Account());
    // The book is in the editor while its first text goes to the server, so
    // that the author sees what is being created.
    m_parts.engine.OpenBook(std::move(book), nullptr, entry.type, saved);
    m_parts.cloud.Sent().StartLine(entry.bookId, entry.version);
    for (;;) {
        const core::ServiceResult result =
            m_parts.cloud.SaveBook(entry.bookId, saved, kSaveTimeoutMs);
        if (result) {
            break;
        }
        if (m_parts.messages.Show("保存图书失败，是否重试？" + result.error, editor::kEditorCaption,
                                  ui::Icon::Question, ui::Buttons::OkCancel) != ui::Answer::Ok) {
            CloseBook();
            return false;
        }
    }
    m_parts.engine.SetCurrentNode(0);
    m_parts.cloud.LoadIntervals();
    m_parts.sync.SetOpenBook(m_parts.engine.Account(), entry.bookId);
    if (m_hooks.bookOpened) {
        m_hooks.bookOpened(true);
    }
    return true;
}

bool BookSession::ResolvePendingSaves(std::int64_t bookId, int& choice, std::string& text) {
    choice = 0;
    const std::string account = m_parts.cloud.Account();
    std::vector<LocalBookFile> pending = m_parts.store.ListFiles(account, bookId, "*.pbf", true);
    if (pending.empty()) {
        return true;
    }
    const std::optional<VersionChoice> picked = m_parts.versionChoice.Choose(bookId, pending);
    if (!picked) {
        return false;
    }
    if (picked->choice == 2) {
        m_parts.store.AddSuffix(pending, ".ok");
        choice = 2;
        return true;
    }
    if (picked->choice != 1) {
        return true;
    }
    // The newest save holds every earlier edit: it alone goes up, and the
    // older ones count as confirmed with it. The author waits for this one
    // request, so it gets the longer time-out.
    // The upload's own outcome decides: the shared failure count says
    // nothing of a save that was never sent. It overwrites the copy the
    // list shows, whatever this run sent for the book before.
    if (const std::optional<BookInfo> entry = m_parts.cloud.FindBook(bookId)) {
        m_parts.cloud.Sent().StartLine(bookId, entry->version);
    }
    const UploadOutcome uploaded =
        UploadNewest(m_parts.store, m_parts.cloud, {pending.front()}, kSaveTimeoutMs);
    if (uploaded != UploadOutcome::Uploaded) {
        if (uploaded == UploadOutcome::Damaged) {
            m_parts.engine.ReportSetAsideSaves();
        } else {
            Show("保存书籍失败");
        }
        m_parts.store.ResetFailureCount();
        return false;
    }
    if (pending.size() > 1) {
        m_parts.store.AddSuffix(std::vector<LocalBookFile>(pending.begin() + 1, pending.end()),
                                ".ok");
    }
    m_parts.cloud.RefreshBookList();
    std::string fetched;
    const core::ServiceResult got = m_parts.cloud.GetBook(bookId, fetched);
    if (!got) {
        Show(OpenFailure(bookId, "失败,文件不存在！err=") + got.error);
        return false;
    }
    if (!book::BookFromXml(fetched)) {
        Show(OpenFailure(bookId, "失败,文件格式不正确！"));
        return false;
    }
    text = std::move(fetched);
    choice = 1;
    return true;
}

bool BookSession::OpenBook(int layout) {
    editor::EditorEngine& engine = m_parts.engine;
    engine.SetAccount(m_parts.cloud.Account());
    if (!engine.CheckPendingSaves(4, 1) || !MayDropOpenBook()) {
        return false;
    }
    const std::optional<std::int64_t> chosen = m_parts.bookList.Choose(layout);
    if (!chosen) {
        return false;
    }
    m_parts.clicks.RecordClick("btn_openbook_list", "-1");
    const std::int64_t id = *chosen;
    m_parts.store.ResetFailureCount();

    std::string text;
    const core::ServiceResult got = m_parts.cloud.GetBook(id, text);
    if (!got) {
        Show(OpenFailure(id, "失败,文件不存在！err=") + got.error);
        return false;
    }
    std::unique_ptr<book::CBook> loaded = book::BookFromXml(text);
    if (!loaded) {
        Show(OpenFailure(id, "失败,文件格式不正确！"));
        return false;
    }
    std::optional<BookInfo> entry = m_parts.cloud.FindBook(id);
    if (engine.Book() != nullptr && engine.Book()->GetId() == id) {
        if (entry && m_hooks.sameBookChosen) {
            m_hooks.sameBookChosen(*entry);
        }
        return false;
    }
    int choice = 0;
    std::string localText;
    if (!ResolvePendingSaves(id, choice, localText)) {
        return false;
    }
    if (choice == 1) {
        // The upload and the list refresh of the choice moved the version.
        entry = m_parts.cloud.FindBook(id);
    }
    if (choice == 1 && !localText.empty()) {
        if (std::unique_ptr<book::CBook> local = book::BookFromXml(localText)) {
            loaded = std::move(local);
            text = std::move(localText);
        } else {
            Show(OpenFailure(id, "失败,文件格式不正确！以服务器版本为准"));
        }
    }
    // The signing state lives on the server's entry; the book carries a copy
    // for the dialogs that read it from the text.
    if (entry) {
        SetExtendValue(*loaded, "signstate", std::to_string(entry->signState));
    }
    if (loaded->GetId() != id) {
        loaded->SetId(id);
    }
    if (engine.Book() != nullptr) {
        m_parts.clicks.RecordClick("btn_openbook_book", std::to_string(engine.Book()->GetId()));
    }
    std::unique_ptr<book::CBook> onlineCopy = FetchOnlineCopy(entry);
    CloseBook();
    TakeBook(std::move(loaded), std::move(onlineCopy), entry ? entry->type : 0, std::move(text),
             entry ? entry->version : 0, false);
    return true;
}

bool BookSession::ResolveConflict(std::int64_t bookId, std::uint32_t serverVersion,
                                  const std::shared_ptr<const std::string>& serverText) {
    editor::EditorEngine& engine = m_parts.engine;
    const std::string account = m_parts.cloud.Account();
    const auto stillOpen = [&] {
        return engine.Book() != nullptr && engine.Book()->GetId() == bookId &&
               m_parts.cloud.Account() == account;
    };
    if (serverText == nullptr || account.empty() || !stillOpen()) {
        return false;
    }
    // Both sides are on disk before the author is asked: with no save
    // pending, the local side is the editor's last saved text.
    std::vector<LocalBookFile> pending = m_parts.store.ListFiles(account, bookId, "*.pbf", true);
    if (pending.empty()) {
        const std::string saved = engine.SavedText();
        if (saved.empty() || !m_parts.store.SaveLocalText(account, bookId, saved)) {
            return false;
        }
        pending = m_parts.store.ListFiles(account, bookId, "*.pbf", true);
    }
    const std::optional<VersionChoice> picked = m_parts.versionChoice.Choose(bookId, pending);
    // The dialog's loop runs posted actions: the book may have closed or the
    // session ended meanwhile.
    if (!stillOpen() || !picked || (picked->choice != 1 && picked->choice != 2)) {
        return false;
    }
    pending = m_parts.store.ListFiles(account, bookId, "*.pbf", true);
    if (picked->choice == 1) {
        // The local side wins: the server's copy stays on disk, and the
        // newest pending save overwrites it with the next round.
        if (!m_parts.store.KeepServerCopy(account, bookId, *serverText)) {
            Show("保存书籍失败", ui::Icon::Error);
            return false;
        }
        m_parts.cloud.Sent().AcceptOverwrite(bookId, serverVersion, *serverText);
        m_parts.sync.ConflictSettled(bookId);
        return true;
    }
    std::unique_ptr<book::CBook> loaded = book::BookFromXml(*serverText);
    if (!loaded) {
        Show(OpenFailure(bookId, "失败,文件格式不正确！"), ui::Icon::Error);
        return false;
    }
    // The server's copy wins: the newest local save holds every local edit
    // and is kept; the older ones go with the next clean-up.
    if (!pending.empty()) {
        m_parts.store.AddSuffix({pending.front()}, ".kept");
        if (pending.size() > 1) {
            m_parts.store.AddSuffix(std::vector<LocalBookFile>(pending.begin() + 1, pending.end()),
                                    ".skip");
        }
    }
    if (const std::optional<BookInfo> entry = m_parts.cloud.FindBook(bookId)) {
        SetExtendValue(*loaded, "signstate", std::to_string(entry->signState));
    }
    if (loaded->GetId() != bookId) {
        loaded->SetId(bookId);
    }
    std::unique_ptr<book::CBook> onlineCopy;
    if (const book::CBook* online = engine.OnlineCopy()) {
        onlineCopy = book::BookFromXml(book::BookToXml(online));
    }
    const int longForm = engine.LongForm();
    CloseBook();
    TakeBook(std::move(loaded), std::move(onlineCopy), longForm, *serverText, serverVersion, false);
    return true;
}

bool BookSession::MayDropOpenBook() {
    const editor::EditorEngine& engine = m_parts.engine;
    if (engine.Book() == nullptr || !engine.IsModified()) {
        return true;
    }
    const std::string question =
        "当前小说《" + engine.Book()->GetName() + "》有变动没有保存，是否继续？";
    return m_parts.messages.Show(question, editor::kEditorCaption, ui::Icon::Question,
                                 ui::Buttons::YesNo) == ui::Answer::Yes;
}

bool BookSession::NewBook() {
    editor::EditorEngine& engine = m_parts.engine;
    engine.SetAccount(m_parts.cloud.Account());
    if (!engine.CheckPendingSaves(3, 1)) {
        return false;
    }
    engine.ClearHistory();
    const bool hadBook = engine.Book() != nullptr;
    if (!MayDropOpenBook()) {
        return false;
    }
    NewBookProperties properties = m_lastProperties;
    for (;;) {
        if (engine.Book() == nullptr && m_hooks.bookClosed) {
            m_hooks.bookClosed();
        }
        if (!m_parts.createDialog.Ask(properties)) {
            return false;
        }
        m_lastProperties = properties;
        // The entry the reply carries: the end of the list may be another
        // book (a list refreshed meanwhile), which a one-node book would then
        // overwrite on the server.
        BookInfo entry;
        const core::ServiceResult created = m_parts.cloud.NewBook(
            properties.type, properties.name, properties.cover, properties.description,
            properties.label, properties.style, &entry);
        if (!created) {
            m_parts.messages.Show("创建失败，网络请求错误 err=" + created.error,
                                  editor::kEditorCaption, ui::Icon::Error, ui::Buttons::YesNo);
            continue;
        }
        if (!OnNewBookCreated(entry)) {
            return false;
        }
        break;
    }
    m_lastProperties = NewBookProperties{};
    const std::int64_t createdId = engine.Book()->GetId();
    if (!properties.penName.empty()) {
        SetExtendValue(*engine.Book(), "penname", properties.penName);
    }
    if (hadBook) {
        SaveToServer(false);
    } else {
        engine.SaveBookLocally(false);
    }
    m_parts.clicks.RecordClick("btn_newbook_done", std::to_string(createdId));
    return true;
}

} // namespace library
