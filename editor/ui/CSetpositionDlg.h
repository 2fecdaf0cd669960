#pragma once

#include "editor/ui/SearchContext.h"

#include <QWidget>
#include <set>
#include <string>

class QComboBox;
class QPushButton;

namespace editor {

// The "查找句子" page of the search window: go to a sentence number (the
// number shown above each node). Digits only; Enter presses "查找".
class CSetpositionDlg final : public QWidget {
    Q_OBJECT
public:
    CSetpositionDlg(const SearchContext& context, QWidget* parent = nullptr);

    // "查找": makes the node of the number current and scrolls to it.
    void GoTo();

    QComboBox* NumberBox() const { return m_box; }
    QPushButton* FindButton() const { return m_find; }
    QPushButton* CloseButton() const { return m_close; }
    const std::set<std::string>& History() const { return m_history; }

signals:
    void CloseRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    SearchContext m_context;
    std::set<std::string> m_history;
    QComboBox* m_box = nullptr;
    QPushButton* m_find = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace editor
