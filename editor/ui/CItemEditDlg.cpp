#include "editor/ui/CItemEditDlg.h"

#include "editor/EditorEnvironment.h"
#include "editor/TextRules.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace editor {

namespace {

// The control keeps paragraphs apart with "\n"; stored texts use "\r\n".
QString ToControl(std::string_view stored) {
    QString text = QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size()));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

CItemEditDlg::CItemEditDlg(ui::MessageBox& messages, QWidget* parent)
    : QDialog(parent), m_messages(messages) {
    setModal(true);
    resize(560, 340);
    m_edit = new QTextEdit(this);
    m_edit->setAcceptRichText(false);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(14);
    m_edit->setFont(font);
    m_edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_edit, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowEditMenu(pos); });
    connect(m_edit, &QTextEdit::textChanged, this, [this] { OnTextChanged(); });

    m_ok = new QPushButton(QStringLiteral("确定(Ctrl+Enter)"), this);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(2); });

    // Ctrl+Enter is OK while the dialog is open; the window-wide shortcut
    // goes when the dialog closes.
    m_okKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    m_okKeypad = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), this);
    connect(m_okKey, &QShortcut::activated, this, [this] { OnOk(); });
    connect(m_okKeypad, &QShortcut::activated, this, [this] { OnOk(); });

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit, 1);
    layout->addLayout(buttons);
}

CItemEditDlg::~CItemEditDlg() = default;

std::string CItemEditDlg::ShownText(const ui::ItemEditRequest& request) {
    return EditDialogText(request);
}

void CItemEditDlg::Prepare(const ui::ItemEditRequest& request) {
    m_request = request;
    m_result = {};
    m_result.code = 2;
    m_rewriting = true;
    const QString shown = ToControl(ShownText(request));
    m_edit->setPlainText(shown);
    // One and a half line spacing everywhere; centred text when the book is
    // centred. New paragraphs take the format of the one they split.
    QTextCursor all(m_edit->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    format.setAlignment(request.alignCenter ? Qt::AlignHCenter : Qt::AlignLeft);
    all.mergeBlockFormat(format);
    m_edit->document()->clearUndoRedoStacks();
    m_edit->moveCursor(QTextCursor::End);
    m_rewriting = false;
    m_lastText = shown.toStdString();

    const bool readOnly = request.readOnly;
    m_edit->setReadOnly(readOnly);
    m_edit->setTextInteractionFlags(readOnly ? Qt::NoTextInteraction : Qt::TextEditorInteraction);
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Base,
                     readOnly ? QColor(240, 240, 240) : QWidget::palette().color(QPalette::Base));
    m_edit->setPalette(palette);
    m_okKey->setEnabled(!readOnly);
    m_okKeypad->setEnabled(!readOnly);
    UpdateTitle();
    m_edit->setFocus();
}

void CItemEditDlg::RepaintOwner() {
    // What the dialog covered is drawn again at once: without a compositor
    // the dialog's picture stays on the window under it until that window
    // paints, and the edit's save and relayout come before the next event
    // round. Each widget is painted by itself: painting a window does not
    // always reach the children it covers.
    QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    if (owner == nullptr || !owner->isVisible()) {
        return;
    }
    const QRect covered = frameGeometry();
    const auto covers = [&covered](const QWidget& widget) {
        return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()).intersects(covered);
    };
    if (covers(*owner)) {
        owner->repaint();
    }
    for (QWidget* widget : owner->findChildren<QWidget*>()) {
        if (!widget->isWindow() && widget->isVisible() && covers(*widget)) {
            widget->repaint();
        }
    }
}

ui::ItemEditResult CItemEditDlg::Run(const ui::ItemEditRequest& request) {
    Prepare(request);
    const int code = exec();
    RepaintOwner();
    if (code != kOk) {
        m_result = {};
        m_result.code = 2;
    }
    return m_result;
}

std::string CItemEditDlg::TypedText() const {
    QString text = m_edit->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text.toStdString();
}

void CItemEditDlg::UpdateTitle() {
    // The count is of the text as the control holds it: for an option every
    // line break is one character.
    setWindowTitle(
        QString::fromStdString(EditDialogTitle(m_request, m_edit->toPlainText().toStdString())));
}

void CItemEditDlg::Warn(const char* text) {
    m_messages.Show(text, kEditorCaption, ui::Icon::None, ui::Buttons::Ok);
}

void CItemEditDlg::OnTextChanged() {
    if (m_rewriting) {
        return;
    }
    const QString text = m_edit->toPlainText();
    const std::string before = std::exchange(m_lastText, text.toStdString());
    const bool warns = WarnsWhileTyping(m_request, before, m_lastText);
    if (m_request.option) {
        UpdateTitle();
        if (warns) {
            Warn("输入文字超出上限");
        }
        return;
    }
    if (m_request.indentInEffect && !m_request.alignCenter) {
        if (Utf16Length(m_lastText) > Utf16Length(before)) {
            if (warns) {
                Warn("输入文字超出上限");
            }
            // Keep every paragraph indented as the author types. The caret
            // stays after the character it followed: its new place is the
            // length of the indented text before it, so a new paragraph's
            // caret lands after that paragraph's indent.
            const QString indented = ToControl(ApplyIndent(m_lastText));
            if (indented != text) {
                QTextCursor cursor = m_edit->textCursor();
                const QString typedBefore = text.left(cursor.position());
                qsizetype caret = ToControl(ApplyIndent(typedBefore.toStdString())).size();
                if (caret == 0 && !indented.isEmpty()) {
                    caret = 2;
                }
                m_rewriting = true;
                cursor.beginEditBlock();
                cursor.select(QTextCursor::Document);
                cursor.insertText(indented);
                cursor.endEditBlock();
                cursor.setPosition(static_cast<int>(std::min(caret, indented.size())));
                m_edit->setTextCursor(cursor);
                m_rewriting = false;
                m_lastText = indented.toStdString();
            }
        }
        UpdateTitle();
        return;
    }
    UpdateTitle();
    if (warns) {
        Warn("输入文字超出上限");
    }
}

void CItemEditDlg::OnOk() {
    if (m_request.readOnly) {
        // Nothing may change in a locked node: OK only closes.
        done(2);
        return;
    }
    const ItemTextCheck check =
        CheckItemText(TypedText(), m_request.option, m_request.indentInEffect);
    if (!check.accepted) {
        Warn(check.message.c_str());
        return;
    }
    m_result.code = kOk;
    m_result.text = check.text;
    done(kOk);
}

void CItemEditDlg::ShowEditMenu(const QPoint& pos) {
    const bool editable = !m_request.readOnly;
    const bool selected = m_edit->textCursor().hasSelection();
    QMenu menu(this);
    QAction* cut = menu.addAction(QStringLiteral("剪切"));
    QAction* copy = menu.addAction(QStringLiteral("复制"));
    QAction* paste = menu.addAction(QStringLiteral("粘贴"));
    QAction* erase = menu.addAction(QStringLiteral("删除"));
    QAction* all = menu.addAction(QStringLiteral("全选"));
    cut->setEnabled(editable && selected);
    copy->setEnabled(editable && selected);
    erase->setEnabled(editable && selected);
    paste->setEnabled(editable && m_edit->canPaste());
    all->setEnabled(editable);
    connect(cut, &QAction::triggered, m_edit, &QTextEdit::cut);
    connect(copy, &QAction::triggered, m_edit, &QTextEdit::copy);
    connect(paste, &QAction::triggered, m_edit, &QTextEdit::paste);
    connect(erase, &QAction::triggered, this,
            [this] { m_edit->textCursor().removeSelectedText(); });
    connect(all, &QAction::triggered, m_edit, &QTextEdit::selectAll);
    menu.exec(m_edit->viewport()->mapToGlobal(pos));
}

} // namespace editor
