#pragma once

#include <QDialog>
#include <string>

class QCheckBox;
class QPushButton;
class QTextEdit;

namespace publishing {

// A text to read, such as the publishing agreement "Yarnly互动小说发布许可协议"
// (mode 2: the box "我已阅读并同意该协议" must be checked before "继续") or
// the work types' explanation (modes 0 and 1: information with "确定").
class CLicenseDlg final : public QDialog {
    Q_OBJECT
public:
    struct Setup {
        int mode = 2;
        std::string title;     // empty: the dialog's own
        std::string text;      // the UTF-8 text shown
        std::string checkText; // empty: "我已阅读并同意该协议"
        bool checked = false;  // the box at the start
    };

    explicit CLicenseDlg(const Setup& setup, QWidget* parent = nullptr);

    QCheckBox* AgreeBox() const { return m_agree; }
    QPushButton* ContinueButton() const { return m_continue; }
    QTextEdit* TextView() const { return m_text; }

private:
    int m_mode = 2;
    QTextEdit* m_text = nullptr;
    QCheckBox* m_agree = nullptr;
    QPushButton* m_continue = nullptr;
};

} // namespace publishing
