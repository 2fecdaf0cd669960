#pragma once

#include "editor/LocalSaveTarget.h"
#include "library/CLocalBookStore.h"

namespace library {

// The editor's saves in the program's local book store: every save is a new
// pending ".pbf" file of the (account, book) folder, and the pending ones
// are those the server has not confirmed yet.
class StoreSaveTarget final : public editor::LocalSaveTarget {
public:
    // The store must outlive this object.
    explicit StoreSaveTarget(CLocalBookStore& store) : m_store(store) {}

    bool SaveLocal(std::string_view account, std::int64_t bookId, const book::CBook& book,
                   std::string_view xml) override;
    int CountPendingSaves(std::string_view account, std::int64_t bookId) override;
    std::optional<std::int64_t> NewestConfirmedSave(std::string_view account,
                                                    std::int64_t bookId) override;
    std::vector<std::string> TakeSetAsideSaves() override;

private:
    CLocalBookStore& m_store;
};

} // namespace library
