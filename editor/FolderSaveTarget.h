#pragma once

#include "editor/LocalSaveTarget.h"

#include <chrono>
#include <filesystem>

namespace editor {

// Local saves in a folder of its own, laid out as the local book store lays
// them out: <folder>/<md5 of account>/<book id>/<book id>_<stamp>.pbf, each
// the enciphered book XML, written under the bare name, flushed and renamed.
// For hosts without the program's store (the command-line tool, tests).
class FolderSaveTarget final : public LocalSaveTarget {
public:
    explicit FolderSaveTarget(std::filesystem::path folder);

    bool SaveLocal(std::string_view account, std::int64_t bookId, const book::CBook& book,
                   std::string_view xml) override;
    int CountPendingSaves(std::string_view account, std::int64_t bookId) override;

    // Where the saves of a book go; empty for an empty account or a negative id.
    std::filesystem::path BookFolder(std::string_view account, std::int64_t bookId) const;

private:
    std::filesystem::path m_folder;
    std::chrono::milliseconds m_lastStamp{-1};
};

} // namespace editor
