#pragma once

#include "support/ui/ClickRecorder.h"
#include "support/ui/MessageBox.h"

#include <string>

namespace editor {

class CTaleloomView;

// What the search window's pages work with: the tree view (its engine holds
// the book), the message boxes and the usage events. All outlive the pages.
struct SearchContext {
    CTaleloomView& view;
    ui::MessageBox& messages;
    ui::ClickRecorder& clicks;
};

// The open book's id in decimal, or "-1" without a book (the usage events'
// value).
std::string SearchBookId(const SearchContext& context);

} // namespace editor
