// The self-review checker over generated books with a 5 000-word forbidden
// list: the whole check with the one-pass word matcher, the word search alone
// with that matcher, and the same search word by word (the naive scan).

#include "publishing/CBookReviewChecker.h"
#include "publishing/ForbiddenWordMatcher.h"
#include "tests/common/BookGenerator.h"

#include <map>
#include <memory>
#include <random>

#include <benchmark/benchmark.h>

namespace {

// Two- and three-character CJK words from a fixed stream; a few of them turn
// up in generated texts, most do not.
const std::vector<std::string>& Words() {
    static const std::vector<std::string> words = [] {
        // Seed 7 makes the list the same in every run; it may hold repeated words.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> length(2, 3);
        // Every code point in this range takes three bytes in UTF-8, encoded below as 1110xxxx
        // 10xxxxxx 10xxxxxx; for example 0x4E00 gives E4 B8 80.
        std::uniform_int_distribution<char32_t> character(0x4E00, 0x4FFF);
        std::vector<std::string> list;
        for (int w = 0; w < 5000; ++w) {
            std::string word;
            for (int k = length(random); k > 0; --k) {
                const char32_t c = character(random);
                word += static_cast<char>(0xE0 | (c >> 12));
                word += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                word += static_cast<char>(0x80 | (c & 0x3F));
            }
            list.push_back(std::move(word));
        }
        return list;
    }();
    return words;
}

const book::CBook& BookFor(int size) {
    // One book per size, generated on the first call outside any timing. The map keeps each book
    // at a stable address.
    static std::map<int, std::unique_ptr<book::CBook>> books;
    auto& slot = books[size];
    if (!slot) {
        slot = testkit::GenerateBook(size);
    }
    return *slot;
}

void BM_ReviewCheck(benchmark::State& state) {
    const book::CBook& book = BookFor(static_cast<int>(state.range(0)));
    publishing::ReviewRules rules;
    rules.reviewXml = "<review_long charactercount='2000' selectcount='8'/>";
    rules.words = Words();
    publishing::CBookReviewChecker checker(rules);
    for (auto _ : state) {
        // Covers every chapter from 0 to the last; the rows pointer is kept so the work is not
        // optimised away.
        checker.Check(&book, true, 0, book.GetChapterCount() - 1, publishing::kPurposeReview);
        benchmark::DoNotOptimize(checker.Rows().data());
    }
}

void BM_WordSearchMatcher(benchmark::State& state) {
    const book::CBook& book = BookFor(static_cast<int>(state.range(0)));
    const publishing::ForbiddenWordMatcher matcher(Words());
    for (auto _ : state) {
        std::size_t found = 0;
        for (int n = 0; n < book.GetItemCount(); ++n) {
            // Adds up the number of matches Find returns for each item.
            found += matcher.Find(book.GetItemAt(n)->Context()).size();
        }
        benchmark::DoNotOptimize(found);
    }
}

void BM_WordSearchNaive(benchmark::State& state) {
    const book::CBook& book = BookFor(static_cast<int>(state.range(0)));
    const std::vector<std::string>& words = Words();
    for (auto _ : state) {
        std::size_t found = 0;
        for (int n = 0; n < book.GetItemCount(); ++n) {
            const std::string& text = book.GetItemAt(n)->Context();
            for (const std::string& word : words) {
                // Counts each word at most once per item, so this total can differ from the
                // matcher's.
                found += text.find(word) != std::string::npos ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(BM_ReviewCheck)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordSearchMatcher)->Arg(50000)->Unit(benchmark::kMillisecond);
// One iteration only: 5000 finds for each item of 50000 items.
BENCHMARK(BM_WordSearchNaive)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
