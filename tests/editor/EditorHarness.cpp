/*
 * Builds a test editor from real parts and checks the rules every editor state must keep. The
 * harness owns a temporary save folder, a local book store inside it, a save target over that
 * store, and a wrapper target that can fail saves on demand; it also owns scripted dialogs and a
 * fixed book-list entry, and hands all of these to the engine as its environment. Test helpers
 * open books, run context-menu commands and inspect or tamper with pending saves. CheckInvariants
 * walks the open book's links, jump maps, layout, chapter bands, open-end index and XML round
 * trip, and returns the first broken rule as text, or "" when all hold.
 */
#include "tests/editor/EditorHarness.h"

#include "book/BookXml.h"
#include "book/FileAccess.h"
#include "book/LocalCipher.h"
#include "editor/NodeKey.h"
#include "support/core/Buffer.h"
#include "tests/editor/BookNotation.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace editortest {

using book::BookItem;

editor::BookListEntry LongFormEntry() {
    editor::BookListEntry entry;
    // Type 1 marks a long-form book and type 0 a single piece. The header's default constructor
    // argument uses the long-form entry.
    entry.type = 1;
    return entry;
}

editor::BookListEntry SinglePieceEntry() {
    editor::BookListEntry entry;
    entry.type = 0;
    return entry;
}

EditorHarness::SaveFolder::SaveFolder() {
    std::error_code error;
    std::filesystem::path base = "/dev/shm";
    // /dev/shm is used only when it is a directory and writable. The error_code overload stops a
    // missing /dev/shm from throwing, so the check falls back to the system temp directory.
    if (!std::filesystem::is_directory(base, error) || access(base.c_str(), W_OK) != 0) {
        base = std::filesystem::temp_directory_path();
    }
    std::string pattern = (base / "taleloom-editor-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the buffer in place, so pattern then holds the real
    // folder name. That is why the path is read from pattern afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder for the local saves");
    }
    m_path = pattern;
}

EditorHarness::SaveFolder::~SaveFolder() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing if the folder is already gone or
    // cannot be removed.
    std::filesystem::remove_all(m_path, ignored);
}

EditorHarness::EditorHarness(std::optional<editor::BookListEntry> entry)
    : m_store(m_dir.Path() / "store", m_dir.Path() / "trash"), m_bookList(entry) {
    // Every UI-facing slot gets the scripted UI, and the save slot gets the flaky wrapper. Saves
    // made by the engine can therefore be failed with FailNextSaves.
    const editor::EditorEnvironment environment{m_ui, m_ui, m_ui, m_ui,    m_ui,
                                                m_ui, m_ui, m_ui, m_flaky, m_bookList};
    m_engine = std::make_unique<editor::EditorEngine>(environment, kMeasures);
    m_engine->SetAccount(kAccount);
    m_engine->SetClientRect(kClient);
}

void EditorHarness::Open(const std::string& notation) {
    Open(MakeBook(notation));
}

void EditorHarness::Open(std::unique_ptr<book::CBook> book) {
    // The XML is taken while this function still holds the book, before ownership moves into the
    // engine. It becomes the engine's first undo snapshot.
    std::string xml = book::BookToXml(book.get());
    m_engine->OpenBook(std::move(book), nullptr, 1, std::move(xml));
}

std::string EditorHarness::Describe() const {
    return editortest::Describe(*m_engine->Book());
}

std::string EditorHarness::Xml() const {
    return book::BookToXml(m_engine->Book());
}

void EditorHarness::Run(int key, Command command) {
    // The current node is set first, so the command acts on the box with this key.
    m_engine->SetCurrentNode(key);
    m_engine->OnCommand(command);
}

void EditorHarness::BlockSaves(bool blocked) {
    const std::filesystem::path accountFolder = m_store.AccountFolderPath(kAccount);
    // Unblocking also deletes the account folder and every pending save in it. Tests therefore see
    // no saves from before the call.
    std::filesystem::remove_all(accountFolder);
    if (blocked) {
        std::filesystem::create_directories(accountFolder.parent_path());
        // A plain file at the account folder's path stops the store from creating that folder, so
        // every save fails until BlockSaves(false) removes it.
        testkit::WriteText(accountFolder, "not a folder");
    }
}

int EditorHarness::PendingSaves() {
    // The count goes straight to the real target rather than through m_flaky, so FailNextSaves
    // does not change it.
    return m_target.CountPendingSaves(kAccount, m_engine->Book()->GetId());
}

std::string EditorHarness::NewestSaveText() {
    const std::int64_t id = m_engine->Book()->GetId();
    // The list is filtered to *.pbf files, and its first entry is the one read. No saves, a failed
    // read or a failed decrypt all give "".
    const auto files = m_store.ListFiles(kAccount, id, "*.pbf", true);
    if (files.empty()) {
        return {};
    }
    core::Buffer bytes;
    if (!book::ReadWholeFile(m_store.BookFolderPath(kAccount, id) / files.front().fileName,
                             bytes) ||
        !book::DecryptLocalData(bytes)) {
        return {};
    }
    return std::string(book::PlainText(bytes));
}

void EditorHarness::AddPendingSaves(int count) {
    for (int i = 0; i < count; ++i) {
        // Calls the store directly, bypassing both the engine and the flaky wrapper, so
        // FailNextSaves and the engine's own save logic have no effect here.
        m_store.SaveLocal(kAccount, m_engine->Book()->GetId(), m_engine->Book());
    }
}

namespace {

// Lists the tree links of an item: its next, its options or its continue. Jumps are not tree
// links, so a jump target is never a child here. Next and continue may add nullptr, which callers
// skip.
std::vector<const BookItem*> Children(const BookItem* item) {
    std::vector<const BookItem*> children;
    switch (item->Action()) {
    case book::kActionNext:
        children.push_back(item->Next());
        break;
    case book::kActionSelect:
        for (int i = 0; i < item->SelectCount(); ++i) {
            children.push_back(item->Select(i));
        }
        break;
    case book::kActionContinue:
        children.push_back(item->Continue());
        break;
    default:
        break;
    }
    return children;
}

} // namespace

std::string CheckChapterBands(const editor::TreeLayout& layout, const book::CBook& book) {
    const auto& bands = layout.ChapterBands();
    // A layout with no boxes passes only when it has no bands either.
    if (layout.BoxCount() == 0) {
        return bands.empty() ? "" : "bands without boxes";
    }
    if (bands.empty() || bands.begin()->first != 0) {
        return "the first band is not chapter 0's";
    }
    int expectedChapter = 0;
    const ui::Rect* previous = nullptr;
    // The bands must be numbered 0, 1, 2 and so on with no gap, and each must start exactly where
    // the one above ends. For example, with the title bottom at 40, bands {0:[50,200],
    // 1:[200,350]} pass, but a band 1 starting at 210 fails.
    for (const auto& [chapter, band] : bands) {
        const std::string name = "band " + std::to_string(chapter);
        if (chapter != expectedChapter++) {
            return name + " follows a missing chapter";
        }
        if (band.bottom <= band.top) {
            return name + " is empty or upside down";
        }
        // The first band must start strictly below the title box, while every later band must
        // touch its predecessor with no gap or overlap.
        if (previous == nullptr ? band.top <= layout.TitleBox().bottom
                                : band.top != previous->bottom) {
            return name + " does not start where the one above it ends";
        }
        previous = &band;
    }
    for (int key : layout.SortedKeys()) {
        // A box belongs to the chapter of the item that opens its group. A missing opener or an
        // unknown chapter both count as lying in no band.
        const BookItem* opener = book.FindItem(layout.GroupOf(key));
        const auto band = opener != nullptr ? bands.find(opener->Chapter()) : bands.end();
        if (band == bands.end()) {
            return "box " + std::to_string(key) + " is in no chapter's band";
        }
        const ui::Rect& box = *layout.FindBox(key);
        // Only the vertical extent is checked: the box's top and bottom must both fall inside the
        // band.
        if (box.top < band->second.top || box.bottom > band->second.bottom) {
            return "box " + std::to_string(key) + " lies outside the band of chapter " +
                   std::to_string(band->first);
        }
    }
    return {};
}

std::string CheckInvariants(const editor::EditorEngine& engine) {
    using namespace book;
    const CBook* book = engine.Book();
    if (book == nullptr) {
        return "no book";
    }
    auto label = [](const BookItem* item) { return "item " + std::to_string(item->Index()); };

    // Links and parents.
    for (int position = 0; position < book->GetItemCount(); ++position) {
        const BookItem* item = book->GetItemAt(position);
        // Each item in the positional list must also be what the index lookup returns, so the list
        // and the index cannot drift apart.
        if (book->FindItem(item->Index()) != item) {
            return label(item) + " is listed but not found by its index";
        }
        std::set<const BookItem*> options;
        for (const BookItem* child : Children(item)) {
            if (child == nullptr) {
                continue;
            }
            if (!book->Contains(child)) {
                return label(item) + " links to an item that is not in the book";
            }
            if (child->Parent() != item) {
                return label(child) + " does not name " + label(item) + " as its parent";
            }
            // A set of the children seen so far catches a branch that lists the same option twice.
            if (!options.insert(child).second) {
                return label(item) + " has an option twice";
            }
        }
        if (item->Action() == kActionSelect && item->SelectCount() > kMaxSelects) {
            return label(item) + " has a fifth option";
        }
        if (const BookItem* parent = item->Parent()) {
            if (!book->Contains(parent)) {
                return label(item) + " names a parent that is not in the book";
            }
            // This is the reverse of the parent check above. Together they make parent pointers
            // and tree links mirror each other exactly.
            const auto siblings = Children(parent);
            if (std::find(siblings.begin(), siblings.end(), item) == siblings.end()) {
                return label(item) + " names a parent that does not link to it";
            }
        }
        if (item->Action() == kActionJump && item->Jump() != nullptr &&
            !book->Contains(item->Jump())) {
            return label(item) + " jumps to an item that is not in the book";
        }
    }

    // Jump bookkeeping.
    std::map<int, int> jumps;
    // For example, if items 3 and 5 both jump to 9, jumps becomes {3:9, 5:9} and reverse becomes
    // {9:{3,5}}. Both must equal the book's stored maps exactly.
    std::map<int, std::set<int>> reverse;
    for (int position = 0; position < book->GetItemCount(); ++position) {
        const BookItem* item = book->GetItemAt(position);
        if (item->Action() == kActionJump && item->Jump() != nullptr) {
            jumps[item->Index()] = item->Jump()->Index();
            reverse[item->Jump()->Index()].insert(item->Index());
        }
    }
    if (jumps != book->GetJumpMap()) {
        return "the jump map does not match the jump links";
    }
    if (reverse != book->GetReverseJumpMap()) {
        return "the reverse jump map does not match the jump links";
    }

    // Every reachable item placed exactly once, with the proxies of its jumps.
    std::set<int> expected;
    std::vector<const BookItem*> pending;
    // The walk is a depth-first search over tree links from the first item. A book whose first
    // index finds no item expects an empty layout.
    if (const BookItem* root = book->FindItem(book->GetFirstIndex())) {
        pending.push_back(root);
    }
    std::unordered_set<const BookItem*> seen;
    while (!pending.empty()) {
        const BookItem* item = pending.back();
        pending.pop_back();
        // Reaching an item a second time means two links share it or the links form a loop, and
        // either breaks the tree.
        if (!seen.insert(item).second) {
            return label(item) + " is reached twice";
        }
        expected.insert(item->Index());
        if (item->Action() == kActionJump && item->Jump() != nullptr) {
            // A reachable jumping item needs its own box plus a proxy box under the key ProxyKey
            // gives for its index.
            expected.insert(editor::ProxyKey(item->Index()));
        }
        for (const BookItem* child : Children(item)) {
            if (child != nullptr) {
                pending.push_back(child);
            }
        }
    }
    const std::vector<int>& placed = engine.Layout().SortedKeys();
    // The set comparison alone would hide a key placed twice, so the sizes are compared as well.
    if (std::set<int>(placed.begin(), placed.end()) != expected ||
        placed.size() != expected.size()) {
        return "the layout does not place exactly the reachable items and their jumps";
    }

    if (std::string bands = CheckChapterBands(engine.Layout(), *book); !bands.empty()) {
        return bands;
    }

    // The open ends are those of the book as it is.
    editor::OpenEndIndex fresh;
    // A fresh index is built from scratch and compared with the engine's, which catches any
    // incremental update that went out of step with the book.
    fresh.Rebuild(*book);
    if (fresh.Entries() != engine.OpenEnds().Entries()) {
        return "the open ends are not those of the book";
    }

    // The XML text round trip.
    const std::string first = BookToXml(book);
    std::string reason;
    // The first load may change the text by dropping empty actions, so the fixed-point test starts
    // from the second write. Writing, loading and writing again must then reproduce that text
    // exactly.
    const auto loaded = BookFromXml(first, &reason);
    if (!loaded) {
        return "the XML text does not load: " + reason;
    }
    const std::string second = BookToXml(loaded.get());
    const auto again = BookFromXml(second);
    if (!again || BookToXml(again.get()) != second) {
        return "writing and loading the XML text is not a fixed point";
    }
    // The only difference the first load may make: empty next, jump and
    // select actions become no action.
    for (int position = 0; position < book->GetItemCount(); ++position) {
        const BookItem* item = book->GetItemAt(position);
        const BookItem* copy = loaded->FindItem(item->Index());
        if (copy == nullptr || copy->Context() != item->Context() ||
            copy->Extend() != item->Extend() || copy->Type() != item->Type()) {
            return label(item) + " does not come back from its XML text";
        }
        // For example, a select item with zero options must come back as kActionNone, while one
        // with two options must come back as a select.
        const bool empty = (item->Action() == kActionNext && item->Next() == nullptr) ||
                           (item->Action() == kActionJump && item->Jump() == nullptr) ||
                           (item->Action() == kActionSelect && item->SelectCount() == 0);
        const int action = empty ? kActionNone : item->Action();
        if (copy->Action() != action) {
            return label(item) + " comes back from its XML text with another action";
        }
    }
    return {};
}

} // namespace editortest
