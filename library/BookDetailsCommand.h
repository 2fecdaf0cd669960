#pragma once

#include "library/BookDetailsDialog.h"
#include "support/ui/ClickRecorder.h"
#include "support/ui/MessageBox.h"

#include <functional>

namespace editor {
class EditorEngine;
}
namespace services {
class CAppService;
}

namespace library {

// The details command "详情" (EditBookDetails): the open book's catalogue
// properties on the server. After the pending-save gate it fills the details
// form from the book's entry in the author's book list (the open book's own
// name once the book is published or under review) and its pen name, and
// sends one request for each value that differs from the entry, in the order
// name, genre, template, description, cover. A failing request shows its
// message with the service's text and opens the form again with what the
// author entered; the values already sent are not sent again, since the
// entry now holds them. Then the pen name goes into the book's extendinfo,
// the book is saved locally and the view repainted.
class BookDetailsCommand {
public:
    struct Hooks {
        // The open book took a new name: the title and views show it.
        std::function<void()> nameChanged;
        // The template changed: the phone preview loads it.
        std::function<void()> styleChanged;
        // The view is drawn again.
        std::function<void()> repaint;
    };

    // Everything given must outlive the command.
    BookDetailsCommand(services::CAppService& services, editor::EditorEngine& engine,
                       BookDetailsDialog& dialog, ui::MessageBox& messages,
                       ui::ClickRecorder& clicks);

    Hooks& GetHooks() { return m_hooks; }

    // Runs the command. False when it stopped before anything was saved
    // (the gate, no book, no entry, cancelled).
    bool Run();

private:
    services::CAppService& m_services;
    editor::EditorEngine& m_engine;
    BookDetailsDialog& m_dialog;
    ui::MessageBox& m_messages;
    ui::ClickRecorder& m_clicks;
    Hooks m_hooks;
};

} // namespace library
