// The line reader of the writer's form against the general reader: for every
// text, the same book or the same refusal, and texts off the form left to
// the general reader.

#include "book/WrittenBookReader.h"

#include "book/BookXml.h"
#include "tests/common/BookGenerator.h"
#include "tests/common/BookState.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using book::WrittenBookReader;

namespace readertest {

using Result = WrittenBookReader::Result;

// The declaration exactly as the writer puts it; the "no declaration" case cuts off exactly
// kHead.size() bytes.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";

// A book in the writer's form with `items` and `actions` as its element lines
// (tabs added) and the given book attributes.
std::string Book(const std::vector<std::string>& items, const std::vector<std::string>& actions,
                 const std::string& bookAttributes =
                     "id=\"7\" name=\"书\" author=\"甲\" first=\"0\" complete=\"false\"",
                 const std::string& itemsAttributes = "count=\"3\" currentindex=\"3\"",
                 const std::string& tail = "\t<chapters />\n\t<extendinfos extendinfo=\"\" />\n") {
    // An empty `items` gives the self-closing `<items ... />` form. Otherwise each line is
    // indented by two tabs inside `<items>`, and `actions` is handled the same way. The default
    // tail adds the empty chapters element and the extendinfos line that a book in this form
    // needs.
    std::string text = kHead + "<book " + bookAttributes + ">\n\t<items " + itemsAttributes;
    if (items.empty()) {
        text += " />\n";
    } else {
        text += ">\n";
        for (const std::string& item : items) {
            text += "\t\t" + item + "\n";
        }
        text += "\t</items>\n";
    }
    if (actions.empty()) {
        text += "\t<actions />\n";
    } else {
        text += "\t<actions>\n";
        for (const std::string& action : actions) {
            text += "\t\t" + action + "\n";
        }
        text += "\t</actions>\n";
    }
    return text + tail + "</book>\n";
}

// For example, Item(2) gives `<item index="2" chapter="0" type="0" context="文" extend="" />`.
std::string Item(int index, const std::string& context = "文", int type = 0) {
    return "<item index=\"" + std::to_string(index) + "\" chapter=\"0\" type=\"" +
           std::to_string(type) + "\" context=\"" + context + "\" extend=\"\" />";
}

// Items 0 to 2, which match the default count="3" and currentindex="3". kChain links 0 to 1 to 2
// with type-1 next actions.
const std::vector<std::string> kThree = {Item(0), Item(1), Item(2)};
const std::vector<std::string> kChain = {"<action index=\"0\" type=\"1\" next=\"1\" />",
                                         "<action index=\"1\" type=\"1\" next=\"2\" />"};

// What a reader made of a text: the book's whole state, or the refusal.
std::string Outcome(std::unique_ptr<book::CBook> book, const std::string& reason) {
    // A book and a refusal never compare equal, because the refusal has the "refused: " prefix.
    // Two refusals are equal only when their reasons match.
    return book ? testkit::BookState(*book) : "refused: " + reason;
}

// The line reader's verdict goes into `result`, and the return value is its outcome in the same
// form as ByDocument's.
std::string ByLines(const std::string& text, Result& result) {
    std::unique_ptr<book::CBook> book;
    std::string reason;
    result = WrittenBookReader::Read(text, book, reason);
    return Outcome(std::move(book), reason);
}

std::string ByDocument(const std::string& text) {
    std::string reason;
    std::unique_ptr<book::CBook> book = book::BookFromXmlDocument(text, &reason);
    return Outcome(std::move(book), reason);
}

struct Case {
    const char* name;
    std::string text;
    Result expected;
};

// Cases run in three groups: texts the line reader must read, texts it must refuse with the
// general reader's reason, and texts it must hand back as OtherForm. The "empty action type" case
// in the last group stays on the form and is read.
TEST(WrittenBookReader, ReadsAsTheGeneralReaderOrLeavesTheText) {
    const std::vector<Case> cases = {
        {"plain chain", Book(kThree, kChain), Result::Read},
        {"escapes the writer uses",
         Book({Item(0, "a&amp;b&lt;c&quot;d&#13;&#10;e&#09;f&#9;g"), Item(1), Item(2)}, kChain),
         Result::Read},
        {"escapes other writers use", Book({Item(0, "&gt;&apos;>'"), Item(1), Item(2)}, kChain),
         Result::Read},
        {"every action kind",
         Book({Item(0), Item(1), Item(2), Item(3), Item(4), Item(5)},
              {"<action index=\"0\" type=\"2\" select=\"2\" select_0=\"1\" select_1=\"2\" />",
               "<action index=\"1\" type=\"3\" />",
               "<action index=\"2\" type=\"5\" continue=\"3\" />",
               "<action index=\"3\" type=\"4\" jump=\"0\" />",
               "<action index=\"4\" type=\"4\" jump=\"-1\" />",
               "<action index=\"5\" type=\"1\" next=\"-1\" />"},
              "id=\"7\" name=\"书\" author=\"甲\" first=\"0\" complete=\"true\"",
              "count=\"6\" currentindex=\"9\""),
         Result::Read},
        {"attributes in another order, repeated and unknown",
         Book(
             {"<item type=\"1\" index=\"0\" index=\"2\" extra=\"x\" context=\"a\" context=\"b\" />",
              Item(1), Item(2)},
             {"<action type=\"1\" next=\"2\" index=\"1\" button_0=\"z\" />"}),
         Result::Read},
        {"missing names take the defaults",
         Book({"<item index=\"1\" />", Item(0)}, {"<action index=\"0\" />"}, "id=\"5\"",
              "currentindex=\"3\""),
         Result::Read},
        {"numbers beyond int take the nearest limit",
         Book(kThree, kChain, "id=\"99999999999\" first=\"-99999999999\" complete=\"yes\""),
         Result::Read},
        {"chapters and extend info",
         Book(kThree, kChain, "id=\"1\"", "count=\"3\" currentindex=\"3\"",
              "\t<chapters>\n\t\t<chapter index=\"0\" name=\"第&amp;章\" />\n\t\t<chapter "
              "index=\"5\" name=\"远\" />\n\t</chapters>\n\t<extendinfos "
              "extendinfo=\"{&quot;a&quot;:1}\" />\n"),
         Result::Read},
        {"no items at all", Book({}, {}, "id=\"1\"", "count=\"0\" currentindex=\"0\""),
         Result::Read},
        {"last line without its line end",
         Book(kThree, kChain).substr(0, Book(kThree, kChain).size() - 1), Result::Read},
        // Refusals: the same reason from both.
        {"index beyond currentindex", Book({Item(0), Item(5)}, {}), Result::Refused},
        {"negative index", Book({Item(-1)}, {}), Result::Refused},
        {"action for a missing item",
         Book(kThree, {"<action index=\"9\" type=\"1\" next=\"0\" />"}), Result::Refused},
        {"missing option",
         Book(kThree, {"<action index=\"0\" type=\"2\" select=\"1\" select_0=\"8\" />"}),
         Result::Refused},
        {"five options",
         Book(kThree,
              {"<action index=\"0\" type=\"2\" select=\"5\" select_0=\"1\" select_1=\"2\" />"}),
         Result::Refused},
        {"an option twice",
         Book(kThree,
              {"<action index=\"0\" type=\"2\" select=\"2\" select_0=\"1\" select_1=\"1\" />"}),
         Result::Refused},
        // Off the form: the general reader decides.
        {"line ends CR LF",
         [] {
             // Every '\n' becomes "\r\n", including the one after the declaration and the last
             // line's.
             std::string text = Book(kThree, kChain);
             std::string crlf;
             for (char c : text) {
                 crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             }
             return crlf;
         }(),
         Result::OtherForm},
        {"single quotes", Book({"<item index='0' />", Item(1), Item(2)}, kChain),
         Result::OtherForm},
        {"raw tab in a value", Book({Item(0, "a\tb"), Item(1), Item(2)}, kChain),
         Result::OtherForm},
        {"raw line break in a value", Book({Item(0, "a\rb"), Item(1), Item(2)}, kChain),
         Result::OtherForm},
        {"reference beyond control bytes", Book({Item(0, "&#65;"), Item(1), Item(2)}, kChain),
         Result::OtherForm},
        {"hexadecimal reference", Book({Item(0, "&#xA;"), Item(1), Item(2)}, kChain),
         Result::OtherForm},
        {"unterminated escape", Book({Item(0, "a&amp b"), Item(1), Item(2)}, kChain),
         Result::OtherForm},
        {"raw less-than", Book({Item(0, "a<b"), Item(1), Item(2)}, kChain), Result::OtherForm},
        {"hexadecimal number", Book({"<item index=\"0x1\" />", Item(0)}, {}), Result::OtherForm},
        {"plus sign", Book({"<item index=\"+1\" />", Item(0)}, {}), Result::OtherForm},
        {"empty number", Book({"<item index=\"\" />", Item(0)}, {}), Result::OtherForm},
        {"space before the number", Book({"<item index=\" 1\" />", Item(0)}, {}),
         Result::OtherForm},
        {"empty action type", Book(kThree, {"<action index=\"0\" type=\"\" next=\"1\" />"}),
         Result::Read},
        {"attribute name starting with a digit", Book({"<item 1x=\"0\" index=\"0\" />"}, {}),
         Result::OtherForm},
        {"no declaration", Book(kThree, kChain).substr(kHead.size()), Result::OtherForm},
        {"byte order mark", "\xEF\xBB\xBF" + Book(kThree, kChain), Result::OtherForm},
        {"trailing text", Book(kThree, kChain) + "x", Result::OtherForm},
        {"comment",
         [] {
             std::string text = Book(kThree, kChain);
             // The comment goes right after the declaration line, before `<book`.
             return text.insert(kHead.size(), "<!-- c -->\n");
         }(),
         Result::OtherForm},
        {"another element among the items", Book({Item(0), "<note index=\"1\" />", Item(2)}, {}),
         Result::OtherForm},
        {"item with children", Book({"<item index=\"0\">", "</item>"}, {}), Result::OtherForm},
        {"no extend infos",
         [] {
             std::string text = Book(kThree, kChain);
             const std::string line = "\t<extendinfos extendinfo=\"\" />\n";
             // Removes only the extendinfos line and leaves the empty chapters element in place.
             return text.erase(text.find(line), line.size());
         }(),
         Result::OtherForm},
        {"not XML", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<book",
         Result::OtherForm},
        {"empty", "", Result::OtherForm},
    };
    for (const Case& c : cases) {
        // Overwritten by ByLines; the starting value does not matter.
        Result result = Result::Read;
        const std::string byLines = ByLines(c.text, result);
        EXPECT_EQ(result, c.expected) << c.name;
        // For OtherForm the line reader's book is not compared, since the text is left to the
        // general reader.
        if (result != Result::OtherForm) {
            EXPECT_EQ(byLines, ByDocument(c.text)) << c.name;
        }
        std::string reason;
        std::string documentReason;
        // Separately, for every case, including off-form and unreadable texts, BookFromXml must
        // agree with BookFromXmlDocument on both the reason and the book.
        const auto read = book::BookFromXml(c.text, &reason);
        const auto document = book::BookFromXmlDocument(c.text, &documentReason);
        // Outcome with no book gives "refused: " plus the reason, so this line compares only the
        // two reasons.
        EXPECT_EQ(Outcome(nullptr, reason), Outcome(nullptr, documentReason)) << c.name;
        // "" stands for "no book" on either side, so a book on one side only fails.
        EXPECT_EQ(read ? testkit::BookState(*read) : "",
                  document ? testkit::BookState(*document) : "")
            << c.name;
    }
}

// Generated books of every size the editor meets: what the writer wrote, the
// line reader reads, to the same state as the general reader.
TEST(WrittenBookReader, ReadsWhatTheWriterWrites) {
    // Three sizes times three seeds gives nine books. Each gets an extend info with an escaped CR
    // LF and a chapter name holding <, & and ", so the writer's escapes go through the line
    // reader.
    for (const int count : {1, 40, 700}) {
        for (const std::uint32_t seed : {1U, 2U, 3U}) {
            const std::unique_ptr<book::CBook> generated = testkit::GenerateBook(count, seed);
            generated->SetExtendInfo("{\"sign\":\"a\\r\\nb\"}");
            generated->SetChapterName(0, "第一章 <序> & \"引\"");
            const std::string text = book::BookToXml(generated.get());
            Result result = Result::OtherForm;
            const std::string byLines = ByLines(text, result);
            // ASSERT stops at the first generated text that falls off the form, because comparing
            // the states would then say nothing.
            ASSERT_EQ(result, Result::Read) << count << " " << seed;
            EXPECT_EQ(byLines, ByDocument(text)) << count << " " << seed;
        }
    }
}

} // namespace readertest
