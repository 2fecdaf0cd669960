#pragma once

#include "support/core/ServiceResult.h"

#include <cstdint>
#include <string>

namespace editor {

// What the chapter list's mode switch needs of the platform beyond the
// editor: the whole book saved to the server, and the book-list entry's type,
// both as the program holds it and on the server. The program's
// implementation sits over the book session and the services object.
class ChapterServer {
public:
    virtual ~ChapterServer() = default;

    // Saves the open book straight to the server (asking to retry); false
    // when the author gave up, and the book is back at its last saved text.
    virtual bool SaveToServer() = 0;
    // Sets the type of the book's entry in the program's book list, without
    // a request.
    virtual void SetEntryType(std::int64_t bookId, int type) = 0;
    // Sends the "type" property ("1" chapters, "0" one piece).
    virtual core::ServiceResult SetBookType(std::int64_t bookId, const std::string& value) = 0;
    // Asks for the author's book list again.
    virtual void RefreshBookList() = 0;
};

} // namespace editor
