/*
 * Shows a modal choice between the newest pending local save of a book and the server's copy.
 * Prepare clears the earlier choice and both radio buttons, fills the two times from the first
 * pending file and BookCloud::FindBook, and shows a "较新" marker by NewerSide. OnOk turns the
 * checked button into a VersionChoice and accepts only when one is checked. Choose ties these
 * together and returns nothing when the dialog is closed.
 */
#include "library/ui/CBookListRollBackDlg.h"

#include "library/BookListRules.h"

#include <QButtonGroup>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace library {

namespace {

// The point size is set on a copy of the label's own font, which is then applied to the label.
QLabel* MakeLabel(const QString& text, int points, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(points);
    label->setFont(font);
    return label;
}

} // namespace

CBookListRollBackDlg::CBookListRollBackDlg(BookCloud& cloud, ui::MessageBox& messages,
                                           QWidget* parent)
    : QDialog(parent), m_cloud(cloud), m_messages(messages) {
    setWindowTitle(QStringLiteral("请选择..."));
    QLabel* title = MakeLabel(QStringLiteral("提示"), 32, this);
    auto* message =
        new QLabel(QStringLiteral("检测到当前书籍本地与云端版本不一致，请选择书籍的版本"), this);
    message->setWordWrap(true);
    QLabel* localHeading = MakeLabel(QStringLiteral("本地版本"), 16, this);
    QLabel* serverHeading = MakeLabel(QStringLiteral("云端版本"), 16, this);
    m_localTime = new QLabel(this);
    m_serverTime = new QLabel(this);
    m_localNewer = MakeLabel(QStringLiteral("较新"), 10, this);
    m_serverNewer = MakeLabel(QStringLiteral("较新"), 10, this);
    m_localNewer->setStyleSheet(QStringLiteral("color: #d00000"));
    m_serverNewer->setStyleSheet(QStringLiteral("color: #d00000"));
    m_local = new QRadioButton(QStringLiteral("选择本地"), this);
    m_server = new QRadioButton(QStringLiteral("选择云端"), this);
    // One group makes the two buttons exclusive.
    auto* group = new QButtonGroup(this);
    group->addButton(m_local);
    group->addButton(m_server);
    m_ok = new QPushButton(QStringLiteral("确定"), this);

    auto* grid = new QGridLayout;
    grid->addWidget(localHeading, 0, 0);
    grid->addWidget(m_localNewer, 0, 1);
    grid->addWidget(serverHeading, 0, 2);
    grid->addWidget(m_serverNewer, 0, 3);
    grid->addWidget(m_localTime, 1, 0, 1, 2);
    grid->addWidget(m_serverTime, 1, 2, 1, 2);
    grid->addWidget(m_local, 2, 0, 1, 2);
    grid->addWidget(m_server, 2, 2, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(message);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // OK does not accept directly: OnOk decides whether the dialog may close.
    connect(m_ok, &QPushButton::clicked, this, &CBookListRollBackDlg::OnOk);
}

void CBookListRollBackDlg::Prepare(std::int64_t bookId, const std::vector<LocalBookFile>& pending) {
    // Kept because OnOk reads the first pending file's book id after Prepare returns.
    m_pending = pending;
    m_choice = VersionChoice{};
    // Exclusive buttons cannot be unchecked one by one.
    m_local->group()->setExclusive(false);
    m_local->setChecked(false);
    m_server->setChecked(false);
    m_local->group()->setExclusive(true);

    // When FindBook finds nothing, the server time stays 0 and its label stays empty; the same
    // holds for the local time when pending is empty.
    std::int64_t serverTime = 0;
    m_serverTime->clear();
    if (const auto entry = m_cloud.FindBook(bookId)) {
        serverTime = entry->updateTime;
        m_serverTime->setText(QStringLiteral("更新时间：") +
                              QString::fromStdString(LocalTimeText(serverTime)));
    }
    std::int64_t localTime = 0;
    m_localTime->clear();
    if (!pending.empty()) {
        localTime = pending.front().modified;
        m_localTime->setText(QStringLiteral("修改时间：") +
                             QString::fromStdString(LocalTimeText(localTime)));
    }
    // A negative result shows the local marker, a positive one the server's, and 0 hides both.
    const int newer = NewerSide(localTime, serverTime);
    m_localNewer->setVisible(newer < 0);
    m_serverNewer->setVisible(newer > 0);
}

// The server button is checked first. A local pick takes the first pending file's book id, or -1
// if there is none. With neither button checked, a message is shown and the dialog stays open.
void CBookListRollBackDlg::OnOk() {
    if (m_server->isChecked()) {
        m_choice.choice = 2;
    } else if (m_local->isChecked()) {
        m_choice.choice = 1;
        m_choice.chosenId = m_pending.empty() ? -1 : m_pending.front().bookId;
    } else {
        m_messages.Show("必须选择一个版本", "Yarnly编辑器", ui::Icon::None, ui::Buttons::Ok);
        return;
    }
    accept();
}

std::optional<VersionChoice>
CBookListRollBackDlg::Choose(std::int64_t bookId, const std::vector<LocalBookFile>& pending) {
    Prepare(bookId, pending);
    // The size is fitted to the contents before centring, so rect() gives the size the dialog is
    // shown at.
    adjustSize();
    if (QWidget* owner = parentWidget()) {
        move(owner->geometry().center() - rect().center());
    }
    if (exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return m_choice;
}

} // namespace library
