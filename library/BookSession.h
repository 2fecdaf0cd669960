#pragma once

#include "editor/EditorEngine.h"
#include "library/BookCloud.h"
#include "library/BookCreateDialog.h"
#include "library/BookListDialog.h"
#include "library/CLocalBookStore.h"
#include "library/CloudSync.h"
#include "library/VersionChoiceDialog.h"
#include "protocol/BookInfo.h"
#include "support/ui/ClickRecorder.h"
#include "support/ui/MessageBox.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace library {

// The editor's side of books on the server: opening a book from the list
// with the version choice between pending local saves and the server's copy,
// creating a book, saving the open book straight to the server, and keeping
// the background threads on the book that is open. Runs on the user-interface
// thread; everything it shows or asks goes through its dialogs.
class BookSession {
public:
    struct Parts {
        editor::EditorEngine& engine;
        BookCloud& cloud;
        CLocalBookStore& store;
        CloudSync& sync;
        ui::MessageBox& messages;
        ui::ClickRecorder& clicks;
        BookListDialog& bookList;
        VersionChoiceDialog& versionChoice;
        BookCreateDialog& createDialog;
    };
    // What the window around the editor does when a book opens or closes
    // (enable the book commands, show the chapter list ...). Optional.
    struct Hooks {
        std::function<void(bool newBook)> bookOpened;
        std::function<void()> bookClosed;
        // The open book was chosen again: refresh what shows its review state.
        std::function<void(const BookInfo&)> sameBookChosen;
    };

    // Server time-outs: the saves the author waits for, and the one upload of
    // the version choice.
    static constexpr unsigned kSaveTimeoutMs = 10000;

    explicit BookSession(const Parts& parts);

    Hooks& GetHooks() { return m_hooks; }

    // The whole open procedure; layout 0 for "打开", 1 for "我的作品". True
    // when a book was opened.
    bool OpenBook(int layout);
    // The version choice before a book opens: nothing pending, or the author
    // chose and both sides agree. `choice` 1 means `text` is the server's copy
    // after the newest local save was uploaded; 2 means the pending saves were
    // given up; 0 means the server's copy as fetched. False: open nothing.
    bool ResolvePendingSaves(std::int64_t bookId, int& choice, std::string& text);
    // The new-book command. True when a new book is open afterwards.
    bool NewBook();
    // Takes over a book the server has just created and stores its first
    // text there. False (and no book open) when the author gave up.
    bool OnNewBookCreated(const BookInfo& entry);
    // Saves the open book straight to the server, asking to retry; an
    // abandoned save gives the book up for its last saved text.
    bool SaveToServer(bool keepExtendInfo);
    // Closes the open book in the editor and stops the threads' work on it.
    void CloseBook();
    // The upload thread found the open book's copy on the server changed
    // elsewhere (`serverText`, at `serverVersion`): the author chooses a
    // side with the version choice, as when opening, and the other side is
    // kept on disk. True when the author chose; false leaves the conflict
    // open (nothing is sent for the book; asked again after the next save).
    bool ResolveConflict(std::int64_t bookId, std::uint32_t serverVersion,
                         const std::shared_ptr<const std::string>& serverText);
    // Before the open book goes (another book, closing the program): a change
    // that is only in memory, because its local save was given up on a book
    // never saved, is not dropped without the author's Yes.
    bool MayDropOpenBook();

private:
    void Show(const std::string& text, ui::Icon icon = ui::Icon::None,
              ui::Buttons buttons = ui::Buttons::Ok);
    // `version` is the server's version of `loadedText`: the line of saves
    // starts there.
    void TakeBook(std::unique_ptr<book::CBook> book, std::unique_ptr<book::CBook> onlineCopy,
                  int longForm, std::string loadedText, std::uint32_t version, bool newBook);
    // The published copy of a book whose entry says it is online, for the
    // list of changes against it; null when there is none or it cannot be
    // fetched or read.
    std::unique_ptr<book::CBook> FetchOnlineCopy(const std::optional<BookInfo>& entry);

    Parts m_parts;
    Hooks m_hooks;
    NewBookProperties m_lastProperties;
};

} // namespace library
