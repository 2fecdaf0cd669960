#pragma once

#include <cstdint>
#include <string>

namespace library {

// One file found in a book folder of the local store.
struct LocalBookFile {
    std::string account;       // the account whose folder was listed
    std::int64_t bookId = 0;   // the book whose folder was listed
    std::string fileName;      // the name without folder
    std::int64_t modified = 0; // last write, seconds since 1970-01-01 UTC
    // The same instant in nanoseconds: orders saves made within one second.
    std::int64_t modifiedNs = 0;
};

} // namespace library
