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

// What a book holds beyond its text: parents, chapter count, first index.
std::string Describe(const book::CBook& book) {
    std::string out = book::BookToXml(&book);
    out += std::to_string(book.GetChapterCount()) + " " + std::to_string(book.GetFirstIndex());
    for (int i = 0; i < book.GetItemCount(); ++i) {
        const book::BookItem* parent = book.GetParent(book.GetItemAt(i));
        out += " " + std::to_string(parent != nullptr ? parent->Index() : -1);
    }
    return out;
}

void CheckBook(std::string_view text) {
    // The line reader of the writer's form and the general reader agree on
    // every text: the same book, or the same refusal.
    std::string reason;
    std::string documentReason;
    const std::unique_ptr<book::CBook> loaded = book::BookFromXml(text, &reason);
    const std::unique_ptr<book::CBook> document = book::BookFromXmlDocument(text, &documentReason);
    Require((loaded == nullptr) == (document == nullptr));
    if (!loaded) {
        Require(reason == documentReason);
        return;
    }
    Require(Describe(*loaded) == Describe(*document));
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
