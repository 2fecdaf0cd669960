#pragma once

#include "publishing/MessageRows.h"

#include <QDialog>
#include <cstdint>
#include <functional>
#include <vector>

class QPlainTextEdit;
class QTreeWidget;

namespace publishing {

// "我的消息": the author's messages newest first ("状态", "消息标题",
// "时间"); a click shows the message below and, for an unread one, tells the
// server it was read. Built from a copy of the held list when it opens; it
// does not follow later polls. Modal; Enter ends it with Accepted, Esc and
// the close box with Rejected.
class CBookMessageListDlg final : public QDialog {
    Q_OBJECT
public:
    // `markRead` sends the read notice for one message id and, on success,
    // marks it read in the held list; true on success (a failure has been
    // shown by the service).
    CBookMessageListDlg(std::vector<AuthorMessage> messages,
                        std::function<bool(std::int64_t id)> markRead, QWidget* parent = nullptr);

    QTreeWidget* List() const { return m_list; }
    QPlainTextEdit* TextBox() const { return m_text; }
    const std::vector<MessageRow>& Rows() const { return m_rows; }
    // A click on the list (row -1: below the last row, nothing selected).
    void ClickRow(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int SelectedRow() const;

    std::function<bool(std::int64_t)> m_markRead;
    std::vector<MessageRow> m_rows;
    QTreeWidget* m_list = nullptr;
    QPlainTextEdit* m_text = nullptr;
};

} // namespace publishing
