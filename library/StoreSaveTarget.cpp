/*
 * Passes the editor's local-save calls to CLocalBookStore. A save stores only the XML through
 * SaveLocalText and ignores the book object. Pending saves are counted as the "*.pbf" files of the
 * folder, and the newest confirmed save is read from the first "*.pbf.ok" file the store lists.
 */
#include "library/StoreSaveTarget.h"

namespace library {

bool StoreSaveTarget::SaveLocal(std::string_view account, std::int64_t bookId, const book::CBook&,
                                std::string_view xml) {
    return m_store.SaveLocalText(account, bookId, xml);
}

int StoreSaveTarget::CountPendingSaves(std::string_view account, std::int64_t bookId) {
    // The count of listed files, cast to int.
    return static_cast<int>(m_store.ListFiles(account, bookId, "*.pbf", false).size());
}

std::optional<std::int64_t> StoreSaveTarget::NewestConfirmedSave(std::string_view account,
                                                                 std::int64_t bookId) {
    const std::vector<library::LocalBookFile> files =
        m_store.ListFiles(account, bookId, "*.pbf.ok", true);
    if (files.empty()) {
        return std::nullopt;
    }
    // The first listed file's last write time in seconds; nothing when the folder has no such
    // file.
    return files.front().modified;
}

std::vector<std::string> StoreSaveTarget::TakeSetAsideSaves() {
    std::vector<std::string> paths;
    for (const std::filesystem::path& path : m_store.TakeSetAside()) {
        paths.push_back(path.string());
    }
    return paths;
}

} // namespace library
