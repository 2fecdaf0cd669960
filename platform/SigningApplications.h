#pragma once

#include "platform/BookService.h"
#include "platform/KeyService.h"
#include "platform/PlatformStorage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Signing applications. The editor sends none: an author's application is
// written into the book's extension info ("signstate" "3", "qq" and the
// outline "sign") and arrives with the next save of the book. After every
// save the platform reads the saved copy; one that carries an application
// for a book that may apply (not signed, awaiting or past the first check)
// is recorded, and the book's sign state becomes 3 (awaiting signing).
//
// The editor keeps "signstate" "3" in the open book until it is opened
// again, so saves made after the editors decided still carry the settled
// application: a copy whose QQ number and outline are those of an
// application the editors already decided is not a new one.
class SigningApplications {
public:
    // Only digits, and at most this many: a QQ number.
    static constexpr std::size_t kMaxQqDigits = 20;

    struct Application {
        std::int64_t bookId = 0;
        std::string owner;
        std::string name; // the book's name in the catalogue
        std::string qq;
        std::string person;
        std::string history;
        std::string synopsis;
        std::int64_t applied = 0; // seconds since 1970
        bool decided = false;     // the editors set a sign state since
        std::uint16_t signState = 0;
    };

    SigningApplications(PlatformStorage& storage, BookService& books, KeyService& keys)
        : m_storage(storage), m_books(books), m_keys(keys) {}

    // Reads the stored copy of `bookId` after a successful save. True when
    // it made a new application.
    bool OnBookSaved(std::int64_t bookId);
    // Every application, the newest last.
    std::vector<Application> List();
    // The editors set the book's sign state: the application is decided.
    bool SetSignState(std::int64_t bookId, std::uint16_t state, std::string& error);

    // The author's stored copy of a book as XML, deciphered and inflated as
    // the editor would; nothing when it is missing or cannot be read.
    std::optional<std::string> AuthorCopyXml(std::int64_t bookId);

private:
    PlatformStorage& m_storage;
    BookService& m_books;
    KeyService& m_keys;
};

} // namespace platform
