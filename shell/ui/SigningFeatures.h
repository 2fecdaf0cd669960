#pragma once

#include "publishing/SignApplication.h"

#include <cstdint>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace editor {
class CTaleloomView;
}
namespace services {
class CAppService;
}
namespace ui {
class MessageBox;
}

namespace shell {

class CMainFrame;
class ReviewFeatures;

// The signing application of the running program: the outline command
// (32967 "大纲"), the signing command (32964 "申请签约") with its checks,
// and the signing button, whose caption, pictures and enabled state follow
// the sign state of the open book's catalogue entry. The application itself
// travels in the book's extension info and reaches the platform with the
// next cloud save of the book.
class SigningFeatures {
public:
    // Everything given must outlive this object.
    SigningFeatures(CMainFrame& frame, editor::CTaleloomView& view, services::CAppService& services,
                    ui::MessageBox& messages, ReviewFeatures& review);
    // Takes its commands off the frame, which may outlive it briefly.
    ~SigningFeatures();
    SigningFeatures(const SigningFeatures&) = delete;
    SigningFeatures& operator=(const SigningFeatures&) = delete;

    // The signing command: the sign state, the pending saves, the question,
    // the check with the signing limits, then the outline in apply mode.
    void ApplyForSigning();
    // The outline window over the active window; in apply mode confirming
    // it goes on with the QQ window.
    void OpenOutline(bool applyMode);
    // The signing button and command 32964 from the catalogue entry of the
    // open book (a book opened, every successful save).
    void RefreshSignButton();

    // What the signing button shows now.
    const publishing::SignButtonLook& Button() const { return m_button; }
    // Runs just before a dialog of the application opens (tests answer it).
    void SetBeforeDialog(std::function<void(QWidget&)> hook) { m_beforeDialog = std::move(hook); }

private:
    // The sign state of the open book's catalogue entry; nothing without a
    // book or an entry.
    std::optional<int> SignState() const;
    // Whether the book `bookId` is still the open one and has an entry.
    bool MayWrite(std::int64_t bookId) const;
    void SaveOutline(std::int64_t bookId, const publishing::BookOutline& outline);
    // The QQ window and what follows; false keeps the outline window open.
    bool Apply(std::int64_t bookId, QWidget* over);
    void ShowButton(publishing::SignButtonLook look);
    int Exec(QDialog& dialog);

    CMainFrame& m_frame;
    editor::CTaleloomView& m_view;
    services::CAppService& m_services;
    ui::MessageBox& m_messages;
    ReviewFeatures& m_review;
    publishing::SignButtonLook m_button;
    std::function<void(QWidget&)> m_beforeDialog;
};

} // namespace shell
