// Random sessions: thousands of commands with random answers on random books.
// After every step the book and its layout keep their invariants
// (EditorHarness.h, CheckInvariants), the layout and the open ends the engine
// keeps are those made afresh from the book as it now is, and now and then
// the fast layout is checked against the rules as worded on the edited book.

#include "book/BookXml.h"
#include "editor/EditScript.h"
#include "editor/NodeKey.h"
#include "editor/OpenEndIndex.h"
#include "editor/TreeLayout.h"
#include "tests/common/BookGenerator.h"
#include "tests/common/BookState.h"
#include "tests/editor/BookNotation.h"
#include "tests/editor/EditorHarness.h"

#include <cstdlib>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

using editortest::EditorHarness;

namespace {

class Session {
public:
    Session(std::uint32_t seed, EditorHarness& harness)
        : m_random(seed), m_harness(harness), m_script(harness.Engine(), harness.Ui()) {}

    // One random step: a current node, answers, a command. Returns the
    // script lines it ran.
    std::string Step() {
        std::string lines;
        auto run = [&](const std::string& line) {
            lines += line + "\n";
            std::string error;
            EXPECT_TRUE(m_script.RunLine(line, error)) << line << ": " << error;
        };
        run("current " + std::to_string(PickKey()));
        if (Percent() < 4) {
            const int failures = 1 + Percent() % 3;
            lines += "# the next " + std::to_string(failures) + " saves fail\n";
            m_harness.FailNextSaves(failures);
        }
        for (int i = Percent() % 4; i > 0; --i) {
            run(Answer());
        }
        run(Command());
        m_harness.Ui().ClearAnswers();
        m_harness.FailNextSaves(0);
        return lines;
    }

private:
    int Percent() { return std::uniform_int_distribution<int>(0, 99)(m_random); }

    int PickKey() {
        const editor::EditorEngine& engine = m_harness.Engine();
        const int roll = Percent();
        if (roll < 3) {
            return -1;
        }
        if (roll < 8) {
            // Any index, including removed and unreached items.
            return std::uniform_int_distribution<int>(0, engine.Book()->GetNextId())(m_random);
        }
        const auto& keys = engine.Layout().SortedKeys();
        if (keys.empty()) {
            return -1;
        }
        // Recent nodes are the interesting ones: lean towards the end.
        const std::size_t count = keys.size();
        std::size_t at = std::uniform_int_distribution<std::size_t>(0, count - 1)(m_random);
        if (roll < 60 && count > 8) {
            at = count - 1 - std::uniform_int_distribution<std::size_t>(0, 7)(m_random);
        }
        return keys[at];
    }

    std::string Answer() {
        switch (Percent() % 7) {
        case 0:
            return Percent() < 70 ? "answer yes" : "answer no";
        case 1:
            return std::string("confirm ") + (Percent() < 80 ? "ok" : "cancel") +
                   (Percent() < 50 ? " checked" : " unchecked");
        case 2: {
            const int roll = Percent();
            if (roll < 10) {
                return "input-cancel";
            }
            if (roll < 15) {
                return "input x" + std::to_string(roll);
            }
            const int top = m_harness.Engine().Book()->GetNextId() + 1;
            return "input " + std::to_string(std::uniform_int_distribution<int>(0, top)(m_random));
        }
        case 3:
            if (Percent() < 15) {
                return "wait-values 25 0 0 a b";
            }
            return "wait-values " + std::to_string(Percent() % 3) + " " +
                   std::to_string(Percent() % 60) + " " + std::to_string(1 + Percent() % 59) +
                   " 等待中 推送了";
        case 4:
            return Percent() < 20 ? "wait-cancel" : "edit-text 新的一段\\r\\n第二行";
        case 5:
            return "answer ok";
        default:
            return "edit-cancel";
        }
    }

    std::string Command() {
        static const char* const kCommands[] = {
            "add-text",       "add-text", "add-branch 1", "add-branch 2", "add-branch 3",
            "add-branch 4",   "add-jump", "add-jump",     "add-wait",     "add-chapter-end",
            "add-branch-end", "delete",   "delete",       "delete",       "delete",
            "continue",       "undo",     "undo",         "add-chapter",  "edit",
            "edit-wait",
        };
        return kCommands[std::uniform_int_distribution<std::size_t>(0, std::size(kCommands) -
                                                                           1)(m_random)];
    }

    std::mt19937 m_random;
    EditorHarness& m_harness;
    editor::EditScript m_script;
};

void WholePasses(std::vector<ui::Rect>& row) {
    const int count = static_cast<int>(row.size());
    for (bool changed = true; changed;) {
        changed = false;
        for (int j = 0; j + 1 < count; ++j) {
            const int overlap =
                row[static_cast<std::size_t>(j)].right - row[static_cast<std::size_t>(j) + 1].left;
            if (overlap >= 0) {
                ui::Rect& moved = row[static_cast<std::size_t>(j > count / 2 ? j + 1 : j)];
                const int shift = j > count / 2 ? overlap + 20 : -(overlap + 20);
                moved.left += shift;
                moved.right += shift;
                changed = true;
            }
        }
    }
}

// The layout of the edited book, fast and as worded, box by box.
bool FastLayoutIsTheWordedOne(const book::CBook& book) {
    editor::TreeLayout fast;
    editor::TreeLayout worded;
    fast.Rebuild(book, editortest::kClient, editortest::kMeasures);
    worded.Rebuild(book, editortest::kClient, editortest::kMeasures, {&WholePasses, true});
    if (fast.SortedKeys() != worded.SortedKeys() || fast.ChapterBands() != worded.ChapterBands()) {
        return false;
    }
    for (int key : fast.SortedKeys()) {
        if (!(*fast.FindBox(key) == *worded.FindBox(key))) {
            return false;
        }
    }
    return true;
}

// What differs between the layout and open ends the engine kept over its
// edits and those made from scratch on its book as it now is; "" for nothing.
// The chapters are numbered afresh on a copy (numbering changes the book).
std::string KeptDiffersFromFresh(const editor::EditorEngine& engine) {
    const book::CBook& book = *engine.Book();
    std::unique_ptr<book::CBook> copy = book::BookFromXml(book::BookToXml(&book));
    if (!copy) {
        return "the book does not load from its own text";
    }
    copy->RenumberChapters();
    if (copy->GetChapterCount() != book.GetChapterCount()) {
        return "chapter count";
    }
    for (int position = 0; position < copy->GetItemCount(); ++position) {
        if (copy->GetItemAt(position)->Chapter() != book.GetItemAt(position)->Chapter()) {
            return "chapter of item " + std::to_string(copy->GetItemAt(position)->Index());
        }
    }
    editor::TreeLayout fresh;
    fresh.Rebuild(book, engine.ClientRect(), editortest::kMeasures);
    const editor::TreeLayout& kept = engine.Layout();
    if (fresh.SortedKeys() != kept.SortedKeys()) {
        return "placed keys";
    }
    for (int key : fresh.SortedKeys()) {
        if (!(*fresh.FindBox(key) == *kept.FindBox(key)) ||
            fresh.ParentOf(key) != kept.ParentOf(key) || fresh.GroupOf(key) != kept.GroupOf(key) ||
            fresh.RowOf(key) != kept.RowOf(key)) {
            return "box " + std::to_string(key);
        }
    }
    if (fresh.Rows() != kept.Rows() || fresh.ChapterStarts() != kept.ChapterStarts() ||
        fresh.ChapterBands() != kept.ChapterBands() || !(fresh.TitleBox() == kept.TitleBox()) ||
        fresh.ExtentLeft() != kept.ExtentLeft() || fresh.ExtentRight() != kept.ExtentRight()) {
        return "rows, chapters or extent";
    }
    editor::OpenEndIndex ends;
    ends.Rebuild(book);
    if (ends.Entries() != engine.OpenEnds().Entries()) {
        std::ostringstream text;
        text << "open ends: kept";
        for (const auto& [index, kind] : engine.OpenEnds().Entries()) {
            text << " " << index << ":" << kind;
        }
        text << ", fresh";
        for (const auto& [index, kind] : ends.Entries()) {
            text << " " << index << ":" << kind;
        }
        return text.str();
    }
    return "";
}

// A book's state without the lines of actions that name no item (a branch
// whose options are all gone, a next or jump whose target is gone): the book
// keeps their kind, its text reads them back as no action.
std::string WithoutEmptyActions(const std::string& state) {
    std::istringstream in(state);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line == "\t<actions>" || line == "\t</actions>" || line == "\t<actions />") {
            continue;
        }
        if (line.find("<action ") != std::string::npos &&
            (line.find(" select=\"0\"") != std::string::npos ||
             line.find(" next=\"-1\"") != std::string::npos ||
             line.find(" jump=\"-1\"") != std::string::npos)) {
            continue;
        }
        out += line + "\n";
    }
    return out;
}

// The first line where two texts differ, from both; "" for equal texts.
std::string FirstDifference(const std::string& a, const std::string& b) {
    std::istringstream left(a);
    std::istringstream right(b);
    std::string leftLine;
    std::string rightLine;
    for (int line = 1;; ++line) {
        const bool moreLeft = static_cast<bool>(std::getline(left, leftLine));
        const bool moreRight = static_cast<bool>(std::getline(right, rightLine));
        if (!moreLeft && !moreRight) {
            return "";
        }
        if (moreLeft != moreRight || leftLine != rightLine) {
            return "line " + std::to_string(line) + ":\n  " + (moreLeft ? leftLine : "(end)") +
                   "\n  " + (moreRight ? rightLine : "(end)");
        }
    }
}

// TALELOOM_EDITOR_SESSIONS=N runs N sessions instead, for a longer search.
int Sessions() {
    const char* text = std::getenv("TALELOOM_EDITOR_SESSIONS");
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 20;
}

TEST(EditorProperties, RandomSessionsKeepTheInvariants) {
    const int kSessions = Sessions();
    constexpr int kSteps = 110;
    int commands = 0;
    for (std::uint32_t seed = 1; seed <= static_cast<std::uint32_t>(kSessions); ++seed) {
        std::mt19937 random(seed * 7919U);
        const bool singlePiece = seed % 5 == 0;
        EditorHarness harness(singlePiece ? editortest::SinglePieceEntry()
                                          : editortest::LongFormEntry());
        if (seed % 4 == 0) {
            harness.Open("0t");
        } else {
            harness.Open(
                testkit::GenerateBook(std::uniform_int_distribution<int>(10, 90)(random), seed));
        }
        ASSERT_EQ(editortest::CheckInvariants(harness.Engine()), "") << "seed " << seed;
        Session session(seed, harness);
        std::string log;
        for (int step = 0; step < kSteps; ++step) {
            log += session.Step();
            ++commands;
            const std::string broken = editortest::CheckInvariants(harness.Engine());
            ASSERT_EQ(broken, "") << "seed " << seed << ", step " << step << ", after:\n" << log;
            ASSERT_EQ(KeptDiffersFromFresh(harness.Engine()), "")
                << "seed " << seed << ", step " << step << ", after:\n"
                << log;
            // Undo takes the book back in place; saved or restored, it must
            // be what its last saved text reads as (but for actions that name
            // no item).
            if (!harness.Engine().IsModified() && !harness.Engine().History().LastSnapshotEmpty()) {
                ASSERT_EQ(FirstDifference(
                              WithoutEmptyActions(testkit::BookState(*harness.Engine().Book())),
                              WithoutEmptyActions(testkit::FreshBookState(
                                  harness.Engine().History().LastSnapshot()))),
                          "")
                    << "seed " << seed << ", step " << step << ", after:\n"
                    << log;
            }
            if (step % 5 == 0) {
                ASSERT_TRUE(FastLayoutIsTheWordedOne(*harness.Engine().Book()))
                    << "seed " << seed << ", step " << step << ", after:\n"
                    << log;
            }
            if (log.size() > 4000) {
                log.erase(0, log.size() - 2000); // keep the last steps for the report
            }
        }
    }
    EXPECT_EQ(commands, kSessions * kSteps);
}

} // namespace
