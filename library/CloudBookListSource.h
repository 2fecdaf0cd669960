#pragma once

#include "editor/BookListSource.h"
#include "library/BookCloud.h"

namespace library {

// The editor's view of the author's book list: the entries the server sent
// last, as the editor's lock and layout rules read them.
class CloudBookListSource final : public editor::BookListSource {
public:
    // The cloud must outlive this object.
    explicit CloudBookListSource(const BookCloud& cloud) : m_cloud(cloud) {}

    std::optional<editor::BookListEntry> FindEntry(std::int64_t bookId) const override;

    static editor::BookListEntry ToEntry(const BookInfo& info);

private:
    const BookCloud& m_cloud;
};

} // namespace library
