#pragma once

#include "library/BookCloud.h"
#include "protocol/BookInfo.h"
#include "support/ui/MessageBox.h"

#include <cstdint>
#include <string>

namespace library {

// The state text of a book-list entry: "待审核", "待发布", "已发布", "已下线"
// or "创作中".
std::string BookStateText(const BookInfo& entry);

// A modification time as "%Y-%m-%d %H:%M:%S" in local time.
std::string LocalTimeText(std::int64_t seconds);

// Which side of the version choice is newer: -1 the local, 1 the server's,
// 0 neither (equal times). A missing side counts as time 0.
int NewerSide(std::int64_t localTime, std::int64_t serverTime);

// Deletes a book from the author's list after the checks and the question:
// a submitted or published book and the book open in the editor are
// refused. True when the server removed it (the cached list is then
// without it). Local save files are left alone.
bool DeleteListedBook(const BookInfo& entry, std::int64_t openBookId, BookCloud& cloud,
                      ui::MessageBox& messages);

} // namespace library
