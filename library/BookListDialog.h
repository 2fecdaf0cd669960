#pragma once

#include <cstdint>
#include <optional>

namespace library {

// The book list `CBookListDlg` as the open procedure uses it.
class BookListDialog {
public:
    virtual ~BookListDialog() = default;
    // Shows the author's books in `layout` (0 "打开", 1 "我的作品") for a
    // choice. The chosen id (-1 when OK was pressed without a selection), or
    // nothing when the author cancelled.
    virtual std::optional<std::int64_t> Choose(int layout) = 0;
};

} // namespace library
