#pragma once

#include "publishing/SignApplication.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace ui {
class MessageBox;
}

namespace publishing {

// The outline window "作品大纲": three pages (characters, era and
// background, synopsis) sharing one text box, a counter under the two
// limited pages, "确定" and "取消". "确定" checks the texts, then stores the
// outline through `save` and, in apply mode, goes on with the application
// through `apply`; the window stays open on any problem.
class CBookOutlineDlg final : public QDialog {
    Q_OBJECT
public:
    struct Hooks {
        // Writes the outline into the book and saves it.
        std::function<void(const BookOutline&)> save;
        // Apply mode, after the save: the QQ window and what follows. False
        // keeps the outline window open (no QQ number was given).
        std::function<bool()> apply;
    };

    CBookOutlineDlg(ui::MessageBox& messages, BookOutline outline, bool applyMode, Hooks hooks,
                    QWidget* parent = nullptr);

    // Shows page `page` in the text box and the tab control.
    void ShowPage(int page);

    int Page() const { return m_page; }
    const BookOutline& Outline() const { return m_outline; }
    bool ApplyMode() const { return m_apply; }
    QTabWidget* Tabs() const { return m_tabs; }
    QPlainTextEdit* TextBox() const { return m_text; }
    QLabel* Counter() const { return m_counter; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::string& PageText(int page);
    void OnTextChanged();
    void UpdateCounter();
    void OnOk();

    ui::MessageBox& m_messages;
    BookOutline m_outline;
    bool m_apply = false;
    Hooks m_hooks;
    int m_page = kPagePerson;
    bool m_filling = false;
    QTabWidget* m_tabs = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_counter = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace publishing
