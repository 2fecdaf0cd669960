#pragma once

#include "book/CBook.h"

#include <memory>
#include <string>

namespace editortest {

// A compact notation for small books in tests: items in index order,
// separated by spaces, each an index, a kind and an action:
//
//   kind    t text, o option, w story wait (a text node with a wait extend)
//   action  (none)  nothing follows
//           >N      next N (">" alone: action next without target)
//           ?A,B    branch with options A, B ("?" alone: no options)
//           @N      jump to N ("@" alone: no target)
//           !       branch end
//           ^N      chapter end continuing into N ("^" alone: none)
//
// e.g. "0t>1 1t?2,3 2o>4 3o^5 4t! 5w@0". Item 0 reads "开启剧情", chapter
// ends "第N章结束！", branch ends "END！\r\n（支线结束）", waits display
// 30 minutes; other texts are "text N" / "option N". Chapters are renumbered.
std::unique_ptr<book::CBook> MakeBook(const std::string& notation, std::int64_t id = 77);

// The book's items in item-list order in the same notation (removed items are
// left out, so deletions show).
std::string Describe(const book::CBook& book);

// The wait extend and display text that MakeBook gives "w" items.
std::string TestWaitExtend();

} // namespace editortest
