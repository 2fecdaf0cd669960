#pragma once

#include "library/BookCreateDialog.h"
#include "library/BookDetailsDialog.h"
#include "protocol/BookInfo.h"
#include "publishing/ui/CBookCoverDlg.h"
#include "support/ui/ClickRecorder.h"
#include "support/ui/MessageBox.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace book {
class CBook;
}
namespace services {
class CAppService;
}
namespace web {
class CloudFileManager;
}

namespace publishing {

class CoverPicture;

// The book properties dialog. Its create form "创建...": name, pen name,
// type, genre, background template and description, checked on "创建" (a
// name of 1 to 14 characters, a description of 16 to 500). Its details form
// "详情..." shows the same values of an existing book (the type only shown)
// and checks them the same way on "保存", with the pen name, which must not
// be empty or a forbidden one and is sent when it changed.
class CBookReviewCommitDlg final : public QDialog,
                                   public library::BookCreateDialog,
                                   public library::BookDetailsDialog {
    Q_OBJECT
public:
    // One entry of a choice list: the key sent to the server and the text
    // shown.
    using Choice = std::pair<std::string, std::string>;

    CBookReviewCommitDlg(ui::MessageBox& messages, ui::ClickRecorder& clicks,
                         QWidget* parent = nullptr);
    ~CBookReviewCommitDlg() override;

    // Where the cover picture is downloaded (null: its address as text).
    // `files` must outlive the dialog.
    void SetCoverSource(web::CloudFileManager* files);
    // What the cover buttons need to open the cover dialog (without them
    // the buttons do nothing).
    void SetCoverServices(CoverServices services) { m_coverServices = services; }
    // The cover buttons: the cover dialog for the book being created (its
    // address is only kept here) or for the book's entry (the dialog stores
    // it on the server); then the picture shows the address it returned.
    void OpenCover();
    QPushButton* CoverButton() const { return m_coverButton; }

    // The genre labels and background templates offered (from the web
    // service's catalogues). Without them the boxes offer the built-in set.
    void SetCatalogues(std::vector<Choice> labels, std::vector<Choice> styles);

    // library::BookCreateDialog: shows the create form modally.
    bool Ask(library::NewBookProperties& properties) override;
    // library::BookDetailsDialog: shows the details form modally.
    bool AskDetails(library::NewBookProperties& values,
                    const library::BookDetailsContext& context) override;

    // Switches to the details form for `context` (AskDetails does this).
    void PrepareDetails(const library::NewBookProperties& values,
                        const library::BookDetailsContext& context);
    bool IsDetailsForm() const { return m_details; }
    // Fills the form (Ask does this; tests drive the widgets directly).
    // `keepEmpty` (the details form): an empty genre or template stays empty
    // instead of taking the first entry, so that confirming changes nothing.
    void Prepare(const library::NewBookProperties& properties, bool keepEmpty = false);
    // The check of "创建": true (and `properties` filled) when the values are
    // acceptable; otherwise the author has been told why.
    bool Accept(library::NewBookProperties& properties);

    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* PenNameEdit() const { return m_penName; }
    QComboBox* TypeBox() const { return m_type; }
    QComboBox* GenreBox() const { return m_genre; }
    QComboBox* StyleBox() const { return m_style; }
    QPlainTextEdit* DescriptionEdit() const { return m_description; }
    QLabel* Counter() const { return m_counter; }
    QPushButton* CreateButton() const { return m_create; }

    void reject() override;

    // ---- The submit form "提交审核..." (mode 2) ----

    struct SubmitSetup {
        BookInfo entry;                         // the book's book-list entry
        book::CBook* book = nullptr;            // the open book (its pen name and remark go here)
        int firstChapter = 0;                   // the chapters listed
        int lastChapter = 0;                    // the last chapter submitted
        std::vector<std::string> takenPenNames; // author_illegal.txt
        // Saves the open book straight to the server (with its retry question).
        std::function<bool()> saveToServer;
        // Shows "作品类型说明" (booktype.txt).
        std::function<void()> showBookTypes;
    };
    // Turns the dialog into the submit form over `services` (which must
    // outlive it) and fills it from the entry and the book.
    void PrepareSubmit(SubmitSetup setup, services::CAppService& services);
    // "提交审核": the checks and requests in order; true once submitted (the
    // dialog then closes).
    bool Submit();
    bool Submitted() const { return m_submitted; }

    QTreeWidget* SubmitChapterList() const;
    QPlainTextEdit* RemarkEdit() const;
    QLabel* StatisticsLabel() const;

private:
    struct SubmitForm;
    void BuildSubmitForm();
    std::int64_t SubmitBookId() const;
    bool CheckPenName(const std::string& penName);
    void UpdateCounter();
    void PrepareCreate();
    // The pen name check of the details form, and the pen name sent when it
    // changed.
    bool AcceptPenName();
    void Show(const std::string& text, ui::Icon icon);

    ui::MessageBox& m_messages;
    ui::ClickRecorder& m_clicks;
    std::vector<Choice> m_labels;
    std::vector<Choice> m_styles;
    library::NewBookProperties m_result;
    bool m_details = false;
    library::BookDetailsContext m_context;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_penName = nullptr;
    QComboBox* m_type = nullptr;
    QComboBox* m_genre = nullptr;
    QComboBox* m_style = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QLabel* m_counter = nullptr;
    CoverPicture* m_cover = nullptr;
    QPushButton* m_coverButton = nullptr;
    CoverServices m_coverServices;
    QPushButton* m_create = nullptr;
    QPushButton* m_cancel = nullptr;
    std::unique_ptr<SubmitForm> m_submit; // set once the dialog is the submit form
    bool m_submitted = false;
};

} // namespace publishing
