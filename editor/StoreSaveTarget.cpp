/*
 * Saves a book's XML text locally through the store, and counts the book's pending saves as the
 * "*.pbf" files the store lists for it.
 */
#include "editor/StoreSaveTarget.h"

namespace editor {

bool StoreSaveTarget::SaveLocal(std::string_view account, std::int64_t bookId, const book::CBook&,
                                std::string_view xml) {
    return m_store.SaveLocalText(account, bookId, xml);
}

int StoreSaveTarget::CountPendingSaves(std::string_view account, std::int64_t bookId) {
    return static_cast<int>(m_store.ListFiles(account, bookId, "*.pbf", false).size());
}

} // namespace editor
