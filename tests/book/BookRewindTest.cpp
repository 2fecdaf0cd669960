// Taking a book back to an earlier text from the lines that differ: the book
// must end as the earlier text reads, or be left alone when the change is
// beyond a rewind.

#include "book/BookRewind.h"

#include "book/BookXml.h"
#include "tests/common/BookGenerator.h"
#include "tests/common/BookState.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using book::BookRewind;
using book::CBook;

namespace rewindtest {

using Result = BookRewind::Result;

// Returns views into `text`, so `text` must outlive the vector. Lines are split on '\n' only, so a
// '\r' stays on its line. A trailing newline adds no empty last line, because the loop stops once
// `start` reaches the size. "a\n\nb" gives "a", "" and "b". Empty text gives no lines at all.
std::vector<std::string_view> LinesOf(const std::string& text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(std::string_view(text).substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The item at `position` of the list whose action is `action`, or the first
// such one after it.
book::BookItem* WithAction(CBook& book, int action, int position = 0) {
    // The search runs in list position from `position` onward, not by item index.
    for (int i = position; i < book.GetItemCount(); ++i) {
        if (book.GetItemAt(i)->Action() == action) {
            return book.GetItemAt(i);
        }
    }
    return nullptr;
}

// One change made to a generated book: `name` labels failures and `edit` makes the change.
struct Case {
    const char* name;
    std::function<void(CBook&)> edit;
};

// Rewinds the book of `to` (as the editor holds it: read, then numbered) to
// the text `from`, and checks it ends as `from` reads.
void Rewind(const std::string& name, const std::string& from, const std::string& to) {
    // Loading is followed by RenumberChapters, which gives the book the numbered form the editor
    // holds. The structure revision is taken afterwards, so later only Apply's own structural
    // changes show up as a new revision.
    std::unique_ptr<CBook> book = book::BookFromXml(to);
    ASSERT_TRUE(book) << name;
    book->RenumberChapters();
    const std::uint64_t revision = book->GetStructureRevision();
    // Apply receives the line lists of both texts plus the whole earlier text. The views from
    // LinesOf(from) point into `from`, which the caller keeps alive for the whole call.
    ASSERT_EQ(BookRewind::Apply(*book, LinesOf(from), LinesOf(to), from), Result::Applied) << name;
    // Chapters are renumbered again only when Apply changed the structure. A rewind that touches
    // only texts leaves the revision, and the chapter numbers, as they are.
    if (book->GetStructureRevision() != revision) {
        book->RenumberChapters();
    }
    // The rewound book must match the whole state of a book freshly read from `from`, not just its
    // written text.
    EXPECT_EQ(testkit::BookState(*book), testkit::FreshBookState(from)) << name;
}

// Each change is made to generated books of 12, 90 and 400 items, all with seed 3. It is then
// rewound both ways: undo takes the changed text back to the original, and redo takes the original
// forward again.
TEST(BookRewind, EndsAsTheEarlierTextReads) {
    const std::vector<Case> cases = {
        {"text of one item", [](CBook& b) { b.SetText(b.GetItemAt(7), "改过的 & <新> 文字\r\n"); }},
        {"extend of one item",
         [](CBook& b) { b.SetExtend(b.GetItemAt(3), "{\"type\":\"wait\",\"time\":\"30\"}"); }},
        {"texts far apart",
         [](CBook& b) {
             b.SetText(b.GetItemAt(1), "头");
             b.SetText(b.GetItemAt(b.GetItemCount() - 2), "尾");
         }},
        {"a text added after an open end",
         [](CBook& b) {
             book::BookItem* end = WithAction(b, book::kActionNone);
             b.SetNext(end, b.CreateItem("新", book::kItemText, -1, end->Chapter()));
         }},
        {"a subtree deleted from the middle",
         [](CBook& b) {
             // In a small book there may be no such item at or after position 5. Then nothing
             // changes, and the rewind is between two identical texts.
             if (book::BookItem* branch = WithAction(b, book::kActionSelect, 5)) {
                 b.DeleteSubtree(branch->Index());
             }
         }},
        {"an option removed",
         [](CBook& b) {
             book::BookItem* branch = WithAction(b, book::kActionSelect);
             // A failed ASSERT inside this lambda returns from the lambda only, but it still marks
             // the test failed.
             ASSERT_NE(branch, nullptr);
             b.RemoveSelect(branch, branch->Select(branch->SelectCount() - 1));
         }},
        {"an option added",
         [](CBook& b) {
             book::BookItem* branch = WithAction(b, book::kActionSelect);
             ASSERT_NE(branch, nullptr);
             b.AddSelect(branch, b.CreateItem("选项", book::kItemOption, -1, 0));
         }},
        {"a jump retargeted",
         [](CBook& b) {
             if (book::BookItem* jump = WithAction(b, book::kActionJump)) {
                 b.SetJump(jump, b.GetItemAt(2));
             }
         }},
        {"a jump's target deleted",
         [](CBook& b) {
             book::BookItem* jump = WithAction(b, book::kActionJump);
             // The init-statement keeps `jump` and `target` scoped to the `if`. A target is
             // deleted only when it exists and has a parent.
             if (book::BookItem* target = jump != nullptr ? jump->Jump() : nullptr;
                 target != nullptr && target->Parent()) {
                 b.DeleteSubtree(target->Index());
             }
         }},
        {"a chapter end made",
         [](CBook& b) {
             book::BookItem* end = WithAction(b, book::kActionNone);
             // A chapter end is built the way MakeSample builds one: an option node whose continue
             // leads to a text in chapter 1.
             book::BookItem* chapterEnd = b.CreateItem("第1章结束！", book::kItemOption, -1, 0);
             b.SetNext(end, chapterEnd);
             b.SetContinue(chapterEnd, b.CreateItem("下一章", book::kItemText, -1, 1));
         }},
        {"the book renamed and completed",
         [](CBook& b) {
             b.SetName("新书名");
             b.SetComplete(true);
         }},
        {"the extend info", [](CBook& b) { b.SetExtendInfo("{\"sign\":\"3\"}"); }},
        {"a chapter named", [](CBook& b) { b.SetChapterName(0, "序章"); }},
        {"chapters named, then the last chapter cut off",
         [](CBook& b) {
             for (int chapter = 0; chapter < b.GetChapterCount(); ++chapter) {
                 b.SetChapterName(chapter, "第" + std::to_string(chapter) + "章");
             }
             if (book::BookItem* chapterEnd = WithAction(b, book::kActionContinue)) {
                 b.DeleteSubtree(chapterEnd->Index());
             }
         }},
        {"everything deleted but the first",
         [](CBook& b) {
             // The first item loses its action, and then every other item is removed, walking from
             // the back. Walking backwards means each removal leaves the positions still to be
             // visited unchanged.
             book::BookItem* first = b.FindItem(b.GetFirstIndex());
             b.SetActionType(first, book::kActionNone);
             for (int i = b.GetItemCount() - 1; i >= 0; --i) {
                 if (b.GetItemAt(i) != first) {
                     b.RemoveItem(b.GetItemAt(i)->Index());
                 }
             }
         }},
    };
    for (const int size : {12, 90, 400}) {
        for (const Case& c : cases) {
            std::unique_ptr<CBook> book = testkit::GenerateBook(size, 3);
            book->RenumberChapters();
            // Both texts are written after RenumberChapters. This makes them match the numbered
            // form that Rewind gives the book it loads.
            const std::string before = book::BookToXml(book.get());
            c.edit(*book);
            book->RenumberChapters();
            const std::string after = book::BookToXml(book.get());
            const std::string name = std::string(c.name) + " (" + std::to_string(size) + ")";
            Rewind("undo " + name, before, after);
            Rewind("redo " + name, after, before);
        }
    }
}

// For each refusal, Apply must return Untouched and the book's state must stay exactly as it was
// before the call.
TEST(BookRewind, LeavesWhatItCannotFollow) {
    std::unique_ptr<CBook> generated = testkit::GenerateBook(30, 5);
    const std::string text = book::BookToXml(generated.get());
    struct Refusal {
        const char* name;
        std::string earlier;
    };
    const std::vector<Refusal> refusals = {
        {"no earlier text", ""},
        {"another author's book",
         [&] {
             std::string earlier = text;
             // Inserting one character just past `author="` (8 characters) leaves the author's
             // name changed.
             const std::size_t at = earlier.find("author=\"");
             return earlier.insert(at + 8, "另");
         }()},
        {"an earlier text off the form",
         [&] {
             std::string earlier = text;
             // An XML comment before the items line still makes a well-formed document, but not in
             // the form the books are written in, and Apply refuses it.
             return earlier.insert(earlier.find("\t<items"), "<!-- -->\n");
         }()},
    };
    for (const Refusal& r : refusals) {
        std::unique_ptr<CBook> book = book::BookFromXml(text);
        const std::string before = testkit::BookState(*book);
        EXPECT_EQ(BookRewind::Apply(*book, LinesOf(r.earlier), LinesOf(text), r.earlier),
                  Result::Untouched)
            << r.name;
        EXPECT_EQ(testkit::BookState(*book), before) << r.name;
    }
}

} // namespace rewindtest
