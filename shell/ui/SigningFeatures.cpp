/*
 * Runs the signing application and the outline window for the open book, and keeps the signing
 * button in step with the book's catalogue entry. The constructor puts the outline and signing
 * commands on the frame, and the destructor takes them off. ApplyForSigning runs its checks in
 * turn. It hands any rows to ReviewFeatures, and otherwise opens the outline window in apply mode.
 * That window calls back into SaveOutline and Apply through its hooks. After every dialog the code
 * reads the open book again by id and stops if it changed, and both writes to the extension info
 * pass MayWrite first.
 */
#include "shell/ui/SigningFeatures.h"

#include "editor/EditorEnvironment.h"
#include "editor/ui/CTaleloomView.h"
#include "publishing/CBookReviewChecker.h"
#include "publishing/ui/CApplySignDlg.h"
#include "publishing/ui/CBookOutlineDlg.h"
#include "services/CAppService.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/CToolbarDlg.h"
#include "shell/ui/ReviewFeatures.h"
#include "support/ui/MessageBox.h"

#include <QApplication>

namespace shell {

namespace {

// ApplyForSigning shows this as an error when the open book has no catalogue entry in the
// services.
constexpr const char* kNoEntryText = "书本信息异常，没有这个编号的书";

} // namespace

// The button starts with the look given for an empty sign state, the same as with no book open,
// until RefreshSignButton runs.
SigningFeatures::SigningFeatures(CMainFrame& frame, editor::CTaleloomView& view,
                                 services::CAppService& services, ui::MessageBox& messages,
                                 ReviewFeatures& review)
    : m_frame(frame), m_view(view), m_services(services), m_messages(messages), m_review(review),
      m_button(publishing::SignButtonFor(std::nullopt)) {
    frame.SetHandler(Command::Outline, [this] { OpenOutline(false); });
    frame.SetHandler(Command::ApplySigning, [this] { ApplyForSigning(); });
}

// Empty handlers leave the frame nothing that points into this object once it is gone.
SigningFeatures::~SigningFeatures() {
    m_frame.SetHandler(Command::Outline, {});
    m_frame.SetHandler(Command::ApplySigning, {});
}

// The entry is looked up again on every call, so the state follows catalogue changes without
// anything being cached here.
std::optional<int> SigningFeatures::SignState() const {
    const book::CBook* book = m_view.Engine().Book();
    if (book == nullptr) {
        return std::nullopt;
    }
    const std::optional<BookInfo> info = m_services.FindBook(book->GetId());
    if (!info) {
        return std::nullopt;
    }
    return static_cast<int>(info->signState);
}

// Used after a dialog has run, when the open book may have been closed or switched. A write
// happens only to the same book, and only while it still has an entry.
bool SigningFeatures::MayWrite(std::int64_t bookId) const {
    const book::CBook* book = m_view.Engine().Book();
    return book != nullptr && book->GetId() == bookId && m_services.FindBook(bookId).has_value();
}

void SigningFeatures::ShowButton(publishing::SignButtonLook look) {
    m_button = std::move(look);
    // Nothing runs for a logged-out author, whatever the book says.
    m_frame.EnableCommand(Command::ApplySigning, m_button.enabled && m_frame.IsLoggedIn());
    // The caption and pictures change even when the command stays disabled, so the toolbar shows
    // the book's state either way.
    CToolbarDlg& toolbar = m_frame.Toolbar();
    toolbar.SetButtonCaption(ToInt(Command::ApplySigning),
                             QString::fromStdString(m_button.caption));
    toolbar.SetButtonPictures(ToInt(Command::ApplySigning), m_button.pictures);
}

void SigningFeatures::RefreshSignButton() {
    ShowButton(publishing::SignButtonFor(SignState()));
}

// The hook can see or answer each dialog before its modal loop starts; without a hook the dialog
// simply runs.
int SigningFeatures::Exec(QDialog& dialog) {
    if (m_beforeDialog) {
        m_beforeDialog(dialog);
    }
    return dialog.exec();
}

void SigningFeatures::ApplyForSigning() {
    editor::EditorEngine& engine = m_view.Engine();
    const book::CBook* book = engine.Book();
    // Both an open book and a sign state that allows applying are needed before anything is asked.
    if (book == nullptr || !publishing::MayApplyForSigning(SignState())) {
        return;
    }
    const std::int64_t id = book->GetId();
    // The pending-save check may show dialogs, during which the open book can change; this is why
    // the book is read again by id below.
    if (!engine.CheckPendingSaves(7, 1)) {
        return;
    }
    // If the book was closed or swapped during the check, the command ends instead of applying for
    // a different book.
    book = engine.Book();
    if (book == nullptr || book->GetId() != id) {
        return;
    }
    // Without a catalogue entry nothing could carry the application to the
    // platform: say so before the author writes an outline for nothing.
    if (!m_services.FindBook(id)) {
        (void)m_messages.Show(kNoEntryText, editor::kEditorCaption, ui::Icon::Error,
                              ui::Buttons::Ok);
        return;
    }
    if (m_messages.Show(publishing::ApplyQuestion(book->GetName()), editor::kEditorCaption,
                        ui::Icon::None, ui::Buttons::OkCancel) != ui::Answer::Ok) {
        return;
    }
    // Read again for the same reason, because the question above was modal.
    book = engine.Book();
    if (book == nullptr || book->GetId() != id) {
        return;
    }
    // The whole book is checked with the signing limits: a book of 12 chapters is checked over [0,
    // 11].
    const std::vector<publishing::ReviewResult> rows =
        m_review.Check(0, book->GetChapterCount() - 1, publishing::kPurposeSign);
    // Any row stops the application, and the rows are shown in the result window instead of the
    // outline.
    if (!rows.empty()) {
        m_review.ShowResults(rows);
        return;
    }
    OpenOutline(true);
}

void SigningFeatures::OpenOutline(bool applyMode) {
    editor::EditorEngine& engine = m_view.Engine();
    const book::CBook* book = engine.Book();
    if (book == nullptr) {
        return;
    }
    const std::int64_t id = book->GetId();
    // The sync dialog runs only when saves are waiting for this book. Any answer other than its
    // go-ahead ends the command.
    if (engine.Environment().store.CountPendingSaves(engine.Account(), id) > 0 &&
        engine.Environment().syncDialog.Run(0, id) != ui::SyncDialog::kGoAhead) {
        return;
    }
    book = engine.Book();
    if (book == nullptr || book->GetId() != id) {
        return;
    }
    // Without a catalogue entry the window starts from an empty outline, not from the book's
    // extension info.
    const publishing::BookOutline outline = m_services.FindBook(id).has_value()
                                                ? publishing::ReadOutline(book->GetExtendInfo())
                                                : publishing::BookOutline{};
    QWidget* over = QApplication::activeWindow() != nullptr ? QApplication::activeWindow()
                                                            : static_cast<QWidget*>(&m_frame);
    // The apply hook needs the dialog as its parent, but the hooks are built before the dialog
    // exists. So the hook captures this pointer by reference, and the pointer is set before Exec
    // starts the dialog's loop.
    publishing::CBookOutlineDlg* shown = nullptr;
    publishing::CBookOutlineDlg::Hooks hooks;
    hooks.save = [this, id](const publishing::BookOutline& text) { SaveOutline(id, text); };
    hooks.apply = [this, id, &shown] { return Apply(id, shown); };
    publishing::CBookOutlineDlg dialog(m_messages, outline, applyMode, std::move(hooks), over);
    shown = &dialog;
    (void)Exec(dialog);
}

// Writes the outline into a copy of the extension info. The copy is stored only if both
// WriteOutline and SetExtendInfo succeed, and the book is then saved locally.
void SigningFeatures::SaveOutline(std::int64_t bookId, const publishing::BookOutline& outline) {
    if (!MayWrite(bookId)) {
        return;
    }
    editor::EditorEngine& engine = m_view.Engine();
    book::CBook* book = engine.Book();
    std::string info = book->GetExtendInfo();
    if (!publishing::WriteOutline(info, outline) || !book->SetExtendInfo(info)) {
        return;
    }
    // A failed save has asked the author and taken the change back; the
    // window goes on either way.
    (void)engine.SaveBookLocally(false);
}

// Cancelling returns true, as does every path after the QQ test. So only an empty QQ keeps the
// outline window open for another try.
bool SigningFeatures::Apply(std::int64_t bookId, QWidget* over) {
    publishing::CApplySignDlg dialog(over);
    if (Exec(dialog) != QDialog::Accepted) {
        return true;
    }
    if (dialog.Qq().empty()) {
        (void)m_messages.Show("联系QQ为空，无法申请签约。", editor::kEditorCaption, ui::Icon::None,
                              ui::Buttons::Ok);
        return false;
    }
    // Without a catalogue entry the book is not the platform's yet: nothing
    // could carry the application there, so nothing claims it was made.
    if (!MayWrite(bookId)) {
        return true;
    }
    editor::EditorEngine& engine = m_view.Engine();
    book::CBook* book = engine.Book();
    std::string info = book->GetExtendInfo();
    // The application goes into the extension info the same way the outline does. A failure at
    // either step returns without the message and without the button change.
    if (!publishing::WriteApplication(info, dialog.Qq()) || !book->SetExtendInfo(info)) {
        return true;
    }
    (void)engine.SaveBookLocally(false);
    (void)m_messages.Show("正在申请，请稍后", editor::kEditorCaption, ui::Icon::None,
                          ui::Buttons::Ok);
    // The button takes the awaiting look at once, without waiting for the catalogue entry. The
    // next RefreshSignButton reads the entry again.
    ShowButton(publishing::SignButtonFor(publishing::kSignStateAwaiting));
    return true;
}

} // namespace shell
