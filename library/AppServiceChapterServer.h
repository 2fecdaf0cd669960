#pragma once

#include "editor/ChapterServer.h"
#include "library/BookSession.h"
#include "services/CAppService.h"

namespace library {

// The chapter mode switch's server side in the program: the book session
// saves the whole book to the server, the services object holds and sends
// the book-list entry's type.
class AppServiceChapterServer final : public editor::ChapterServer {
public:
    // Both must outlive this object.
    AppServiceChapterServer(BookSession& session, services::CAppService& services)
        : m_session(session), m_services(services) {}

    bool SaveToServer() override { return m_session.SaveToServer(false); }
    void SetEntryType(std::int64_t bookId, int type) override;
    core::ServiceResult SetBookType(std::int64_t bookId, const std::string& value) override;
    void RefreshBookList() override;

private:
    BookSession& m_session;
    services::CAppService& m_services;
};

} // namespace library
