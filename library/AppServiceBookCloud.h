/*
 * Binds the abstract book cloud to the program's services object by overriding each of BookCloud's
 * eleven pure members. Saving stays in the base: its SaveBook records the text, calls the
 * overridden SendBook one request at a time under its mutex, then notes the stored version or
 * marks the book in doubt.
 */
#pragma once

#include "library/BookCloud.h"
#include "services/CAppService.h"

namespace library {

// The author's books on the server through the program's services object.
class AppServiceBookCloud final : public BookCloud {
public:
    // The services object must outlive this one.
    explicit AppServiceBookCloud(services::CAppService& services) : m_services(services) {}

    std::string Account() const override;
    SyncIntervals Intervals() const override;
    void LoadIntervals() override;

    core::ServiceResult RefreshBookList() override;
    std::vector<BookInfo> BookList() const override;
    std::optional<BookInfo> FindBook(std::int64_t bookId) const override;

    core::ServiceResult GetBook(std::int64_t bookId, std::string& xml) override;
    core::ServiceResult GetPublishedBook(std::int64_t bookId, std::string& xml) override;
    // Default arguments follow the static type, so a call through a BookCloud reference uses the
    // base's default for created.
    core::ServiceResult NewBook(std::int32_t type, const std::string& name,
                                const std::string& cover, const std::string& description,
                                const std::string& label, const std::string& style,
                                BookInfo* created = nullptr) override;
    core::ServiceResult RemoveBook(std::int64_t bookId, std::uint32_t version) override;

protected:
    // Called from the base SaveBook while it holds its saving mutex, so requests never overlap and
    // the base records each outcome.
    core::ServiceResult SendBook(std::int64_t bookId, const std::string& xml, unsigned timeoutMs,
                                 std::optional<std::uint32_t> base, std::uint32_t& stored) override;

private:
    // A reference, so every call reaches the one services object the program passes in.
    services::CAppService& m_services;
};

} // namespace library
