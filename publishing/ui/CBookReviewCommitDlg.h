#pragma once

#include "library/BookCreateDialog.h"
#include "library/BookDetailsDialog.h"
#include "support/ui/ClickRecorder.h"
#include "support/ui/MessageBox.h"

#include <QDialog>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace publishing {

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
    void Prepare(const library::NewBookProperties& properties);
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

private:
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
    QLabel* m_cover = nullptr;
    QPushButton* m_create = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace publishing
