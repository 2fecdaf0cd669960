#include "fuzz/BookFuzzEntries.h"

#include "book/BookXml.h"
#include "book/LocalCipher.h"
#include "support/core/Buffer.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

namespace {

void Require(bool property) {
    if (!property) {
        std::abort();
    }
}

void CheckBook(std::string_view text) {
    const std::unique_ptr<book::CBook> loaded = book::BookFromXml(text);
    if (!loaded) {
        return;
    }
    // What the editor writes, it must read back: the next start opens it.
    const std::string written = book::BookToXml(loaded.get());
    const std::unique_ptr<book::CBook> again = book::BookFromXml(written);
    Require(again != nullptr);
    Require(again->GetItemCount() == loaded->GetItemCount());
    const std::string rewritten = book::BookToXml(again.get());
    const std::unique_ptr<book::CBook> third = book::BookFromXml(rewritten);
    Require(third != nullptr);
    Require(book::BookToXml(third.get()) == rewritten);
}

} // namespace

int FuzzBookText(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool saveFile = (data[0] & 1) != 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!saveFile) {
        CheckBook(rest);
        return 0;
    }
    core::Buffer bytes(rest.data(), rest.size());
    if (book::DecryptLocalData(bytes)) {
        CheckBook(book::PlainText(bytes));
    }
    return 0;
}

} // namespace fuzz
