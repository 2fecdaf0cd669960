#pragma once

#include "editor/BookListSource.h"

class ServiceState;

namespace shell {

// The editor's view of the author's book list: the record the services
// object holds for a book, reduced to the fields the editor reads.
class ServiceBookList final : public editor::BookListSource {
public:
    explicit ServiceBookList(const ServiceState& services) : m_services(services) {}
    std::optional<editor::BookListEntry> FindEntry(std::int64_t bookId) const override;

private:
    const ServiceState& m_services;
};

} // namespace shell
