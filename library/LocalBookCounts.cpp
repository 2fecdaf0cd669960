/*
 * Reports the chapter, character and option counts of one book's newest readable local save. It
 * gathers the pending (".pbf") and confirmed (".pbf.ok") saves from the book's folder and orders
 * them newest first by the stamp in their names. It then tries each save in turn: read, decipher,
 * load as a book, compute statistics. It returns nothing when the folder path is empty or no save
 * loads.
 */
#include "library/LocalBookCounts.h"

#include "book/BookXml.h"
#include "book/FileAccess.h"
#include "book/LocalCipher.h"
#include "publishing/BookStatistics.h"
#include "support/core/Buffer.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace library {

namespace {

// The stamp of "<id>_<stamp>.pbf[.ok]"; empty when the name has none.
std::string StampOf(const std::string& fileName) {
    const std::size_t start = fileName.find('_');
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t end = fileName.find('.', start);
    // For "7_0042.pbf.ok" the underscore is at 1 and the next dot at 6, so substr(2, 4) gives
    // "0042"; with no dot after the underscore, the rest of the name is taken.
    return fileName.substr(start + 1, end == std::string::npos ? end : end - start - 1);
}

} // namespace

std::optional<BookCounts> CountNewestLocalSave(const CLocalBookStore& store,
                                               std::string_view account, std::int64_t bookId) {
    const std::filesystem::path folder = store.BookFolderPath(account, bookId);
    if (folder.empty()) {
        return std::nullopt;
    }
    std::vector<LocalBookFile> files =
        CLocalBookStore::ListFolder(folder, account, bookId, "*.pbf", false);
    const std::vector<LocalBookFile> confirmed =
        CLocalBookStore::ListFolder(folder, account, bookId, "*.pbf.ok", false);
    // Confirmed saves are counted too, so a book whose saves have all gone up still has counts.
    files.insert(files.end(), confirmed.begin(), confirmed.end());
    // Stamps have one length, so their text order is their time order.
    std::sort(files.begin(), files.end(), [](const LocalBookFile& a, const LocalBookFile& b) {
        const std::string sa = StampOf(a.fileName);
        const std::string sb = StampOf(b.fileName);
        // An empty stamp sorts after every stamped name, and equal stamps fall back to the newer
        // modification time.
        return sa != sb ? sa > sb : a.modifiedNs > b.modifiedNs;
    });
    // A save that cannot be read (cut short, damaged) gives way to the one
    // before it.
    for (const LocalBookFile& file : files) {
        core::Buffer bytes;
        if (!book::ReadWholeFile(folder / file.fileName, bytes) || !book::DecryptLocalData(bytes)) {
            continue;
        }
        const std::unique_ptr<book::CBook> loaded = book::BookFromXml(book::PlainText(bytes));
        if (!loaded) {
            continue;
        }
        publishing::BookStatistics statistics;
        statistics.Compute(*loaded);
        BookCounts counts;
        counts.chapters = static_cast<int>(statistics.Chapters().size());
        counts.characters = statistics.Totals().characters;
        counts.options = statistics.Totals().options;
        return counts;
    }
    return std::nullopt;
}

} // namespace library
