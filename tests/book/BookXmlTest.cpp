/*
 * Checks BookToXml and BookFromXml against each other and against fixed expectations. MakeSample's
 * book must write the golden text kSampleXml, and loading that text must write it back unchanged.
 * Small hand-made documents, mostly built with Wrap, show what the loader accepts and normalises,
 * and what it refuses with a reason. Generated books must round-trip, and BookToXml's bytes must
 * equal those pugixml writes for a document PugixmlText builds from the same book. Far item
 * indexes and the saved fuzz inputs, replayed through fuzz::FuzzBookText, are checked last.
 */
#include "book/BookXml.h"

#include "book/JsonValues.h"
#include "fuzz/BookFuzzEntries.h"
#include "tests/common/BookGenerator.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace book;

namespace {

// Every kind of node and action, a chapter title and texts that need escaping.
std::unique_ptr<CBook> MakeSample() {
    // The name and author contain '&', '<', '>' and quotes. The golden text shows how they are
    // written: '&' as &amp;, '<' as &lt;, '"' as &quot;, and '>' left as it is.
    auto b = std::make_unique<CBook>(42, "雨夜 & <来客>", "青\"石\"");
    // Items are numbered 0 to 6 in the order they are created, as their index attributes in
    // kSampleXml show.
    BookItem* root = b->CreateItem("开启剧情", kItemText, -1, 0);
    // The carriage return, line feed and tab are written as the character references &#13;, &#10;
    // and &#09;.
    BookItem* branch = b->CreateItem("第一段\r\n第二行\t缩进", kItemText, -1, 0);
    BookItem* o1 = b->CreateItem("“双击添加选项文字”1", kItemOption, -1, 0);
    BookItem* o2 = b->CreateItem("“双击添加选项文字”2", kItemOption, -1, 0);
    BookItem* end = b->CreateItem("END！\r\n（支线结束）", kItemText, -1, 0);
    BookItem* chapterEnd = b->CreateItem("第1章结束！", kItemOption, -1, 0);
    BookItem* next = b->CreateItem("新的一章", kItemText, -1, 1);
    b->SetNext(root, branch);
    b->AddSelect(branch, o1);
    b->AddSelect(branch, o2);
    b->SetNext(o1, end);
    // A branch end is written as action type 3 with no target attribute.
    b->SetActionType(end, kActionBranchEnd);
    b->SetNext(o2, chapterEnd);
    b->SetContinue(chapterEnd, next);
    // This jump back to the root is why IsJumpTarget holds for item 0 after loading.
    b->SetJump(next, root);
    std::string extend;
    // The golden extend lists "time" before "type", although "type" is set first.
    SetJsonValue(extend, "type", "wait");
    SetJsonValue(extend, "time", "60");
    b->SetExtend(next, extend);
    b->SetExtendInfo(R"({"penname":"青石"})");
    // RenumberChapters must run before SetChapterName(1): item 6 is created in chapter 1, and the
    // golden text writes chapter 1's name.
    b->RenumberChapters();
    b->SetChapterName(1, "第二章");
    return b;
}

// In this text, item type 0 is a text and type 1 an option. Action type 1 is next, 2 is select, 3
// is branch end, 4 is jump and 5 is continue. Items count 7 and currentindex 7, one past the
// highest index.
const char kSampleXml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
    "<book id=\"42\" name=\"雨夜 &amp; &lt;来客>\" author=\"青&quot;石&quot;\" first=\"0\" "
    "complete=\"false\">\n"
    "\t<items count=\"7\" currentindex=\"7\">\n"
    "\t\t<item index=\"0\" chapter=\"0\" type=\"0\" context=\"开启剧情\" extend=\"\" />\n"
    "\t\t<item index=\"1\" chapter=\"0\" type=\"0\" "
    "context=\"第一段&#13;&#10;第二行&#09;缩进\" extend=\"\" />\n"
    "\t\t<item index=\"2\" chapter=\"0\" type=\"1\" context=\"“双击添加选项文字”1\" extend=\"\" "
    "/>\n"
    "\t\t<item index=\"3\" chapter=\"0\" type=\"1\" context=\"“双击添加选项文字”2\" extend=\"\" "
    "/>\n"
    "\t\t<item index=\"4\" chapter=\"0\" type=\"0\" context=\"END！&#13;&#10;（支线结束）\" "
    "extend=\"\" />\n"
    "\t\t<item index=\"5\" chapter=\"0\" type=\"1\" context=\"第1章结束！\" extend=\"\" />\n"
    "\t\t<item index=\"6\" chapter=\"1\" type=\"0\" context=\"新的一章\" "
    "extend=\"{&quot;time&quot;:&quot;60&quot;,&quot;type&quot;:&quot;wait&quot;}\" />\n"
    "\t</items>\n"
    "\t<actions>\n"
    "\t\t<action index=\"0\" type=\"1\" next=\"1\" />\n"
    "\t\t<action index=\"1\" type=\"2\" select=\"2\" select_0=\"2\" select_1=\"3\" />\n"
    "\t\t<action index=\"2\" type=\"1\" next=\"4\" />\n"
    "\t\t<action index=\"3\" type=\"1\" next=\"5\" />\n"
    "\t\t<action index=\"4\" type=\"3\" />\n"
    "\t\t<action index=\"5\" type=\"5\" continue=\"6\" />\n"
    "\t\t<action index=\"6\" type=\"4\" jump=\"0\" />\n"
    "\t</actions>\n"
    "\t<chapters>\n"
    "\t\t<chapter index=\"1\" name=\"第二章\" />\n"
    "\t</chapters>\n"
    "\t<extendinfos extendinfo=\"{&quot;penname&quot;:&quot;青石&quot;}\" />\n"
    "</book>\n";

// A minimal book with a fixed id, name, author and first. `items`, `actions` and `rest` are placed
// inside it in that order. It has no complete attribute, and no extendinfos unless `rest` adds
// one.
std::string Wrap(const std::string& items, const std::string& actions,
                 const std::string& rest = "") {
    return "<?xml version=\"1.0\"?><book id=\"1\" name=\"n\" author=\"a\" first=\"0\">" + items +
           actions + rest + "</book>";
}

} // namespace

TEST(BookXml, WritesTheGoldenText) {
    EXPECT_EQ(BookToXml(MakeSample().get()), kSampleXml);
}

TEST(BookXml, GoldenTextLoadsAndWritesBackUnchanged) {
    std::string reason;
    const auto loaded = BookFromXml(kSampleXml, &reason);
    ASSERT_TRUE(loaded) << reason;
    // The character references read back as the raw "\r\n" and tab.
    EXPECT_EQ(loaded->GetText(loaded->FindItem(1)), "第一段\r\n第二行\t缩进");
    EXPECT_EQ(loaded->GetChapterCount(), 2);
    EXPECT_EQ(loaded->GetChapterName(1), "第二章");
    EXPECT_TRUE(loaded->IsJumpTarget(loaded->FindItem(0)));
    EXPECT_EQ(BookToXml(loaded.get()), kSampleXml);
}

TEST(BookXml, NullBookWritesNothing) {
    EXPECT_EQ(BookToXml(nullptr), "");
}

// A book with no items writes self-closing items and actions elements, with first set to -1.
// Loading it still gives one chapter.
TEST(BookXml, EmptyBook) {
    CBook empty(3, "", "");
    const std::string text = BookToXml(&empty);
    EXPECT_NE(text.find("<items count=\"0\" currentindex=\"0\" />"), std::string::npos) << text;
    EXPECT_NE(text.find("<actions />"), std::string::npos);
    EXPECT_NE(text.find("first=\"-1\""), std::string::npos);
    const auto loaded = BookFromXml(text);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetChapterCount(), 1);
    EXPECT_EQ(loaded->GetFirstIndex(), -1);
}

TEST(BookXml, LoaderToleratesAndNormalises) {
    struct Case {
        const char* name;
        std::string xml;
        const char* mustContain; // in the rewritten text
        const char* mustNotContain;
    };
    // This text declares items 0, 1 and 2, with currentindex 3.
    const std::string twoItems = "<items currentindex=\"3\"><item index=\"0\"/><item index=\"1\"/>"
                                 "<item index=\"2\"/></items>";
    // An action with next -1 is dropped, leaving an open end, but continue -1 is kept. Options
    // keep the order of their select_ attributes, and unknown attributes such as button_0 are
    // dropped. A select of 0 adds no action. Actions with an unknown, empty or missing type are
    // skipped, even at index 99, which names no item. A chapter name beyond the chapter count is
    // dropped. An id of 3000000000 is clamped to 2147483647, "0x10" reads as 16, a missing
    // extendinfos is written empty, and complete="yes" reads as true.
    const Case cases[] = {
        {"next -1 loads as an open end",
         Wrap(twoItems, "<actions><action index=\"0\" type=\"1\" "
                        "next=\"-1\"/></actions>"),
         "<actions />", "next="},
        {"continue -1 keeps the chapter end",
         Wrap(twoItems, "<actions><action index=\"0\" "
                        "type=\"5\" continue=\"-1\"/></actions>"),
         "<action index=\"0\" type=\"5\" continue=\"-1\" />", nullptr},
        {"two options in order",
         Wrap(twoItems, "<actions><action index=\"0\" type=\"2\" select=\"2\" select_0=\"2\" "
                        "select_1=\"1\" button_0=\"x\"/></actions>"),
         "select=\"2\" select_0=\"2\" select_1=\"1\" />", "button_"},
        {"select 0 adds nothing",
         Wrap(twoItems, "<actions><action index=\"0\" type=\"2\" "
                        "select=\"0\"/></actions>"),
         "<actions />", nullptr},
        {"unknown and empty action types are skipped",
         Wrap(twoItems, "<actions><action index=\"0\" type=\"9\"/><action index=\"99\" "
                        "type=\"\"/><action index=\"99\"/></actions>"),
         "<actions />", nullptr},
        {"chapter title beyond the chapter count is dropped",
         Wrap(twoItems, "",
              "<chapters><chapter index=\"1\" name=\"x\"/><chapter index=\"0\" "
              "name=\"y\"/></chapters>"),
         "<chapter index=\"0\" name=\"y\" />", "name=\"x\""},
        {"large id is clamped", "<book id=\"3000000000\"><items/></book>", "id=\"2147483647\"",
         nullptr},
        {"hexadecimal numbers", "<book id=\"0x10\"><items/></book>", "id=\"16\"", nullptr},
        {"missing extendinfos gives an empty one", Wrap(twoItems, ""), "extendinfo=\"\"", nullptr},
        {"complete reads the first character", "<book complete=\"yes\"><items/></book>",
         "complete=\"true\"", nullptr},
    };
    // Each document is loaded and written back, and the checks look at the rewritten text, not at
    // the input.
    for (const Case& c : cases) {
        std::string reason;
        const auto loaded = BookFromXml(c.xml, &reason);
        ASSERT_TRUE(loaded) << c.name << ": " << reason;
        const std::string text = BookToXml(loaded.get());
        EXPECT_NE(text.find(c.mustContain), std::string::npos) << c.name << "\n" << text;
        if (c.mustNotContain != nullptr) {
            EXPECT_EQ(text.find(c.mustNotContain), std::string::npos) << c.name << "\n" << text;
        }
    }
}

// These are refused: text that is not XML, empty text, the wrong root, a missing items element, an
// index equal to currentindex or negative, an action naming item 9 when only items 0 to 5 exist,
// an option naming a missing item, a repeated option and a fifth option.
TEST(BookXml, LoaderRefuses) {
    const std::string items = "<items currentindex=\"6\"><item index=\"0\"/><item index=\"1\"/>"
                              "<item index=\"2\"/><item index=\"3\"/><item index=\"4\"/>"
                              "<item index=\"5\"/></items>";
    const std::pair<const char*, std::string> cases[] = {
        {"not XML", "<book><items>"},
        {"empty text", ""},
        {"no book element", "<books><items/></books>"},
        {"no items element", "<book/>"},
        {"index equal to currentindex",
         "<book><items currentindex=\"1\"><item index=\"1\"/></items></book>"},
        {"negative index", "<book><items currentindex=\"1\"><item index=\"-1\"/></items></book>"},
        {"action for a missing item",
         Wrap(items, "<actions><action index=\"9\" type=\"3\"/></actions>")},
        {"option naming no item",
         Wrap(items, "<actions><action index=\"0\" type=\"2\" select=\"1\" "
                     "select_0=\"9\"/></actions>")},
        {"repeated option",
         Wrap(items, "<actions><action index=\"0\" type=\"2\" select=\"2\" select_0=\"1\" "
                     "select_1=\"1\"/></actions>")},
        {"fifth option",
         Wrap(items, "<actions><action index=\"0\" type=\"2\" select=\"5\" select_0=\"1\" "
                     "select_1=\"2\" select_2=\"3\" select_3=\"4\" select_4=\"5\"/></actions>")},
    };
    for (const auto& [name, xml] : cases) {
        std::string reason;
        EXPECT_EQ(BookFromXml(xml, &reason), nullptr) << name;
        // A reason is required whenever the input was not empty. Empty input may come back with no
        // reason.
        EXPECT_FALSE(reason.empty() && !xml.empty()) << name;
    }
}

// The loader stops at the first zero byte. The five zeros and the text after them leave the result
// the same as the golden text.
TEST(BookXml, ReadsUpToTheFirstZeroByte) {
    std::string text = kSampleXml;
    text.append(5, '\0');
    text += "garbage";
    const auto loaded = BookFromXml(text);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(BookToXml(loaded.get()), kSampleXml);
}

// Both items with index 0 are kept in the count, but FindItem(0) finds the one read later.
TEST(BookXml, DuplicateIndexesLetTheLaterItemWin) {
    const auto loaded = BookFromXml("<book><items currentindex=\"1\"><item index=\"0\" "
                                    "context=\"old\"/><item index=\"0\" context=\"new\"/>"
                                    "</items></book>");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetItemCount(), 2);
    EXPECT_EQ(loaded->GetText(loaded->FindItem(0)), "new");
}

// Each size, from a single item to 3000, is generated with three seeds. The loaded book must write
// the same text and keep the generated book's item count, jump map and chapter count.
TEST(BookXml, GeneratedBooksRoundTrip) {
    for (const int size : {1, 50, 3000}) {
        for (const std::uint32_t seed : {1u, 2u, 3u}) {
            const auto book = testkit::GenerateBook(size, seed);
            const std::string text = BookToXml(book.get());
            const auto loaded = BookFromXml(text);
            ASSERT_TRUE(loaded) << size << "/" << seed;
            EXPECT_EQ(BookToXml(loaded.get()), text) << size << "/" << seed;
            EXPECT_EQ(loaded->GetItemCount(), book->GetItemCount());
            EXPECT_EQ(loaded->GetJumpMap(), book->GetJumpMap());
            EXPECT_EQ(loaded->GetChapterCount(), book->GetChapterCount());
        }
    }
}

namespace {

// The book's text as pugixml writes a document of the same nodes: the form
// BookToXml writes directly.
std::string PugixmlText(const CBook& book) {
    // Builds the node tree BookToXml writes: a declaration, the book attributes in BookToXml's
    // order, and items with count and currentindex, the latter taken from GetNextId.
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    declaration.append_attribute("standalone").set_value("no");
    pugi::xml_node root = document.append_child("book");
    // The cast selects a 64-bit integer overload of set_value.
    root.append_attribute("id").set_value(static_cast<long long>(book.GetId()));
    root.append_attribute("name").set_value(book.GetName().c_str());
    root.append_attribute("author").set_value(book.GetAuthor().c_str());
    root.append_attribute("first").set_value(book.GetFirstIndex());
    root.append_attribute("complete").set_value(book.GetComplete() ? "true" : "false");
    pugi::xml_node items = root.append_child("items");
    items.append_attribute("count").set_value(book.GetItemCount());
    items.append_attribute("currentindex").set_value(book.GetNextId());
    pugi::xml_node actions = root.append_child("actions");
    // There are four option attribute names, the most the loader accepts.
    const char* const selects[] = {"select_0", "select_1", "select_2", "select_3"};
    // A missing target is written as -1, as in the "continue -1" case the loader keeps.
    auto index = [](const BookItem* item) { return item != nullptr ? item->Index() : -1; };
    for (int i = 0; i < book.GetItemCount(); ++i) {
        const BookItem* item = book.GetItemAt(i);
        pugi::xml_node node = items.append_child("item");
        node.append_attribute("index").set_value(item->Index());
        node.append_attribute("chapter").set_value(item->Chapter());
        node.append_attribute("type").set_value(item->Type());
        node.append_attribute("context").set_value(item->Context().c_str());
        node.append_attribute("extend").set_value(item->Extend().c_str());
        // An item without an action gets no action element.
        if (item->Action() == kActionNone) {
            continue;
        }
        pugi::xml_node action = actions.append_child("action");
        action.append_attribute("index").set_value(item->Index());
        action.append_attribute("type").set_value(item->Action());
        switch (item->Action()) {
        case kActionNext:
            action.append_attribute("next").set_value(index(item->Next()));
            break;
        case kActionSelect:
            action.append_attribute("select").set_value(item->SelectCount());
            for (int s = 0; s < item->SelectCount(); ++s) {
                action.append_attribute(selects[s]).set_value(index(item->Select(s)));
            }
            break;
        case kActionJump:
            action.append_attribute("jump").set_value(index(item->Jump()));
            break;
        case kActionContinue:
            action.append_attribute("continue").set_value(index(item->Continue()));
            break;
        // Other action types, such as a branch end, carry only an index and a type.
        default:
            break;
        }
    }
    pugi::xml_node chapters = root.append_child("chapters");
    // Chapters are written only for the numbers GetChapterNames holds, so unnamed chapters are
    // left out.
    for (const auto& [number, name] : book.GetChapterNames()) {
        pugi::xml_node chapter = chapters.append_child("chapter");
        chapter.append_attribute("index").set_value(number);
        chapter.append_attribute("name").set_value(name.c_str());
    }
    root.append_child("extendinfos")
        .append_attribute("extendinfo")
        .set_value(book.GetExtendInfo().c_str());
    std::ostringstream out;
    // format_indent with "\t" gives one element per line, indented with tabs. pugixml writes an
    // empty element in the self-closing "<actions />" form the golden text uses.
    document.save(out, "\t", pugi::format_indent, pugi::encoding_auto);
    return out.str();
}

} // namespace

// BookToXml writes the text itself; it must be pugixml's text to the byte:
// every byte value in every text field (escapes, control characters, bytes
// of broken UTF-8), texts cut at a zero byte, books without items, actions
// or chapter names, negative numbers, and generated books.
TEST(BookXml, WritesWhatPugixmlWritesForTheSameNodes) {
    // The values run from 1 to 255. A zero would cut the text where PugixmlText passes c_str().
    std::string everyByte;
    for (int c = 1; c < 256; ++c) {
        everyByte += static_cast<char>(c);
    }
    std::vector<std::unique_ptr<CBook>> books;
    // A negative id, an empty name and author, and no items at all.
    books.push_back(std::make_unique<CBook>(-7, "", ""));
    {
        auto b = std::make_unique<CBook>(1, everyByte, everyByte + everyByte);
        BookItem* root = b->CreateItem(everyByte, kItemText, -1, 0);
        // Eight bytes with a zero inside. pugixml sees only "cut" through c_str(), so BookToXml
        // must also stop at the zero.
        BookItem* other = b->CreateItem(std::string("cut\0here", 8), kItemOption, -1, 0);
        b->SetExtend(root, everyByte);
        b->SetNext(root, other);
        b->SetExtendInfo(everyByte);
        b->RenumberChapters();
        b->SetChapterName(0, everyByte);
        b->SetComplete(true);
        books.push_back(std::move(b));
    }
    {
        // An item without an action leaves the actions element empty.
        auto b = std::make_unique<CBook>(2, "no actions", "a");
        b->CreateItem("only", kItemText, -1, 0);
        books.push_back(std::move(b));
    }
    books.push_back(MakeSample());
    for (const std::uint32_t seed : {1U, 2U, 3U}) {
        books.push_back(testkit::GenerateBook(2000, seed));
    }
    for (const auto& book : books) {
        EXPECT_EQ(BookToXml(book.get()), PugixmlText(*book)) << book->GetName();
    }
}

// Indexes far beyond the items (a damaged or planted file may name any) are
// found like near ones, and a repeated far index lets the later item win, as
// a near one does; an item count beyond reason reserves nothing.
TEST(BookXml, FarIndexesAreFoundAndTheLaterItemWins) {
    // The count and currentindex are at the int maximum, and first and the indexes are far past
    // the four items. Every index still stays below currentindex. The loader must not reserve
    // space for the declared count. It must find each far index, let the later item with index
    // 2000000000 win, and resolve the next link to 2147483646. FindItem(8) and FindItem(-1) find
    // nothing.
    const auto loaded = BookFromXml(
        "<book first=\"2000000000\"><items count=\"2147483647\" currentindex=\"2147483647\">"
        "<item index=\"2000000000\" context=\"far\"/><item index=\"7\" context=\"near\"/>"
        "<item index=\"2000000000\" context=\"far again\"/><item index=\"2147483646\" "
        "context=\"last\"/></items><actions><action index=\"7\" type=\"1\" next=\"2147483646\"/>"
        "</actions></book>");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetItemCount(), 4);
    EXPECT_EQ(loaded->GetText(loaded->FindItem(2000000000)), "far again");
    EXPECT_EQ(loaded->GetText(loaded->FindItem(7)), "near");
    ASSERT_NE(loaded->FindItem(2147483646), nullptr);
    EXPECT_EQ(loaded->FindItem(7)->Next(), loaded->FindItem(2147483646));
    EXPECT_EQ(loaded->FindItem(8), nullptr);
    EXPECT_EQ(loaded->FindItem(-1), nullptr);
}

// Every saved fuzz input: book texts and save files, as the editor opens them.
TEST(BookXml, SavedFuzzInputsKeepTheirProperties) {
    // The directory is the one the TALELOOM_FUZZ_REGRESSIONS_DIR macro names, with "book"
    // appended.
    const std::filesystem::path root =
        std::filesystem::path(TALELOOM_FUZZ_REGRESSIONS_DIR) / "book";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // Each file is read whole in binary mode, keeping its zero bytes and carriage returns, and
        // handed to FuzzBookText as raw bytes.
        const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), {}};
        SCOPED_TRACE(entry.path().string());
        fuzz::FuzzBookText(data.data(), data.size());
        ++count;
    }
    // Requiring at least five files means an empty or wrong directory fails instead of passing
    // with nothing run.
    EXPECT_GE(count, 5);
}
