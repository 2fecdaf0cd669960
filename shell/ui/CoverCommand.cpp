/*
 * Registers the book-cover handler on the frame. It looks up the open book's catalogue entry by
 * the book's id and opens the cover dialog seeded with the entry's id and cover and the book's own
 * name.
 */
#include "shell/ui/CoverCommand.h"

#include "book/CBook.h"
#include "editor/EditorEnvironment.h"
#include "editor/ui/CTaleloomView.h"
#include "services/CAppService.h"
#include "shell/ui/CMainFrame.h"

namespace shell {

void InstallCoverCommand(CMainFrame& frame, publishing::CoverServices services,
                         editor::CTaleloomView& view, ui::MessageBox& messages) {
    // Frame, view and messages are captured by reference, which is why they must outlive the
    // frame; services is copied into the lambda.
    frame.SetHandler(Command::BookCover, [&frame, services, &view, &messages] {
        const book::CBook* book = view.Engine().Book();
        // A null services pointer is treated like a missing book.
        if (book == nullptr || services.services == nullptr) {
            return;
        }
        const std::optional<BookInfo> entry = services.services->FindBook(book->GetId());
        if (!entry) {
            // The cover belongs to the catalogue entry, which this book lacks.
            (void)messages.Show("书本信息异常，没有这个编号的书", editor::kEditorCaption,
                                ui::Icon::Error, ui::Buttons::Ok);
            return;
        }
        publishing::CBookCoverDlg::Setup setup;
        setup.bookId = entry->bookId;
        setup.bookName = book->GetName();
        setup.cover = entry->cover;
        publishing::CBookCoverDlg dialog(services, messages, setup, &frame);
        dialog.exec();
    });
}

} // namespace shell
