#pragma once

#include "library/BookCreateDialog.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace library {

// What the details form needs besides the values it shows.
struct BookDetailsContext {
    std::int64_t bookId = -1;
    // The pen name the book has now; a different one entered is sent with
    // `setPenName` when the author confirms (true when it was taken).
    std::string currentPenName;
    std::function<bool(const std::string& penName)> setPenName;
    // Pen names an author may not take (exact comparison).
    std::vector<std::string> illegalPenNames;
    // The name and pen name cannot change (a signed book that is online).
    bool namesReadOnly = false;
};

// The book properties dialog in its details form: name, pen name, type
// (shown, never changed here), genre, template, cover and description.
class BookDetailsDialog {
public:
    virtual ~BookDetailsDialog() = default;
    // Shows the form filled with `values`; on "保存" they hold the entered
    // values and the result is true. False when the author cancelled.
    virtual bool AskDetails(NewBookProperties& values, const BookDetailsContext& context) = 0;
};

} // namespace library
