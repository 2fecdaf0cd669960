/*
 * Runs the outline dialog: three tabs with empty pages act only as a page switch, while one text
 * box and counter raised above them edit the three strings of the held BookOutline. ShowPage loads
 * a page's string into the box with m_filling set, so the textChanged handler does not write it
 * back. After that, each edit is copied into the current page's string and the counter is updated.
 * On OK the whole outline is checked, saved through the save hook and, in apply mode, handed on
 * through the apply hook before the dialog accepts.
 */
#include "publishing/ui/CBookOutlineDlg.h"

#include "editor/EditorEnvironment.h"
#include "publishing/ui/DialogText.h"
#include "support/ui/MessageBox.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace publishing {

CBookOutlineDlg::CBookOutlineDlg(ui::MessageBox& messages, BookOutline outline, bool applyMode,
                                 Hooks hooks, QWidget* parent)
    : QDialog(parent), m_messages(messages), m_outline(std::move(outline)), m_apply(applyMode),
      m_hooks(std::move(hooks)) {
    setWindowTitle(QStringLiteral("作品大纲"));
    setFixedSize(Units(0, 0, 375, 230).size());
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    setFont(font);

    auto* group = new QGroupBox(this);
    group->setGeometry(Units(4, 2, 367, 203));
    m_tabs = new QTabWidget(this);
    m_tabs->setGeometry(Units(7, 6, 362, 196));
    // The page widgets stay empty; the tab indices are passed straight to ShowPage and PageText as
    // page numbers.
    for (const char* name : {"人物介绍", "时代背景", "故事梗概"}) {
        m_tabs->addTab(new QWidget(m_tabs), QString::fromUtf8(name));
    }
    // One text box over the tab's page serves all three pages.
    m_text = new QPlainTextEdit(this);
    m_text->setGeometry(Units(8, 23, 356, 168));
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setTabChangesFocus(true);
    // raise() stacks the box above the tab widget, its earlier sibling, so the tab page does not
    // hide it.
    m_text->raise();
    m_counter = new QLabel(QStringLiteral("0-500字"), this);
    m_counter->setGeometry(Units(9, 193, 121, 8));
    m_counter->raise();
    // Stays hidden until UpdateCounter gets a non-empty counter text for the page.
    m_counter->hide();

    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setGeometry(Units(318, 209, 50, 14));
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setGeometry(Units(262, 209, 50, 14));
    m_ok->setDefault(true);

    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int page) {
        // Skips index -1 and the page already shown, so the tab change that ShowPage itself makes
        // does not reload the text.
        if (page >= 0 && page != m_page) {
            ShowPage(page);
        }
    });
    connect(m_text, &QPlainTextEdit::textChanged, this, &CBookOutlineDlg::OnTextChanged);
    connect(m_ok, &QPushButton::clicked, this, &CBookOutlineDlg::OnOk);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Called directly, so the first page loads even though m_page already holds kPagePerson.
    ShowPage(kPagePerson);
}

// Centring waits for the show event, when the dialog has its size and the owner its place on
// screen; focus then goes to the text box.
void CBookOutlineDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QWidget* owner = parentWidget()) {
        const QPoint centre = owner->mapToGlobal(owner->rect().center());
        move(centre - QPoint(width() / 2, height() / 2));
    }
    m_text->setFocus();
}

// Any page number other than history or synopsis falls back to the person text, so a reference is
// always returned.
std::string& CBookOutlineDlg::PageText(int page) {
    switch (page) {
    case kPageHistory:
        return m_outline.history;
    case kPageSynopsis:
        return m_outline.synopsis;
    default:
        return m_outline.person;
    }
}

void CBookOutlineDlg::ShowPage(int page) {
    // Out-of-range pages are ignored, leaving the page, tab and text unchanged.
    if (page < kPagePerson || page > kPageSynopsis) {
        return;
    }
    m_page = page;
    if (m_tabs->currentIndex() != page) {
        m_tabs->setCurrentIndex(page);
    }
    // setPlainText emits textChanged; m_filling keeps OnTextChanged from copying the text just
    // loaded back into the outline.
    m_filling = true;
    m_text->setPlainText(QString::fromStdString(PageText(page)));
    m_filling = false;
    // The cursor goes to the end so typing continues the existing text.
    m_text->moveCursor(QTextCursor::End);
    UpdateCounter();
}

void CBookOutlineDlg::OnTextChanged() {
    if (m_filling) {
        return;
    }
    // Edits go straight into the held outline, so switching pages and back keeps them and OK
    // checks what was typed.
    PageText(m_page) = m_text->toPlainText().toStdString();
    UpdateCounter();
}

void CBookOutlineDlg::UpdateCounter() {
    // An empty counter text hides the label.
    const std::string counter = OutlineCounter(m_page, PageText(m_page));
    m_counter->setText(QString::fromStdString(counter));
    m_counter->setVisible(!counter.empty());
}

void CBookOutlineDlg::OnOk() {
    // On a problem the message is shown and, when it names a page (page >= 0), that page is
    // brought up; the dialog stays open either way.
    if (const std::optional<OutlineProblem> problem = CheckOutline(m_outline)) {
        (void)m_messages.Show(problem->message, editor::kEditorCaption, ui::Icon::Error,
                              ui::Buttons::Ok);
        if (problem->page >= 0) {
            ShowPage(problem->page);
        }
        return;
    }
    // The save runs before apply, so an apply that returns false keeps the dialog open with the
    // outline already stored.
    if (m_hooks.save) {
        m_hooks.save(m_outline);
    }
    if (m_apply && m_hooks.apply && !m_hooks.apply()) {
        return;
    }
    accept();
}

} // namespace publishing
