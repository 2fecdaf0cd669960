#pragma once

#include <cstdint>
#include <string>

namespace editor {

// The fields of the author's book-list entry for the open book that the
// editor reads (the server's record of the book).
struct BookListEntry {
    int type = 0;        // 1 long-form ("长篇"), 0 single piece ("单篇")
    int reviewState = 0; // 0 not submitted, 1 under review, 2 passed, 3 rejected, 4 withdrawn
    int lastSubmittedChapter = -1; // last chapter of the pending submission
    int published = 0;             // 1 when chapters are online
    int lastPublishedChapter = -1; // last chapter online
    int onlineState = 0;           // 0 not yet online, 1 online, 2 taken offline
    std::int64_t modified = 0;     // modification time, seconds since 1970
    std::string name;              // the name the author gave it in the list
};

// The state a book is shown in, in the book list and in the editor's status
// box: "待审核" while under review, else "待发布" or "已发布" once published
// (not yet online, online), else "已下线" when taken offline, else "创作中".
std::string BookStateText(int reviewState, int published, int onlineState);

} // namespace editor
