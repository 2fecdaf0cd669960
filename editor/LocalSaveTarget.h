#pragma once

#include "book/CBook.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace editor {

// The local book store as the editor uses it: every save becomes a new
// pending save file of the (account, book) pair, and the pending ones can be
// counted. Both may be called from the user-interface thread only.
class LocalSaveTarget {
public:
    virtual ~LocalSaveTarget() = default;
    // Writes `book` as a new pending save. `xml` is BookToXml(&book), which
    // the caller has already made (it keeps it as its undo snapshot), so an
    // implementation need not build it again. False when nothing was saved.
    virtual bool SaveLocal(std::string_view account, std::int64_t bookId, const book::CBook& book,
                           std::string_view xml) = 0;
    // The number of saves of the book that the server has not confirmed; 0
    // for an empty account or a negative id.
    virtual int CountPendingSaves(std::string_view account, std::int64_t bookId) = 0;
    // The saves set aside as damaged since the last call (paths), each
    // reported once; none for a target that never sets any aside.
    virtual std::vector<std::string> TakeSetAsideSaves() { return {}; }
    // When the newest save the server confirmed was written (seconds since
    // 1970), or nothing when there is none or the target keeps no files.
    virtual std::optional<std::int64_t> NewestConfirmedSave(std::string_view, std::int64_t) {
        return std::nullopt;
    }
};

} // namespace editor
