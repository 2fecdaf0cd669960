#pragma once

#include "library/LocalBookFile.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace library {

// What the author picked in the version choice.
struct VersionChoice {
    int choice = 0;             // 1 the local version, 2 the server's
    std::int64_t chosenId = -1; // the book id of the newest pending save (local choice)
};

// The version choice `CBookListRollBackDlg`: the pending local saves of a
// book against the server's copy.
class VersionChoiceDialog {
public:
    virtual ~VersionChoiceDialog() = default;
    // `pending` is sorted newest first and not empty. Nothing when the author
    // cancelled.
    virtual std::optional<VersionChoice> Choose(std::int64_t bookId,
                                                const std::vector<LocalBookFile>& pending) = 0;
};

} // namespace library
