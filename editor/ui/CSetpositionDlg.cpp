/*
 * Runs the sentence-number page: a digits-only box, a find button enabled while the box holds
 * text, and GoTo. GoTo turns the number into a node index and makes that node current. Enter is
 * routed through keyPressEvent to the button, so GoTo and the click record run once per press.
 */
#include "editor/ui/CSetpositionDlg.h"

#include "editor/EditorEnvironment.h"
#include "editor/SearchReplace.h"
#include "editor/ui/CTaleloomView.h"
#include "editor/ui/SearchResultList.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace editor {

CSetpositionDlg::CSetpositionDlg(const SearchContext& context, QWidget* parent)
    : QWidget(parent), m_context(context) {
    m_box = new QComboBox(this);
    m_box->setEditable(true);
    m_box->setInsertPolicy(QComboBox::NoInsert);
    // The validator accepts only ASCII digits or an empty text, so SentenceIndex never receives
    // signs or letters.
    m_box->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_box));
    m_find = new QPushButton(QStringLiteral("查找"), this);
    m_find->setEnabled(false);
    m_find->setDefault(true);
    m_close = new QPushButton(QStringLiteral("关闭"), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("请输入句子编号："), this), 0, 0);
    grid->addWidget(m_box, 0, 1);
    grid->addWidget(m_find, 0, 2);
    grid->addWidget(m_close, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("提示：句子编号在节点的正上方"), this), 1, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);

    // currentTextChanged fires for typing and for picking a history entry alike.
    connect(m_box, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { m_find->setEnabled(!text.isEmpty()); });
    // Enter in the number box reaches keyPressEvent too (the line edit and
    // the combo box pass it on): it is handled there alone, or it would run
    // the search twice.
    connect(m_find, &QPushButton::clicked, this, [this] {
        GoTo();
        m_context.clicks.RecordClick("btn_position_done", SearchBookId(m_context));
    });
    connect(m_close, &QPushButton::clicked, this, [this] {
        emit CloseRequested();
        m_context.clicks.RecordClick("btn_position_cancel", SearchBookId(m_context));
    });
}

void CSetpositionDlg::keyPressEvent(QKeyEvent* event) {
    // Only Return and Enter are taken, and only while the button is enabled. Other keys, and Enter
    // with an empty box, go to QWidget's handler.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_find->isEnabled()) {
        m_find->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// An empty box gets the first message. Otherwise the number enters the history before it is
// checked, so numbers that name no node are kept too.
void CSetpositionDlg::GoTo() {
    const QString text = m_box->currentText();
    if (text.isEmpty()) {
        m_context.messages.Show("查找的目标节点不存在！", kEditorCaption, ui::Icon::None,
                                ui::Buttons::Ok);
        return;
    }
    const std::string number = text.toStdString();
    m_history.insert(number);
    ReloadHistory(*m_box, m_history);
    const int index = SentenceIndex(number);
    EditorEngine& engine = m_context.view.Engine();
    const book::CBook* book = engine.Book();
    // A number that names no node leaves the current node as it is.
    if (index < 0 || book == nullptr || book->FindItem(index) == nullptr) {
        m_context.messages.Show("跳转的目标节点不存在！", kEditorCaption, ui::Icon::None,
                                ui::Buttons::Ok);
        return;
    }
    // The node becomes current before the scroll starts, and the repaint shows the new current
    // node at once.
    engine.SetCurrentNode(index);
    m_context.view.ScrollToNodeAnimated(index);
    m_context.view.viewport()->update();
}

} // namespace editor
